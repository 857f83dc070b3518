/*
 * Lists models, transcribes and edits through one service. Transcribing and editing differ only in
 * the parts and the instruction they prepare; generate then checks the model, posts the request
 * and has generatedIn extract the text. The public coroutines copy m_http before they suspend and
 * do not touch the client afterwards, so a running task does not need it to stay alive.
 */
#include "Gemini.h"

#include "Instructions.h"
#include "Json.h"
#include "JsonAnswer.h"
#include "OpenAI.h"
#include "TextProcessing.h"
#include "UploadFile.h"

Gemini::Gemini() : m_http(AIProvider::gemini) {}

QStringList Gemini::acceptedModels() {
    return {QStringLiteral("gemini-3.5-flash"), QStringLiteral("gemini-2.5-flash")};
}

QCoro::Task<QSet<QString>> Gemini::models(QString key, CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    // Only the first page is read; a thousand models is more than any key sees.
    const QJsonObject answer = co_await http.request(QStringLiteral("models?pageSize=1000"), key,
                                                     std::nullopt, std::nullopt, cancel);
    co_return modelsIn(answer);
}

QCoro::Task<QString> Gemini::transcribe(QString file, QString key, QString model, QList<Term> terms,
                                        CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    const std::optional<qint64> size = UploadFile::size(file);
    // An unknown or zero size is refused with the same issue as an oversized one, before the file
    // is read. The limit counts raw bytes: Base64 makes 4 characters of every 3 bytes, so
    // 14,000,000 bytes fill about 18.7 million characters of the body.
    if (!size || *size <= 0 || *size > uploadLimit)
        throw ConnectionIssue(ConnectionIssue::tooLarge);

    const QJsonObject audio{
        {QStringLiteral("mimeType"), QStringLiteral("audio/m4a")},
        {QStringLiteral("data"), QString::fromLatin1(UploadFile::read(file).toBase64())},
    };
    const QJsonArray parts{QJsonObject{{QStringLiteral("inlineData"), audio}}};
    co_return co_await generate(http, parts, Instructions::transcription(terms), key, model,
                                cancel);
}

QCoro::Task<QString> Gemini::edit(QString text, QString key, Style style, Preferences preferences,
                                  CancelToken cancel) const {
    const ProviderHTTP http = m_http;
    // Raw text comes back untouched: no request, no model check and no vocabulary correction.
    if (style == Style::raw)
        co_return text;
    const QJsonArray parts{
        QJsonObject{{QStringLiteral("text"), TextProcessing::corrected(text, preferences.terms)}}};
    // The instruction is built by the OpenAI client's code, so a change there alters the edits
    // made here too.
    co_return co_await generate(http, parts, OpenAI::editInstruction(style, preferences), key,
                                preferences.textModel, cancel);
}

// Static, with parameters taken by value: the coroutine frame owns its copies, and nothing points
// back to the caller after a suspension.
QCoro::Task<QString> Gemini::generate(ProviderHTTP http, QJsonArray parts, QString instruction,
                                      QString key, QString model, CancelToken cancel) {
    // The model becomes part of the address, so only the known identifiers get that far.
    if (!acceptedModels().contains(model))
        throw ConnectionIssue(ConnectionIssue::modelUnavailable);

    // The instruction has a field of its own, apart from the user turn that carries the audio or
    // the text.
    const QJsonObject request{
        {QStringLiteral("systemInstruction"),
         QJsonObject{{QStringLiteral("parts"),
                      QJsonArray{QJsonObject{{QStringLiteral("text"), instruction}}}}}},
        {QStringLiteral("contents"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("parts"), parts}}}},
    };
    const QJsonObject answer = co_await http.request(
        QStringLiteral("models/") + model + QStringLiteral(":generateContent"), key,
        QStringLiteral("application/json"), Json::toBytes(request), cancel);
    co_return generatedIn(answer);
}

QSet<QString> Gemini::modelsIn(const QJsonObject& answer) {
    const auto models = JsonAnswer::objects(answer.value(QLatin1String("models")));
    // Without a usable list the whole answer is rejected, whereas a single entry that does not fit
    // is merely skipped below.
    if (!models)
        JsonAnswer::malformed();
    QSet<QString> ids;
    for (const QJsonObject& model : *models) {
        const QJsonValue methods = model.value(QLatin1String("supportedGenerationMethods"));
        if (!methods.isArray())
            continue;
        // One method that is not a string rules the model out, even beside "generateContent". An
        // empty array leaves allText true but generates false, so that model is skipped as well.
        bool allText = true;
        bool generates = false;
        for (const QJsonValue& method : methods.toArray()) {
            allText = allText && method.isString();
            generates = generates || method == QJsonValue(QLatin1String("generateContent"));
        }
        const QJsonValue name = model.value(QLatin1String("name"));
        if (!allText || !generates || !name.isString())
            continue;
        // "models/gemini-2.5-flash" splits into two pieces and the last, "gemini-2.5-flash", is
        // kept, the form acceptedModels() uses. A name of slashes alone leaves no piece and adds
        // nothing.
        const QStringList pieces = name.toString().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            ids.insert(pieces.last());
    }
    return ids;
}

QString Gemini::generatedIn(const QJsonObject& answer) {
    const auto candidates = JsonAnswer::objects(answer.value(QLatin1String("candidates")));
    if (!candidates || candidates->isEmpty())
        JsonAnswer::malformed();
    const QJsonObject& first = candidates->first();
    // Any other reason, or none, rejects the answer, so a text cut off at the token limit is not
    // delivered as if it were complete.
    if (first.value(QLatin1String("finishReason")) != QJsonValue(QLatin1String("STOP")))
        JsonAnswer::malformed();
    const QJsonValue content = first.value(QLatin1String("content"));
    const auto parts = JsonAnswer::objects(content.toObject().value(QLatin1String("parts")));
    // The content is tested only now because toObject() gives an empty object for any other type,
    // which makes the lookup above harmless.
    if (!content.isObject() || !parts)
        JsonAnswer::malformed();
    // The answer may be spread over several parts, joined in order with nothing between them:
    // "Good " and "day" give "Good day". Parts without text add nothing.
    QString text;
    for (const QJsonObject& part : *parts) {
        // Parts marked as thought are the model's reasoning, not its answer.
        if (part.value(QLatin1String("thought")) == QJsonValue(true))
            continue;
        const QJsonValue partText = part.value(QLatin1String("text"));
        if (partText.isString())
            text += partText.toString();
    }
    return JsonAnswer::usableText(text);
}
