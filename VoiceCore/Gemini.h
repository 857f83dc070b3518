#pragma once

#include "ProviderHTTP.h"
#include "TranscriptionProvider.h"

#include <QJsonArray>
#include <QJsonObject>

// The Google Gemini client. Both tasks are one content-generation request: transcription sends
// the audio inline with a transcription instruction, editing sends the vocabulary-corrected text
// with the editing instruction. A value: copies share one network session.
class Gemini : public TranscriptionProvider {
public:
    Gemini();

    QCoro::Task<QSet<QString>> models(QString key, CancelToken cancel) const override;
    QCoro::Task<QString> transcribe(QString file, QString key, QString model, QList<Term> terms,
                                    CancelToken cancel) const override;
    QCoro::Task<QString> edit(QString text, QString key, Style style, Preferences preferences,
                              CancelToken cancel) const override;

    // The only models a request is sent for; any other is `modelUnavailable` without a request.
    static QStringList acceptedModels();

    // The audio travels Base64-encoded inside the JSON body; larger recordings are refused.
    static constexpr qint64 uploadLimit = 14'000'000;

    // The readers of the two answers; each throws `malformed` when the answer is not usable.
    static QSet<QString> modelsIn(const QJsonObject& answer);
    static QString generatedIn(const QJsonObject& answer);

private:
    static QCoro::Task<QString> generate(ProviderHTTP http, QJsonArray parts, QString instruction,
                                         QString key, QString model, CancelToken cancel);

    ProviderHTTP m_http;
};
