#pragma once

#include "CancelToken.h"
#include "Preferences.h"
#include "Style.h"
#include "Term.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

// How the session controller uses a speech or editing service. Every operation is a coroutine
// on the main thread. Provider and HTTP failures are thrown as ConnectionIssue; a file that
// cannot be read as FileError; cancellation through the token as Cancelled.
class TranscriptionProvider {
public:
    virtual ~TranscriptionProvider() = default;

    // The models available with the key; success also proves the key is accepted.
    virtual QCoro::Task<QSet<QString>> models(QString key, CancelToken cancel) const = 0;

    // The trimmed, non-empty transcript of an .m4a recording.
    virtual QCoro::Task<QString> transcribe(QString file, QString key, QString model,
                                            QList<Term> terms, CancelToken cancel) const = 0;

    // The trimmed, non-empty edited text; `raw` returns the text as it is without a request.
    virtual QCoro::Task<QString> edit(QString text, QString key, Style style,
                                      Preferences preferences, CancelToken cancel) const = 0;
};
