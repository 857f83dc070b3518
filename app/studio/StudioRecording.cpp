// Shortcut events and the recording half of a dictation: starting, metering, finishing,
// cancelling and interrupting a recording, feedback and announcements.
#include "studio/Studio.h"

#include <QPointer>

#include <utility>

namespace {
constexpr double meterTick = 0.085;
constexpr double noticeTime = 4;
// Recordings end by themselves before the provider's own limit on a request.
constexpr double geminiLimit = 2100;
constexpr double lengthLimit = 3900;
} // namespace

void Studio::shortcut(bool down) {
    if (m_editingShortcut) {
        // The shortcuts page is capturing a new combination; its keys drive nothing here. A
        // side modifier used alone (mask 0) is watched, so its release is the page's own key.
        if (!down && m_keys->registeredModifiers() != 0u)
            setEditingShortcut(false);
        return;
    }
    const double interval = m_prefs.tapInterval();
    double time = m_clock->uptime();
    ShortcutMode mode = m_prefs.mode();

    using Action = ShortcutGesture::Action;
    switch (m_gesture.event(down, time, mode, interval)) {
    case Action::start:
        if (m_tapTimeout && m_phase == Phase::recording) {
            // A press after the double-tap window: the quick tap's recording is abandoned and
            // this press starts afresh.
            cancel();
            time = m_clock->uptime();
            mode = m_prefs.mode();
            m_gesture.event(down, time, mode, interval);
        }
        if (m_phase != Phase::idle) {
            if (m_phase == Phase::recording)
                finish();
            m_gesture.reset();
            return;
        }
        startRecording();
        if (m_phase != Phase::recording)
            m_gesture.reset();
        return;
    case Action::finish:
        finish();
        return;
    case Action::arm: {
        cancelTapTimeout();
        const CancelToken token;
        m_tapTimeout = token;
        runTapTimeout(interval, token);
        return;
    }
    case Action::lock:
        cancelTapTimeout();
        return;
    case Action::discard:
    case Action::none:
        return;
    }
}

void Studio::cancelTapTimeout() {
    if (m_tapTimeout)
        m_tapTimeout->cancel();
    m_tapTimeout.reset();
}

QCoro::Task<> Studio::runTapTimeout(double interval, CancelToken token) {
    QPointer<Studio> self(this);
    co_await m_clock->sleep(interval, token);
    if (!self || token.isCancelled())
        co_return;
    if (m_gesture.expire() == ShortcutGesture::Action::discard)
        cancel();
}

void Studio::startRecording() {
    start(false);
}

void Studio::startTest() {
    start(true);
}

void Studio::start(bool test) {
    if (m_phase != Phase::idle)
        return;
    if (m_pendingAudio) {
        announce(text("Retry the previous recording or discard it in Dictation.",
                      "V Diktování zopakujte přepis předchozí nahrávky nebo ji zahoďte."));
        return;
    }
    // An earlier announcement must not hide the overlay of this recording.
    if (m_notice)
        m_notice->cancel();
    if (!offers(m_prefs.speechProviderOrDefault(), m_prefs.speechModelInUse())) {
        announce(text("Verify the key and choose an available model in AI providers.",
                      "V AI poskytovatelích ověřte klíč a zvolte dostupný model."));
        return;
    }
    if (!m_capture->authorized()) {
        announce(
            text("Allow microphone access in Settings.", "Povolte mikrofon v nastavení aplikace."));
        return;
    }

    // A refused start below leaves this in place: it is only read while a dictation runs.
    m_dictation = std::make_shared<Dictation>();
    Dictation& dictation = *m_dictation;
    dictation.target = m_destination ? m_destination() : nullptr;
    const InsertionTarget* target = dictation.target.get();
    dictation.key = m_credentials.value(m_prefs.speechProviderOrDefault());
    dictation.prefs = m_prefs;

    if (test) {
        dictation.style = m_prefs.style;
    } else if (m_prefs.gmail && target && target->isGmail()) {
        dictation.style = Style::email;
    } else {
        const QString app = target ? target->bundleIdentifier().value_or(QString()) : QString();
        dictation.style = m_prefs.rules.value(app, m_prefs.style);
    }
    if (!m_prefs.enhancementOn())
        dictation.style = Style::raw;

    if (dictation.style != Style::raw) {
        const AIProvider editor = m_prefs.editingProvider.value_or(AIProvider::openai);
        if (!offers(editor, m_prefs.textModelInUse())) {
            announce(text("Choose an available editing model or Raw style.",
                          "Pro úpravy zvolte přístupný model nebo styl Bez úprav."));
            return;
        }
    }

    dictation.test = test;
    bool choiceUsed = true;
    try {
        choiceUsed = m_capture->start(m_prefs.microphone.value_or(QString()));
    } catch (...) {
        announce(text("Could not start the microphone. Check the sound input.",
                      "Mikrofon se nepodařilo spustit. Zkontrolujte vstup zvuku."));
        return;
    }

    if (const auto app = target ? target->bundleIdentifier() : std::nullopt; app && !app->isEmpty())
        update(m_lastApplication, *app, &Studio::lastApplicationChanged);
    setMessage(choiceUsed
                   ? QString()
                   : text("The chosen microphone is not connected. Recording from the system "
                          "default.",
                          "Zvolený mikrofon není připojen. Nahrává se z výchozího systémového "
                          "mikrofonu."));
    setElapsed(0);
    setMeter(0);
    setPhase(Phase::recording);
    feedback(true);
    if (m_showPanel)
        showHud();
    const CancelToken token;
    m_timer = token;
    runMeter(token);
}

