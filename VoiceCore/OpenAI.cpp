/*
 * Fetches model lists, transcribes recordings and edits text through an OpenAI-style HTTP API.
 * Each network call builds its request, awaits ProviderHTTP::request() and passes the JSON object
 * to a static reader, which returns the usable part or throws. The provider held in m_http decides
 * the address and, for editing, the endpoint and the shape of the request. HTTP failures reach the
 * caller as ConnectionIssue, except for a few that models() turns into an empty set.
 */
#include "OpenAI.h"

#include "Json.h"
#include "JsonAnswer.h"
#include "Multipart.h"
#include "TextProcessing.h"
#include "UploadFile.h"

#include <QJsonArray>

OpenAI::OpenAI() : m_http(AIProvider::openai) {}

OpenAI OpenAI::groq() {
    return OpenAI(ProviderHTTP(AIProvider::groq));
}

OpenAI OpenAI::compatible(const QString& base) {
    return OpenAI(ProviderHTTP::at(AIProvider::custom, base));
}

QCoro::Task<QSet<QString>> OpenAI::models(QString key, CancelToken cancel) const {
    // Copied into the coroutine before its first suspension, because this object may be gone when
    // the answer arrives; after the co_await only the copy may be used, as the catch block does.
    // The other calls do the same.
    const ProviderHTTP http = m_http;
    QJsonObject answer;
    try {
        answer = co_await http.request(QStringLiteral("models"), key, std::nullopt, std::nullopt,
                                       cancel);
    } catch (const ConnectionIssue& issue) {
        // Many compatible servers have no model list, and say so with one of these; answering
        // at all proves the address. A refused key stays a failure.
        const int status = issue.status();
        // For the compatible server a 404 thus ends as an empty set, while for OpenAI or Groq the
        // same 404 is rethrown and reaches the caller as modelUnavailable.
        if (http.provider() == AIProvider::custom &&
            (status == 404 || status == 405 || status == 501))
            co_return QSet<QString>();
        throw;
    }
    co_return modelsIn(answer);
}

QCoro::Task<QString> OpenAI::transcribe(QString file, QString key, QString model, QList<Term> terms,
                                        CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    const std::optional<qint64> size = UploadFile::size(file);
    // Checked before UploadFile::read() loads the recording: 25'000'000 bytes pass, 25'000'001 do
    // not. An unknown size and an empty file end in the same error.
    if (!size || *size <= 0 || *size > uploadLimit)
        throw ConnectionIssue(ConnectionIssue::tooLarge);
    if (model.isEmpty()) // only the compatible server's typed name can be missing
        throw ConnectionIssue(ConnectionIssue::modelUnavailable);

    QList<std::pair<QString, QString>> fields{{QStringLiteral("model"), model}};
    // Without terms the prompt field is left out altogether rather than sent empty.
    if (!terms.isEmpty())
        fields.append({QStringLiteral("prompt"), Instructions::spellingHints(terms)});
    const QString boundary = Multipart::newBoundary();
    // The server sees this fixed name and type whatever the path in `file` says, so a change of
    // the recording format has to change both here.
    const QByteArray body =
        Multipart::body(boundary, fields,
                        {QStringLiteral("file"), QStringLiteral("dictation.m4a"),
                         QStringLiteral("audio/mp4"), UploadFile::read(file)});

    const QJsonObject answer =
        co_await http.request(QStringLiteral("audio/transcriptions"), key,
                              Multipart::contentType(boundary), body, cancel);
    co_return transcriptIn(answer);
}

QCoro::Task<QString> OpenAI::edit(QString text, QString key, Style style, Preferences preferences,
                                  CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    // Comes before the provider and model checks, so raw text is returned untouched, without a
    // request, even by the Groq client, which refuses every other style below.
    if (style == Style::raw)
        co_return text;
    if (http.provider() == AIProvider::custom)
        co_return co_await chat(http, text, key, style, preferences, cancel);
    if (http.provider() != AIProvider::openai)
        throw ConnectionIssue(ConnectionIssue::modelUnavailable);

    // The terms are corrected in the transcript before the model sees it, and the instruction
    // travels in a field of its own, apart from the dictated words. `store` set to false asks the
    // service not to keep the response.
    const QJsonObject request{
        {QStringLiteral("model"), preferences.textModel},
        {QStringLiteral("store"), false},
        {QStringLiteral("instructions"), editInstruction(style, preferences)},
        {QStringLiteral("input"), TextProcessing::corrected(text, preferences.terms)},
    };
    const QJsonObject answer =
        co_await http.request(QStringLiteral("responses"), key, QStringLiteral("application/json"),
                              Json::toBytes(request), cancel);
    co_return editedIn(answer);
}

