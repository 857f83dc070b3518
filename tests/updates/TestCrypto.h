#pragma once

// Keys and certificates made when a test runs, so that nothing secret is kept in the tree.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

struct evp_pkey_st;

// An Ed25519 key pair standing in for a release's signing key.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();

    QString publicBase64() const;
    QByteArray sign(const QByteArray& message) const; // 64 bytes

private:
    evp_pkey_st* m_key;
};

// A certificate authority of the test's own, and a server certificate it signed for 127.0.0.1
// and localhost.
struct TestAuthority {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    static TestAuthority make();
    // Trusts the authority in this process: every TLS connection made after this accepts it.
    void trustInThisProcess() const;
};
