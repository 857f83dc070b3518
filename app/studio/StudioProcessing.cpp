// What happens to a finished recording: transcription, editing, delivery and history; the
// pending recording with its retry, and the re-editing of history entries.
#include "studio/Studio.h"

#include "ConnectionIssue.h"

#include <QFile>
#include <QPointer>

#include <algorithm>

namespace {
std::optional<QString> keyOf(const QHash<AIProvider, QString>& credentials, AIProvider provider) {
    const auto found = credentials.constFind(provider);
    if (found == credentials.cend())
        return std::nullopt;
    return *found;
}

// Provider text goes into other applications, terminals included, and onto the screen: control
// characters other than line breaks and tabs could drive a terminal or hide text there. An
// answer with nothing else in it is no answer.
QString printable(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
        if (!control || code == u'\n' || code == u'\r' || code == u'\t')
            kept.append(c);
    }
    kept = kept.trimmed();
    if (kept.isEmpty())
        throw ConnectionIssue(ConnectionIssue::malformed);
    return kept;
}
} // namespace

void Studio::process(const PendingAudio& audio, const QString& key) {
    setPhase(Phase::transcribing);
    const CancelToken token;
    m_work = token;
    runProcessing(m_dictation, audio, key, token);
}

QCoro::Task<> Studio::runProcessing(std::shared_ptr<Dictation> dictation, PendingAudio audio,
                                    QString key, CancelToken token) {
    QPointer<Studio> self(this);
    const Preferences& snapshot = dictation->prefs;
    const AIProvider speechProvider = snapshot.speechProviderOrDefault();
    const AIProvider editingProvider = snapshot.editingProvider.value_or(AIProvider::openai);
    const std::shared_ptr<TranscriptionProvider> speech = adapter(speechProvider, snapshot);
    const std::shared_ptr<TranscriptionProvider> editor = adapter(editingProvider, snapshot);
    const std::optional<QString> editingKey = keyOf(m_credentials, editingProvider);
    const QString file = audio.file;
    // However the task ends, its audio file goes, unless it is kept as the pending recording.
    struct Cleanup {
        QPointer<Studio> studio;
        QString file;
        ~Cleanup() {
            if (!studio || !studio->m_pendingAudio || studio->m_pendingAudio->file != file)
                QFile::remove(file);
        }
    } const cleanup{self, file};
    const auto stopped = [&](Phase expected) {
        return !self || token.isCancelled() || m_phase != expected;
    };

    Processed result;
    result.duration = audio.duration;
    std::exception_ptr failure;
    try {
        result.transcript = printable(co_await speech->transcribe(
            file, key, snapshot.speechModelInUse(), snapshot.terms, token));
    } catch (...) {
        failure = std::current_exception();
    }
    if (stopped(Phase::transcribing))
        co_return;
    if (failure) {
        handleAuth(failure, speechProvider);
        setPhase(Phase::idle);
        dictation->target.reset();
        setPendingAudio(audio);
        announce(
            explain(failure) + QLatin1Char(' ') +
            text("Retry the recording in Dictation.", "Nahrávku můžete zopakovat v Diktování."));
        co_return;
    }
    // From here on the recording cannot be retried; a retried one stops being pending only now,
    // so a retry that is cancelled or fails leaves it as the user kept it.
    QFile::remove(file);
    if (m_pendingAudio && m_pendingAudio->file == file)
        setPendingAudio(std::nullopt);

    result.output = result.transcript;
    if (dictation->style != Style::raw) {
        setPhase(Phase::editing);
        if (!editingKey) {
            failure = std::make_exception_ptr(ConnectionIssue(ConnectionIssue::unauthorized));
        } else {
            try {
                result.output = printable(co_await editor->edit(result.transcript, *editingKey,
                                                                dictation->style, snapshot, token));
                result.applied = dictation->style;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (stopped(Phase::editing))
            co_return;
        if (failure) {
            handleAuth(failure, editingProvider);
            result.notice = explain(failure) + QLatin1Char(' ') +
                            text("Used the original transcript. ", "Použit původní přepis. ");
            result.output = result.transcript;
            result.applied = Style::raw;
        }
    }
    deliver(*dictation, result);
}

void Studio::deliver(Dictation& dictation, const Processed& processed) {
    const Preferences& snapshot = dictation.prefs;
    QString result;
    if (dictation.test) {
        setTestCompleted(true);
        result = text("Test completed.", "Test dokončen.");
    } else if (dictation.insertionInterrupted || !snapshot.autoInsertOn() ||
               (!processed.notice.isEmpty() && snapshot.copiesOnEditFailure())) {
        result =
            text("Your transcript is available in Dictation.", "Přepis je dostupný v Diktování.");
    } else if (!dictation.target) {
        result = text("Your text is available in Dictation.", "Text je dostupný v Diktování.");
    } else {
        result = outcomeText(dictation.target->deliver(processed.output));
    }

    // No suspension from here to the announcement: no user action can come in between.
    setLastText(processed.output);
    setPhase(Phase::idle);
    dictation.target.reset();
    if (m_prefs.history && !dictation.test) {
        QList<Entry> list{
            Entry(processed.transcript, processed.output, processed.applied, processed.duration)};
        list += m_entries;
        if (!replace(list))
            result += QLatin1Char(' ') + m_message;
    }
    announce(processed.notice + result);
}

void Studio::retryTranscription() {
    if (m_phase != Phase::idle || !m_pendingAudio)
        return;
    // The recording's own provider; no new recording can have started since it failed.
    const AIProvider provider = m_dictation->prefs.speechProviderOrDefault();
    const std::optional<QString> key = keyOf(m_credentials, provider);
    if (!key) {
        announce(text("Verify the original key for", "Ověřte původní klíč pro") + QLatin1Char(' ') +
                 providerName(provider));
        return;
    }
    // The recording stays pending until its transcript is in (see runProcessing).
    const PendingAudio pending = *m_pendingAudio;
    // The user is in this application now: a retried text is never inserted elsewhere.
    m_dictation->insertionInterrupted = true;
    process(pending, *key);
}

void Studio::discardPending() {
    if (!m_pendingAudio)
        return;
    // While pending, only its own retry can be transcribing: the user no longer wants its text.
    if (m_phase == Phase::transcribing)
        cancel();
    QFile::remove(m_pendingAudio->file);
    setPendingAudio(std::nullopt);
}

void Studio::reprocess(const Entry& entry) {
    if (m_phase != Phase::idle)
        return;
    const Style style = m_prefs.enhancementOn() ? m_prefs.style : Style::raw;
    const AIProvider provider = m_prefs.editingProvider.value_or(AIProvider::openai);
    const std::optional<QString> key = keyOf(m_credentials, provider);
    if (style != Style::raw && !key) {
        setMessage(text("Verify your editing key.", "Ověřte klíč korekce."));
        return;
    }
    auto client = adapter(provider, m_prefs);
    setPhase(Phase::reprocessing);
    const CancelToken token;
    m_work = token;
    runReprocessing(entry, std::move(client), key.value_or(QString()), style, provider, m_prefs,
                    token);
}

QCoro::Task<> Studio::runReprocessing(Entry entry, std::shared_ptr<TranscriptionProvider> client,
                                      QString key, Style style, AIProvider provider,
                                      Preferences snapshot, CancelToken token) {
    QPointer<Studio> self(this);
    QString output = entry.original;
    std::exception_ptr failure;
    if (style != Style::raw) {
        try {
            output = printable(co_await client->edit(entry.original, key, style, snapshot, token));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self || token.isCancelled() || m_phase != Phase::reprocessing)
        co_return;
    if (failure) {
        handleAuth(failure, provider);
        setMessage(explain(failure));
    } else {
        QList<Entry> list = m_entries;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const Entry& item) { return item.id == entry.id; });
        // An entry deleted meanwhile stays deleted: its new text is dropped.
        if (found != list.end()) {
            found->output = output;
            found->style = style;
            replace(list);
        }
    }
    setPhase(Phase::idle);
}

bool Studio::replace(const QList<Entry>& entries) {
    // The list on screen is always the list on disk.
    if (m_storageLocked) {
        setMessage(storageErrorText());
        return false;
    }
    try {
        m_storage.save(entries, QStringLiteral("history.json"));
    } catch (...) {
        setMessage(storageErrorText());
        return false;
    }
    setEntries(entries);
    return true;
}
