/*
 * Lets other processes control dictation over D-Bus by acting on a Studio. A call that passes the
 * user check is queued in m_waiting with its message, and drain() later answers it with a plain
 * reply or a named error. Queued calls wait until attach() has supplied the Studio and, for
 * starting, until the speech provider's key check is over; Studio's signals run drain() again.
 * Phase changes travel the other way, through m_phase to the bus.
 */
#include "control/DictationService.h"

#include "DictationAdaptor.h"
#include "studio/Studio.h"

#include "AppIdentity.h"

#include <QDBusConnectionInterface>

#include <unistd.h>

namespace {
QString error(const char* name) {
    return QStringLiteral("com.kestrune.Parlino.Error.") + QLatin1String(name);
}
} // namespace

DictationService::DictationService(QObject* parent) : QObject(parent) {
    new DictationAdaptor(this); // owned by this object, as an adaptor must be
}

DictationService::~DictationService() {
    if (m_bus.isConnected())
        m_bus.unregisterObject(AppIdentity::objectPath());
}

bool DictationService::publish(const QDBusConnection& bus) {
    // Kept because the delayed replies and the property signal go out on this connection, and the
    // destructor unregisters from it.
    m_bus = bus;
    return m_bus.registerObject(AppIdentity::objectPath(), this, QDBusConnection::ExportAdaptors);
}

void DictationService::attach(Studio& studio, std::function<void()> showWindow) {
    m_studio = &studio;
    m_showWindow = std::move(showWindow);
    m_phase = studio.phase();
    connect(&studio, &Studio::phaseChanged, this, &DictationService::phaseChanged);
    connect(&studio, &Studio::checkingProvidersChanged, this, &DictationService::drain);
    connect(&studio, &Studio::connectedChanged, this, &DictationService::drain);
    // Answers the calls that arrived before there was a Studio.
    drain();
}

QString DictationService::value(Phase phase) {
    switch (phase) {
    case Phase::idle:
        break;
    case Phase::recording:
        return QStringLiteral("recording");
    case Phase::transcribing:
        return QStringLiteral("transcribing");
    case Phase::editing:
        return QStringLiteral("editing");
    case Phase::reprocessing:
        return QStringLiteral("reprocessing");
    }
    return QStringLiteral("idle");
}

// Reads the copy in m_phase, not the Studio, so the property can be read before attach().
QString DictationService::phase() const {
    return value(m_phase);
}

void DictationService::Toggle() {
    receive(Call::toggle);
}

void DictationService::Start() {
    receive(Call::start);
}

void DictationService::Stop() {
    receive(Call::stop);
}

void DictationService::Cancel() {
    receive(Call::cancel);
}

void DictationService::ShowWindow() {
    receive(Call::showWindow);
}

void DictationService::receive(Call call) {
    // Outside a D-Bus call there is no message to check or answer.
    if (!calledFromDBus())
        return;
    // The session bus admits only this user's processes; one set up to admit others must not
    // let them turn on this user's microphone.
    const QDBusMessage& incoming = message();
    const auto uid = connection().interface()->serviceUid(incoming.service());
    // An invalid reply, as when the caller has already left the bus, is refused like a foreign
    // user.
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("Only the user who runs Parlino may control it."));
        return;
    }
    // Keeps Qt from replying when the slot returns; drain() sends the reply from the stored
    // message instead.
    setDelayedReply(true);
    m_waiting.append({call, incoming});
    drain();
}

bool DictationService::keyChecked() const {
    const AIProvider speech = m_studio->prefs().speechProviderOrDefault();
    // A check that has ended without a connection also lets the call through, so a start is then
    // refused or accepted by startRecording() instead of waiting on.
    return m_studio->connected() || !m_studio->checkingProviders().contains(speech);
}

std::optional<qsizetype> DictationService::nextAnswerable() const {
    if (!m_studio)
        return std::nullopt;
    bool startWaits = false;
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        const Call call = m_waiting[i].call;
        if (call == Call::showWindow)
            return i;
        // A release's stop must not be refused before the press's start has begun recording.
        if (startWaits)
            continue;
        // With start, stop and showWindow queued during a key check, index 2 is returned first,
        // then nothing; once the check ends, start and stop follow in that order. A cancel behind
        // a waiting start is held back too.
        if ((call == Call::start || call == Call::toggle) && !keyChecked()) {
            startWaits = true;
            continue;
        }
        return i;
    }
    return std::nullopt;
}

void DictationService::drain() {
    // Acting may come back here through the controller's signals; the list is read afresh.
    while (const std::optional<qsizetype> next = nextAnswerable()) {
        // Taken off the list before acting, so that a nested drain() cannot answer the same call
        // twice.
        const Waiting waiting = m_waiting.takeAt(*next);
        const std::optional<Refusal> refusal = act(waiting.call);
        m_bus.send(refusal ? waiting.message.createErrorReply(refusal->name, refusal->text)
                           : waiting.message.createReply());
    }
}

std::optional<DictationService::Refusal> DictationService::act(Call call) {
    Studio& studio = *m_studio;
    switch (call) {
    case Call::toggle:
        return studio.phase() == Phase::recording ? stop() : start();
    case Call::start:
        return start();
    case Call::stop:
        return stop();
    case Call::cancel:
        // Unlike stop(), this accepts each phase but idle, so transcribing or editing can be
        // cancelled too.
        if (studio.phase() == Phase::idle)
            return Refusal{error("NothingToCancel"),
                           studio.text("There is no dictation to cancel.", "Není co zrušit.")};
        studio.cancel();
        return std::nullopt;
    case Call::showWindow:
        if (m_showWindow)
            m_showWindow();
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DictationService::Refusal> DictationService::start() {
    Studio& studio = *m_studio;
    if (studio.phase() == Phase::recording)
        return Refusal{error("Recording"),
                       studio.text("A dictation is already recording.", "Diktát se už nahrává.")};
    if (studio.phase() != Phase::idle)
        return Refusal{error("Busy"),
                       studio.text("Parlino is still working on the previous dictation.",
                                   "Parlino ještě zpracovává předchozí diktát.")};
    studio.startRecording();
    // The phase right after the call is the only sign of success used here, so startRecording()
    // has to enter the recording phase before it returns.
    if (studio.phase() == Phase::recording)
        return std::nullopt;
    // The start was refused; the controller has announced why.
    return Refusal{error("Refused"), studio.message()};
}

std::optional<DictationService::Refusal> DictationService::stop() {
    Studio& studio = *m_studio;
    if (studio.phase() != Phase::recording)
        return Refusal{error("NotRecording"),
                       studio.text("No dictation is recording.", "Žádný diktát se nenahrává.")};
    studio.finish();
    return std::nullopt;
}

void DictationService::phaseChanged() {
    // Updated before anything is emitted, so a client that reads the property on the signal gets
    // the new phase.
    m_phase = m_studio->phase();
    const QString now = value(m_phase);
    emit PhaseChanged(now);
    if (!m_bus.isConnected())
        return;
    // Qt does not send this standard signal for adaptor properties by itself. The map carries the
    // new value, and the empty list says that no property was invalidated without one.
    QDBusMessage changed = QDBusMessage::createSignal(
        AppIdentity::objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    changed << AppIdentity::dictationInterface() << QVariantMap{{QStringLiteral("Phase"), now}}
            << QStringList();
    m_bus.send(changed);
}
