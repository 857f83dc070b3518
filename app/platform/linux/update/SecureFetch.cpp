/*
 * Fetches one body over HTTPS in a loop of hops: check the address, send a request, stream the
 * answer, then return, throw or go round with a redirect's address. The signal handlers and the
 * coroutine share locals: a handler notes why it stopped and aborts the reply, and the code after
 * the await turns the note into an UpdateError. abort() leaves the same kind of note from outside.
 * With one reply pointer and one flag, an object carries one transfer at a time.
 */
#include "platform/linux/update/SecureFetch.h"

#include "platform/linux/update/UpdateFailure.h"

#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

constexpr int maxRedirects = 5;
constexpr int stallMs = 30000;

bool sameServer(const QUrl& first, const QUrl& next) {
    return first.host().compare(next.host(), Qt::CaseInsensitive) == 0 &&
           first.port(443) == next.port(443);
}

// The coroutine may resume while the reply is still emitting a signal; deleting it directly there
// would destroy the emitter.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

void SecureFetch::abort() {
    // The flag first: the coroutine resumes inside abort().
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

QCoro::Task<qint64> SecureFetch::get(QUrl url, qint64 limit, QIODevice& sink,
                                     std::function<void(qint64)> progress) {
    // Forgets an earlier abort(), which would otherwise cancel this transfer too.
    m_cancelled = false;
    const QUrl first = url;
    for (int hop = 0;; ++hop) {
        if (url.scheme() != QLatin1String("https"))
            throw UpdateError(UpdateFailure::insecure, url.toDisplayString());
        if (!sameServer(first, url))
            throw UpdateError(UpdateFailure::foreignRedirect, url.host());
        // hop starts at 0, so five redirects make six requests; a sixth redirect arrives here with
        // hop 6 and fails.
        if (hop > maxRedirects)
            throw UpdateError(UpdateFailure::network, QStringLiteral("too many redirects"));

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // The timeout starts anew whenever bytes move: it limits silence, not the length of a slow
        // download.
        request.setTransferTimeout(stallMs);
        std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(request));
        m_reply = reply.get();

        qint64 received = 0;
        bool tooLong = false;
        bool writeFailed = false;
        const auto ok = [&reply] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (ok() && announced.isValid() && announced.toLongLong() > limit) {
                tooLong = true;
                reply->abort();
            }
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
            if (!ok())
                return;
            // The size is checked before the write, so the sink gets at most `limit` bytes: with a
            // limit of 100 and 80 received, a chunk of 30 is dropped whole.
            const QByteArray chunk = reply->readAll();
            received += chunk.size();
            if (received > limit) {
                tooLong = true;
                reply->abort();
                return;
            }
            if (sink.write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
                return;
            }
            if (progress)
                progress(received);
        });
        co_await reply.get();
        // The handlers refer to locals of this hop, and the reply outlives them until
        // deleteLater() takes effect.
        reply->disconnect();

        // An aborted reply also carries an error of its own, so the noted reasons come first, or
        // each would be reported as `network`.
        if (m_cancelled)
            throw UpdateError(UpdateFailure::cancelled);
        if (tooLong)
            throw UpdateError(UpdateFailure::wrongLength);
        if (writeFailed)
            throw UpdateError(UpdateFailure::cannotSave, sink.errorString());
        if (reply->error() != QNetworkReply::NoError)
            throw UpdateError(UpdateFailure::network, reply->errorString());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            // Read raw: Qt's parsed header drops a relative address.
            const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode);
            if (!location.isValid())
                throw UpdateError(UpdateFailure::network,
                                  QStringLiteral("redirect without address"));
            url = url.resolved(location);
            continue;
        }
        // Qt already reports 4xx and 5xx as errors above; this catches the rest, such as 204.
        if (status != 200)
            throw UpdateError(UpdateFailure::network, QStringLiteral("HTTP status %1").arg(status));
        co_return received;
    }
}
