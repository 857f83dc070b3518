#pragma once

#include "AIProvider.h"
#include "CancelToken.h"
#include "ConnectionIssue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The one way the provider clients reach the network: a private session that keeps no cookies,
// cache or credentials and never follows a redirect; one request at a time, its outcome either a
// JSON object or one ConnectionIssue. Copies share the session, which belongs to the thread
// that constructed the ProviderHTTP (the main thread).
class ProviderHTTP {
public:
    struct Limits {
        std::chrono::milliseconds transfer{60'000}; // longest wait without any data moving
        std::chrono::milliseconds whole{300'000};   // longest a request may take in all
        // Largest answer read, far beyond any transcript or model list; a longer one is cut
        // off as malformed instead of being held in memory to its end.
        qint64 answer = 4 * 1024 * 1024;
    };

    explicit ProviderHTTP(AIProvider provider);
    ProviderHTTP(AIProvider provider, Limits limits);
    // A session for the provider at the given base address instead of its usual one (the
    // compatible server's is the user's).
    static ProviderHTTP at(AIProvider provider, const QString& base);
    static ProviderHTTP at(AIProvider provider, const QString& base, Limits limits);

    AIProvider provider() const { return m_provider; }
    // The base address in use: the public API host with the provider's path prefix, or the
    // override from the provider's environment variable, always ending with "/".
    QString base() const { return m_base; }

    // Sends base + `path` with the provider's key header: a POST of `body` (with "Content-Type"
    // = `type` when given) when there is a body, else a GET without a content type.
    // Throws ConnectionIssue for every provider and transport failure (`malformed` for an answer
    // past the size limit) and Cancelled when `cancel` fires, at once, by aborting the request.
    QCoro::Task<QJsonObject> request(QString path, QString key, std::optional<QString> type,
                                     std::optional<QByteArray> body, CancelToken cancel) const;

    static QString defaultBase(AIProvider provider);
    static const char* environmentVariable(AIProvider provider);

    // What stands against sending a request to an address.
    enum class AddressProblem {
        none,
        missing,    // empty
        invalid,    // not an address with a host
        notHttp,    // another scheme than http or https
        keyExposed, // a key would travel over plain HTTP to another machine
    };
    // `keyed`: the request carries a key. Keys go only over HTTPS, or over plain HTTP to a
    // loopback address; a request without one may use plain HTTP to any host.
    static AddressProblem problemWith(const QString& address, bool keyed);
    // The address base + path, or nothing when problemWith() finds a problem.
    static std::optional<QUrl> address(const QString& base, const QString& path, bool keyed = true);
    // A plain HTTP address of another machine: what is sent there can be read on the way.
    static bool unencrypted(const QString& address);

    // The classification of a final response that is not a success.
    static ConnectionIssue::Kind classify(int status, const QByteArray& body);

    // The body as a JSON object; nothing for an empty body, invalid JSON or a top-level array.
    static std::optional<QJsonObject> object(const QByteArray& body);

private:
    ProviderHTTP(AIProvider provider, QString base, Limits limits);

    AIProvider m_provider;
    QString m_base;
    Limits m_limits;
    std::shared_ptr<QNetworkAccessManager> m_session;
};