// Static, with all arguments taken by value, so nothing in the coroutine refers to the client that
// started it.
QCoro::Task<QString> OpenAI::chat(ProviderHTTP http, QString text, QString key, Style style,
                                  Preferences preferences, CancelToken cancel) {
    const QString model = preferences.customTextModel.value_or(QString());
    if (model.isEmpty())
        throw ConnectionIssue(ConnectionIssue::modelUnavailable);
    const auto message = [](const char* role, const QString& content) {
        return QJsonObject{{QStringLiteral("role"), QLatin1String(role)},
                           {QStringLiteral("content"), content}};
    };
    const QJsonObject request{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"),
         QJsonArray{message("system", editInstruction(style, preferences)),
                    message("user", TextProcessing::corrected(text, preferences.terms))}},
    };
    const QJsonObject answer =
        co_await http.request(QStringLiteral("chat/completions"), key,
                              QStringLiteral("application/json"), Json::toBytes(request), cancel);
    co_return chatAnswerIn(answer);
}

QSet<QString> OpenAI::modelsIn(const QJsonObject& answer) {
    const auto data = JsonAnswer::objects(answer.value(QLatin1String("data")));
    // malformed() has to throw, never return: `data` is dereferenced right below. The other
    // readers rely on this too.
    if (!data)
        JsonAnswer::malformed();
    QSet<QString> ids;
    for (const QJsonObject& model : *data) {
        const QJsonValue id = model.value(QLatin1String("id"));
        // An entry without a string id is skipped and does not spoil the list: ids "a", 7 and "a"
        // give a set holding just "a".
        if (id.isString())
            ids.insert(id.toString());
    }
    return ids;
}

QString OpenAI::transcriptIn(const QJsonObject& answer) {
    const QJsonValue text = answer.value(QLatin1String("text"));
    if (!text.isString())
        JsonAnswer::malformed();
    return JsonAnswer::usableText(text.toString());
}

QString OpenAI::editedIn(const QJsonObject& answer) {
    // A response that was cut short carries another status, such as "incomplete"; it is refused
    // here so that half an edit is not taken for the whole text.
    if (answer.value(QLatin1String("status")) != QJsonValue(QLatin1String("completed")))
        JsonAnswer::malformed();
    const auto output = JsonAnswer::objects(answer.value(QLatin1String("output")));
    if (!output)
        JsonAnswer::malformed();
    QString text;
    for (const QJsonObject& item : *output) {
        // The output can also hold items that are not messages, such as reasoning; they add
        // nothing to the text.
        if (item.value(QLatin1String("type")) != QJsonValue(QLatin1String("message")))
            continue;
        const auto content = JsonAnswer::objects(item.value(QLatin1String("content")));
        if (!content)
            continue;
        for (const QJsonObject& part : *content) {
            const QJsonValue partText = part.value(QLatin1String("text"));
            // Parts are joined in order with no separator: "Hello, " and "world" give "Hello,
            // world". If nothing matches, the text stays empty and usableText() decides about it.
            if (part.value(QLatin1String("type")) == QJsonValue(QLatin1String("output_text")) &&
                partText.isString())
                text += partText.toString();
        }
    }
    return JsonAnswer::usableText(text);
}

QString OpenAI::chatAnswerIn(const QJsonObject& answer) {
    const auto choices = JsonAnswer::objects(answer.value(QLatin1String("choices")));
    // first() below may not be called on an empty list, so an answer without choices has to stop
    // here.
    if (!choices || choices->isEmpty())
        JsonAnswer::malformed();
    // toObject() yields an empty object when the message is missing or of another type, so each
    // such case, like a null content, ends at the string check below.
    const QJsonValue content =
        choices->first().value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    if (!content.isString())
        JsonAnswer::malformed();
    return JsonAnswer::usableText(content.toString());
}
