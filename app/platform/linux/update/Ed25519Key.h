#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

struct evp_pkey_st;

// An Ed25519 public key that checks signatures over whole messages (OpenSSL 3).
class Ed25519Key {
public:
    // Nothing when `raw` is not a 32-byte public key.
    static std::optional<Ed25519Key> fromRaw(const QByteArray& raw);

    // True only for a 64-byte signature of exactly `message` made with this key's private half.
    bool verify(QByteArrayView message, QByteArrayView signature) const;

private:
    struct Free {
        void operator()(evp_pkey_st* key) const;
    };
    explicit Ed25519Key(evp_pkey_st* key) : m_key(key) {}

    std::unique_ptr<evp_pkey_st, Free> m_key;
};
