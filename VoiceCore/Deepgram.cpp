/*
 * Turns a recording into text with one request: the language fixed at construction shapes the
 * address, the audio goes up as it is, and the JSON answer is narrowed step by step to one string.
 * The coroutines take what they need from the client, such as a copy of m_http, before they first
 * suspend. After that they use only locals, parameters and static functions, so the client may be
 * gone when the answer arrives.
 */
#include "Deepgram.h"

#include "JsonAnswer.h"
#include "UploadFile.h"

namespace {

QString knownLanguage(const QString& language) {
    if (language == QLatin1String("cs") || language == QLatin1String("en"))
        return language;
    return QStringLiteral("auto");
}

// The first element of an array of objects; throws `malformed` when there is none.
QJsonObject first(const QJsonValue& value) {
    const auto list = JsonAnswer::objects(value);
    if (!list || list->isEmpty())
        JsonAnswer::malformed();
    return list->first();
}

} // namespace

Deepgram::Deepgram(const QString& language)
    : m_language(knownLanguage(language)), m_http(AIProvider::deepgram) {}

QString Deepgram::listenPath() const {
    // For "cs" the address ends in "&language=cs", for "auto" in "&detect_language=true". The
    // language is added unescaped, which works because knownLanguage lets through just "cs", "en"
    // and "auto".
    const QString languageParameter = m_language == QLatin1String("auto")
                                          ? QStringLiteral("detect_language=true")
                                          : QStringLiteral("language=") + m_language;
    return QStringLiteral("listen?model=nova-3&smart_format=true&") + languageParameter;
}

QCoro::Task<QSet<QString>> Deepgram::models(QString key, CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    // The token endpoint only proves that the key is accepted.
    const QJsonObject answer = co_await http.request(QStringLiteral("auth/token"), key,
                                                     std::nullopt, std::nullopt, cancel);
    if (answer.isEmpty())
        JsonAnswer::malformed();
    co_return QSet<QString>{model()};
}

QCoro::Task<QString> Deepgram::transcribe(QString file, QString key, QString model, QList<Term>,
                                          CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    const QString path = listenPath();
    // The address names a fixed model, so without this check a request for another one would
    // quietly be answered by nova-3. It also comes before the file is read.
    if (model != Deepgram::model())
        throw ConnectionIssue(ConnectionIssue::modelUnavailable);
    // No size limit of our own: the service's limit comes back as its status (413 `tooLarge`).
    const QByteArray audio = UploadFile::read(file);
    const QJsonObject answer =
        co_await http.request(path, key, QStringLiteral("audio/mp4"), audio, cancel);
    co_return transcriptIn(answer);
}

QCoro::Task<QString> Deepgram::edit(QString, QString, Style, Preferences, CancelToken) const {
    throw ConnectionIssue(ConnectionIssue::modelUnavailable);
    // Makes this a coroutine, so the exception is kept in the task and appears when it is awaited,
    // not at the call.
    co_return QString();
}

QString Deepgram::transcriptIn(const QJsonObject& answer) {
    const QJsonValue results = answer.value(QLatin1String("results"));
    if (!results.isObject())
        JsonAnswer::malformed();
    const QJsonObject channel = first(results.toObject().value(QLatin1String("channels")));
    const QJsonObject alternative = first(channel.value(QLatin1String("alternatives")));
    const QJsonValue transcript = alternative.value(QLatin1String("transcript"));
    // Checked first because toString() would turn a missing transcript into an empty string.
    if (!transcript.isString())
        JsonAnswer::malformed();
    return JsonAnswer::usableText(transcript.toString());
}
