#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// GET over HTTPS only. A redirect is followed when it stays on the same host and port and on
// HTTPS; any other is refused before a request goes out. No cookies and no cache, so nothing
// from one answer shapes the next.
class SecureFetch {
public:
    explicit SecureFetch(QNetworkAccessManager& network) : m_network(network) {}

    // Writes the body of a 200 answer to `sink` and gives its size. Throws UpdateError: a body
    // longer than `limit` is `wrongLength`, and the transfer stops as soon as that is known.
    QCoro::Task<qint64> get(QUrl url, qint64 limit, QIODevice& sink,
                            std::function<void(qint64)> progress = {});

    // Ends a running get(), which then throws `cancelled`.
    void abort();

private:
    QNetworkAccessManager& m_network;
    QPointer<QNetworkReply> m_reply;
    bool m_cancelled = false;
};
