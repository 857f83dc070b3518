#include "ProviderHTTP.h"

#include "Errors.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

// Qt keeps every cookie it is offered and sends it back; this jar takes none and offers none.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};

// Objects of the session may be released while one of their own signals is being delivered
// (a request ends inside the reply's finished signal), so they are deleted from the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

std::shared_ptr<QNetworkAccessManager> makeSession() {
    std::shared_ptr<QNetworkAccessManager> session(new QNetworkAccessManager, DeleteLater());
    session->setCookieJar(new NoCookies(session.get()));
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setStrictTransportSecurityEnabled(false);
    return session;
}

QByteArray authorizationName(AIProvider provider) {
    return provider == AIProvider::gemini ? QByteArrayLiteral("x-goog-api-key")
                                          : QByteArrayLiteral("Authorization");
}

QByteArray authorizationValue(AIProvider provider, const QString& key) {
    switch (provider) {
    case AIProvider::gemini:
        return key.toUtf8();
    case AIProvider::deepgram:
        return "Token " + key.toUtf8();
    case AIProvider::openai:
    case AIProvider::groq:
    case AIProvider::custom:
        break;
    }
    return "Bearer " + key.toUtf8();
}

// A key with a line break or another control character would end the header and start a new
// one; no provider issues such keys.
bool fitsInHeader(const QString& key) {
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// True when no complete response arrived: the connection failed or broke off, or the request
// was aborted. Errors Qt derives from the status of a complete response are not among them.
bool transportFailed(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError)
        return false;
    if (error == QNetworkReply::ProxyAuthenticationRequiredError) // a plain 407 answer
        return false;
    return error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure;
}

QString withSlash(QString base) {
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString resolveBase(AIProvider provider) {
    const char* variable = ProviderHTTP::environmentVariable(provider);
    const QString base = *variable ? qEnvironmentVariable(variable) : QString();
    if (base.isEmpty())
        return ProviderHTTP::defaultBase(provider);
    return withSlash(base);
}

} // namespace

ProviderHTTP::ProviderHTTP(AIProvider provider) : ProviderHTTP(provider, Limits()) {}

ProviderHTTP::ProviderHTTP(AIProvider provider, Limits limits)
    : ProviderHTTP(provider, resolveBase(provider), limits) {}

ProviderHTTP::ProviderHTTP(AIProvider provider, QString base, Limits limits)
    : m_provider(provider), m_base(std::move(base)), m_limits(limits), m_session(makeSession()) {}

ProviderHTTP ProviderHTTP::at(AIProvider provider, const QString& base) {
    return at(provider, base, Limits());
}

ProviderHTTP ProviderHTTP::at(AIProvider provider, const QString& base, Limits limits) {
    return ProviderHTTP(provider, withSlash(base.trimmed()), limits);
}

QString ProviderHTTP::defaultBase(AIProvider provider) {
    switch (provider) {
    case AIProvider::openai:
        return QStringLiteral("https://api.openai.com/v1/");
    case AIProvider::gemini:
        return QStringLiteral("https://generativelanguage.googleapis.com/v1beta/");
    case AIProvider::deepgram:
        return QStringLiteral("https://api.deepgram.com/v1/");
    case AIProvider::groq:
        return QStringLiteral("https://api.groq.com/openai/v1/");
    case AIProvider::custom:
        break; // the user's address, from the settings
    }
    return {};
}

const char* ProviderHTTP::environmentVariable(AIProvider provider) {
    switch (provider) {
    case AIProvider::openai:
        return "PARLINO_OPENAI_URL";
    case AIProvider::gemini:
        return "PARLINO_GEMINI_URL";
    case AIProvider::deepgram:
        return "PARLINO_DEEPGRAM_URL";
    case AIProvider::groq:
        return "PARLINO_GROQ_URL";
    case AIProvider::custom:
        break;
    }
    return "";
}

ProviderHTTP::AddressProblem ProviderHTTP::problemWith(const QString& address, bool keyed) {
    if (address.trimmed().isEmpty())
        return AddressProblem::missing;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return AddressProblem::invalid;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return AddressProblem::notHttp;
    if (url.host().isEmpty())
        return AddressProblem::invalid;
    if (keyed && scheme == QLatin1String("http") && !isLoopback(url.host()))
        return AddressProblem::keyExposed;
    return AddressProblem::none;
}

