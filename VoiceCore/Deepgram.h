#pragma once

#include "ProviderHTTP.h"
#include "TranscriptionProvider.h"

#include <QJsonObject>

// The Deepgram client: transcription only, one model, the audio as the raw request body.
// A value: copies share one network session.
class Deepgram : public TranscriptionProvider {
public:
    // `language` is kept when it is exactly "cs" or "en"; anything else means "auto", which asks
    // the service to detect the language.
    explicit Deepgram(const QString& language = QStringLiteral("auto"));

    QString language() const { return m_language; }

    // {"nova-3"} once the key is accepted.
    QCoro::Task<QSet<QString>> models(QString key, CancelToken cancel) const override;
    QCoro::Task<QString> transcribe(QString file, QString key, QString model, QList<Term> terms,
                                    CancelToken cancel) const override;
    // Always `modelUnavailable`: the service does not edit text.
    QCoro::Task<QString> edit(QString text, QString key, Style style, Preferences preferences,
                              CancelToken cancel) const override;

    static QString model() { return QStringLiteral("nova-3"); }

    // The relative address of a transcription in the client's language.
    QString listenPath() const;

    // Reads the first alternative of the first channel; throws `malformed` when it is not usable.
    static QString transcriptIn(const QJsonObject& answer);

private:
    QString m_language;
    ProviderHTTP m_http;
};