QCoro::Task<> Studio::runMeter(CancelToken token) {
    QPointer<Studio> self(this);
    while (!token.isCancelled()) {
        co_await m_clock->sleep(meterTick, token);
        if (!self || token.isCancelled() || m_phase != Phase::recording)
            co_return;
        if (!m_capture->isRecording()) {
            // The recorder stopped on its own, e.g. the input device went away.
            interrupt();
            co_return;
        }
        setElapsed(m_capture->currentTime());
        setMeter(m_capture->level());
        const double limit =
            m_prefs.speechProviderOrDefault() == AIProvider::gemini ? geminiLimit : lengthLimit;
        if (m_elapsed >= limit) {
            finish();
            co_return;
        }
    }
}

void Studio::finish() {
    if (m_phase != Phase::recording)
        return;
    // The meter stops first: the device may let the event loop run while it ends, and the
    // meter must not take a recording ended on purpose for one whose device went away.
    if (m_timer)
        m_timer->cancel();
    std::optional<RecordingDevice::Recording> recording = m_capture->end();
    if (!recording || !m_dictation->key)
        return;
    cancelTapTimeout();
    m_gesture.reset();
    feedback(false);
    const QString key = *std::exchange(m_dictation->key, std::nullopt);
    process(PendingAudio{recording->file, recording->duration}, key);
}

void Studio::cancel() {
    cancelTapTimeout();
    m_gesture.reset();
    for (const auto* token : {&m_timer, &m_work, &m_notice})
        if (*token)
            (*token)->cancel();
    m_dictation->key.reset();
    m_capture->cancel();
    m_dictation->target.reset();
    setPhase(Phase::idle);
    if (m_showPanel)
        hideHud();
}

void Studio::interrupt() {
    m_dictation->insertionInterrupted = true;
    cancelTapTimeout();
    m_gesture.reset();
    // The user is leaving: the release of a held shortcut will never arrive.
    m_keys->clearPressed();
    if (m_phase == Phase::recording)
        finish();
}

void Studio::feedback(bool start) {
    if (m_prefs.soundsOn())
        m_feedback->play(start ? FeedbackDevice::Sound::start : FeedbackDevice::Sound::finish);
    if (m_prefs.hapticsOn())
        m_feedback->haptic();
}

void Studio::announce(const QString& status) {
    setMessage(status);
    if (m_showPanel)
        showHud();
    if (m_notice)
        m_notice->cancel();
    const CancelToken token;
    m_notice = token;
    runNotice(token);
}

QCoro::Task<> Studio::runNotice(CancelToken token) {
    QPointer<Studio> self(this);
    co_await m_clock->sleep(noticeTime, token);
    if (!self || token.isCancelled())
        co_return;
    // Never hidden under a running recording or processing.
    if (m_phase == Phase::idle && m_showPanel)
        hideHud();
}

void Studio::showHud() {
    if (!m_hud && m_makePanel)
        m_hud = m_makePanel(*this);
    if (m_hud)
        m_hud->show();
}

void Studio::hideHud() {
    if (m_hud)
        m_hud->hide();
}