std::optional<QUrl> ProviderHTTP::address(const QString& base, const QString& path, bool keyed) {
    if (problemWith(base + path, keyed) != AddressProblem::none)
        return std::nullopt;
    return QUrl(base + path, QUrl::StrictMode);
}

bool ProviderHTTP::unencrypted(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == QLatin1String("http") &&
           !url.host().isEmpty() && !isLoopback(url.host());
}

ConnectionIssue::Kind ProviderHTTP::classify(int status, const QByteArray& body) {
    switch (status) {
    case 400:
        return QString::fromUtf8(body).contains(QLatin1String("API_KEY_INVALID"))
                   ? ConnectionIssue::unauthorized
                   : ConnectionIssue::service;
    case 401:
        return ConnectionIssue::unauthorized;
    case 402:
        return ConnectionIssue::rateLimit;
    case 403:
        return ConnectionIssue::forbidden;
    case 404:
        return ConnectionIssue::modelUnavailable;
    case 413:
        return ConnectionIssue::tooLarge;
    case 429:
        return ConnectionIssue::rateLimit;
    default:
        return ConnectionIssue::service;
    }
}

std::optional<QJsonObject> ProviderHTTP::object(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QCoro::Task<QJsonObject> ProviderHTTP::request(QString path, QString key,
                                               std::optional<QString> type,
                                               std::optional<QByteArray> body,
                                               CancelToken cancel) const {
    // Everything the request needs is copied before the first suspension: the client that
    // started it may be gone by the time the answer arrives.
    const std::shared_ptr<QNetworkAccessManager> session = m_session;
    const AIProvider provider = m_provider;
    const Limits limits = m_limits;

    cancel.check();
    // The compatible server may be used without a key; it then gets no key header at all.
    const bool keyed = provider != AIProvider::custom || !key.isEmpty();
    const std::optional<QUrl> url = address(m_base, path, keyed);
    if (!url)
        throw ConnectionIssue(ConnectionIssue::network);
    if (!fitsInHeader(key))
        throw ConnectionIssue(ConnectionIssue::unauthorized);

    QNetworkRequest request(*url);
    request.setTransferTimeout(static_cast<int>(limits.transfer.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (keyed)
        request.setRawHeader(authorizationName(provider), authorizationValue(provider, key));

    std::unique_ptr<QNetworkReply, DeleteLater> owned;
    if (body && type) {
        request.setRawHeader("Content-Type", type->toUtf8());
        owned.reset(session->post(request, *body));
    } else if (body) {
        // post() would add a form content type of its own.
        owned.reset(session->sendCustomRequest(request, "POST", *body));
    } else {
        owned.reset(session->get(request));
    }
    const QPointer<QNetworkReply> reply = owned.get();
    // Aborting finishes the reply at once and resumes this coroutine inside abort(); the token's
    // flag is already set then, so the abort reads as a cancel, and a time-out as a failure.
    cancel.onCancel(owned.get(), [reply] { reply->abort(); });
    QTimer::singleShot(limits.whole, owned.get(), [reply] { reply->abort(); });
    // The size is the provider's to choose: the answer is cut off as soon as it, or the length
    // it announces, passes the limit.
    const auto oversized = std::make_shared<bool>(false);
    const auto limitSize = [reply, oversized, cap = limits.answer] {
        if (!reply || *oversized)
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > cap || reply->bytesAvailable() > cap) {
            *oversized = true;
            reply->abort();
        }
    };
    QObject::connect(owned.get(), &QNetworkReply::metaDataChanged, owned.get(), limitSize);
    QObject::connect(owned.get(), &QNetworkReply::readyRead, owned.get(), limitSize);

    co_await reply.data();

    if (cancel.isCancelled())
        throw Cancelled();
    if (!reply)
        throw ConnectionIssue(ConnectionIssue::network);
    if (*oversized || reply->bytesAvailable() > limits.answer)
        throw ConnectionIssue(ConnectionIssue::malformed);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || transportFailed(reply->error()))
        throw ConnectionIssue(ConnectionIssue::network);

    const QByteArray bytes = reply->readAll();
    const int code = status.toInt();
    if (code >= 200 && code <= 299) {
        if (std::optional<QJsonObject> json = object(bytes))
            co_return std::move(*json);
        throw ConnectionIssue(ConnectionIssue::malformed);
    }
    throw ConnectionIssue(classify(code, bytes), code);
}
