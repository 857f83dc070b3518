/*
 * Types a paste chord through the RemoteDesktop portal over D-Bus. send() turns the chord into
 * evdev codes and waits for a short-lived worker thread, which starts a portal session if none is
 * kept and then sends one call for each key press and release. Starting a session takes
 * CreateSession, SelectDevices and Start in that order, each waiting for its Response signal. The
 * session's path stays in a global for later sends.
 */
#include "platform/linux/wayland/RemoteDesktopKeys.h"

#include "platform/linux/wayland/SeatKeymap.h"
#include "platform/linux/wayland/SyntheticKeys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>
#include <vector>

namespace RemoteDesktopKeys {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interfaceName = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr int keyboardDevice = 1;
constexpr int answerTimeoutMs = 5000;

// evdev codes; the portal types them through the compositor's layout, so V is looked up there
// (Dvorak has it elsewhere), and this is the key of a QWERTY one.
constexpr int leftCtrl = 29, leftShift = 42, qwertyV = 47, keyInsert = 110;

// The session, once started; used only on the thread that talks to the portal, one at a time.
QString session;
// Makes each request's token, and with it the object path of its Response, different from the
// earlier ones.
std::atomic<int> requests{0};

// Waits for the Response of one portal request on the calling thread's own loop.
class Request : public QObject {
    Q_OBJECT
public:
    std::optional<QVariantMap> call(const QString& method, QVariantList arguments,
                                    QVariantMap options) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString token = QStringLiteral("parlino_rd%1").arg(++requests);
        // The portal derives the request path from the caller's bus name: ":1.42" becomes "1_42",
        // so the first request answers at ".../request/1_42/parlino_rd1".
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        // Subscribed before the call is made, since the Response may be sent before a later
        // subscription would take effect.
        bus.connect(service, path, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(responded(uint, QVariantMap)));
        options.insert(QStringLiteral("handle_token"), token);
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, desktopPath, interfaceName, method);
        arguments << options;
        message.setArguments(arguments);
        if (bus.call(message).type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        // Without an answer the timer ends the loop after 5000 ms; m_response is then still empty
        // and the call fails.
        QTimer::singleShot(answerTimeoutMs, &m_loop, &QEventLoop::quit);
        if (!m_response)
            m_loop.exec();
        bus.disconnect(service, path, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), this, SLOT(responded(uint, QVariantMap)));
        // Response code 0 is success; other codes mean that the request was cancelled or ended in
        // some other way.
        if (!m_response || m_response->first != 0)
            return std::nullopt;
        return m_response->second;
    }

private slots:
    void responded(uint response, const QVariantMap& results) {
        m_response = {response, results};
        m_loop.quit();
    }

private:
    QEventLoop m_loop;
    std::optional<std::pair<uint, QVariantMap>> m_response;
};

// Returns the session's object path, or an empty string when a step fails, which the caller treats
// as having no session.
QString startSession() {
    const auto created =
        Request().call(QStringLiteral("CreateSession"), {},
                       {{QStringLiteral("session_handle_token"), QStringLiteral("parlino_paste")}});
    if (!created)
        return {};
    const QVariant handle = created->value(QStringLiteral("session_handle"));
    // Accepts the handle both as an object path and as a plain string.
    const QString path = handle.canConvert<QDBusObjectPath>()
                             ? handle.value<QDBusObjectPath>().path()
                             : handle.toString();
    const QVariant sessionArgument = QVariant::fromValue(QDBusObjectPath(path));
    if (!Request().call(QStringLiteral("SelectDevices"), {sessionArgument},
                        {{QStringLiteral("types"), uint(keyboardDevice)}}) ||
        !Request().call(QStringLiteral("Start"), {sessionArgument, QString()}, {}))
        return {};
    return path;
}

bool notify(const QString& path, int keycode, bool pressed) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, desktopPath, interfaceName,
                                                          QStringLiteral("NotifyKeyboardKeycode"));
    message.setArguments({QVariant::fromValue(QDBusObjectPath(path)), QVariantMap(), keycode,
                          uint(pressed ? 1 : 0)});
    return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
}

// Presses the modifiers in order, taps the key and releases the modifiers in reverse. For
// Ctrl+Shift+V on QWERTY that is 29, 42, 47 down, then 47, 42, 29 up. notify() stands before "&&
// sent" so that the remaining events, releases above all, are still sent after one has failed.
bool type(const QString& path, const std::vector<int>& modifiers, int key) {
    bool sent = true;
    for (int code : modifiers)
        sent = notify(path, code, true) && sent;
    sent = notify(path, key, true) && sent;
    sent = notify(path, key, false) && sent;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        sent = notify(path, *it, false) && sent;
    return sent;
}

// Runs on a thread of its own: the portal answers with signals, and the main thread, which
// is delivering a dictation, must not run its own loop meanwhile.
bool sendOnPortalThread(const std::vector<int>& modifiers, int key) {
    bool sent = false;
    QThread* worker = QThread::create([&] {
        if (session.isEmpty())
            session = startSession();
        // The session stays empty after a failed start, so the next send tries to start one again.
        if (session.isEmpty())
            return;
        sent = type(session, modifiers, key);
        if (!sent) {
            // The session was closed (by the user, or the portal restarted): one new one.
            session = startSession();
            // The whole chord is typed again, but only once; a second failure is reported to the
            // caller.
            sent = !session.isEmpty() && type(session, modifiers, key);
        }
    });
    worker->start();
    // Waiting here keeps the variables captured by reference alive, and means that no two sends
    // from one thread touch the session at once.
    worker->wait();
    delete worker;
    return sent;
}

} // namespace

bool offered() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Reading the interface's version property serves as the probe: a portal without RemoteDesktop
    // answers with an error instead of a reply.
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message.setArguments({interfaceName, QStringLiteral("version")});
    return bus.call(message).type() == QDBusMessage::ReplyMessage;
}

bool send(Insertion::PasteChord chord) {
    std::vector<int> modifiers;
    // Looked up for each send, so a changed layout is followed; without a match the QWERTY
    // position 47 is used. Shift+Insert replaces it below.
    int key = int(SeatKeymap::evdevCodeOf(XKB_KEY_v).value_or(qwertyV));
    switch (chord) {
    case Insertion::PasteChord::ctrlV:
        modifiers = {leftCtrl};
        break;
    case Insertion::PasteChord::ctrlShiftV:
        modifiers = {leftCtrl, leftShift};
        break;
    case Insertion::PasteChord::shiftInsert:
        modifiers = {leftShift};
        key = keyInsert;
        break;
    }
    // Lives until the worker has finished, so its lifetime spans every key event of the chord.
    const SyntheticKeys::Span own;
    return sendOnPortalThread(modifiers, key);
}

} // namespace RemoteDesktopKeys

#include "RemoteDesktopKeys.moc"
