#pragma once

#include "Instructions.h"
#include "OpenAIModels.h"
#include "ProviderHTTP.h"
#include "TranscriptionProvider.h"

#include <QJsonObject>

// The OpenAI-compatible client: OpenAI itself, Groq, whose API takes the same requests, and any
// compatible server at the user's address. Transcription through the audio-transcription
// endpoint; editing through the responses endpoint (OpenAI), or through chat completions (the
// compatible server, since every such server offers that one). A value: copies share one
// network session.
class OpenAI : public TranscriptionProvider {
public:
    // The OpenAI client.
    OpenAI();
    // The Groq client; it transcribes but never edits.
    static OpenAI groq();
    // The client of a compatible server at `base` (the address with its path prefix). Its key
    // may be empty, and its models are the ones typed in the settings.
    static OpenAI compatible(const QString& base);

    AIProvider provider() const { return m_http.provider(); }

    QCoro::Task<QSet<QString>> models(QString key, CancelToken cancel) const override;
    QCoro::Task<QString> transcribe(QString file, QString key, QString model, QList<Term> terms,
                                    CancelToken cancel) const override;
    QCoro::Task<QString> edit(QString text, QString key, Style style, Preferences preferences,
                              CancelToken cancel) const override;

    static QStringList speechModels() { return OpenAIModels::speech(); }
    static QStringList textModels() { return OpenAIModels::text(); }

    // The instruction sent with every edit; only `custom` is read from the preferences.
    static QString editInstruction(Style style, const Preferences& prefs) {
        return Instructions::editing(style, prefs);
    }

    // Larger recordings are refused before anything is sent.
    static constexpr qint64 uploadLimit = 25'000'000;

    // The readers of the three answers; each throws `malformed` when the answer is not usable.
    static QSet<QString> modelsIn(const QJsonObject& answer);
    static QString transcriptIn(const QJsonObject& answer);
    static QString editedIn(const QJsonObject& answer);
    static QString chatAnswerIn(const QJsonObject& answer);

private:
    explicit OpenAI(ProviderHTTP http) : m_http(std::move(http)) {}
    // Editing by the compatible server: the instruction as the system message, the corrected
    // transcript as the user's, the first choice's message as the answer.
    static QCoro::Task<QString> chat(ProviderHTTP http, QString text, QString key, Style style,
                                     Preferences preferences, CancelToken cancel);

    ProviderHTTP m_http;
};
