#include "platform/linux/portal/PortalShortcuts.h"

#include "platform/common/KeySymbols.h"
#include "platform/linux/portal/PortalShortcutList.h"
#include "platform/linux/wayland/SyntheticKeys.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interfaceName = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString shortcutId = QStringLiteral("dictation");
// Names the shortcut group on the desktop: the same on every start, so the desktop keeps one
// group for Parlino (KDE refuses a key another group holds, our own earlier one included).
const QString sessionToken = QStringLiteral("parlino");
// The portal answers without asking the user; a desktop that shows a dialog gets this long.
constexpr int responseTimeoutMs = 30000;

} // namespace

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Taken as whole messages: the portal's signals carry the session as an object path.
    m_bus.connect(service, desktopPath, interfaceName, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusMessage)));
    m_bus.connect(service, desktopPath, interfaceName, QStringLiteral("Deactivated"), this,
                  SLOT(deactivated(QDBusMessage)));
    m_bus.connect(service, desktopPath, interfaceName, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(shortcutsChanged(QDBusMessage)));
}

PortalShortcuts::~PortalShortcuts() {
    closeSession(m_session);
}

bool PortalShortcuts::offered(const QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << interfaceName << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool PortalShortcuts::registerShortcut(quint32 code, quint32 modifiers) {
    const std::optional<QString> trigger = KeySymbols::portalTrigger(code, modifiers);
    if (!trigger)
        return false;
    // A session's shortcuts are fixed when it is made: the new one replaces the old session
    // under the same token.
    const bool hadSession = !m_session.isEmpty();
    closeSession(m_session);
    m_session.clear();
    const Session made = createSession(*trigger);
    if (made.trigger.isEmpty()) {
        // Refused: the previous shortcut goes back as it was.
        closeSession(made.path);
        m_trigger.clear();
        if (hadSession && m_code && m_modifiers) {
            if (const auto again = KeySymbols::portalTrigger(*m_code, *m_modifiers)) {
                const Session restored = createSession(*again);
                m_session = restored.path;
                m_trigger = restored.trigger;
            }
        }
        return false;
    }
    m_session = made.path;
    m_trigger = made.trigger;
    m_code = code;
    m_modifiers = modifiers;
    m_pressed = false;
    m_dropping = false;
    return true;
}

PortalShortcuts::Session PortalShortcuts::createSession(const QString& trigger) {
    const QVariantMap properties{{QStringLiteral("description"), QStringLiteral("Dictation")},
                                 {QStringLiteral("preferred_trigger"), trigger}};
    // KDE 5.27 takes the shortcuts only here; its BindShortcuts ignores them.
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), sessionToken},
        {QStringLiteral("shortcuts"),
         QVariant::fromValue(QList<PortalShortcut>{{shortcutId, properties}})}};
    const std::optional<QVariantMap> results =
        request(QStringLiteral("CreateSession"), {}, options);
    if (!results)
        return {};
    Session session;
    const QVariant handle = results->value(QStringLiteral("session_handle"));
    if (handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
        session.path = handle.value<QDBusObjectPath>().path();
    else
        session.path = handle.toString();
    // KDE 5.27 answers without the handle; the portal makes it from our name and the token.
    if (session.path.isEmpty())
        session.path = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                           .arg(senderPart(), sessionToken);
    // KDE names the bound shortcuts in this answer; other portals on request.
    session.trigger = triggerIn(*results);
    if (session.trigger.isEmpty()) {
        const std::optional<QVariantMap> listed =
            request(QStringLiteral("ListShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(session.path))}, {});
        if (listed)
            session.trigger = triggerIn(*listed);
    }
    return session;
}

QString PortalShortcuts::senderPart() const {
    QString sender = m_bus.baseService().mid(1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString PortalShortcuts::triggerIn(const QVariantMap& results) {
    return triggerIn(results.value(QStringLiteral("shortcuts")));
}

QString PortalShortcuts::triggerIn(const QVariant& listed) {
    if (!listed.canConvert<QDBusArgument>())
        return {};
    QList<PortalShortcut> shortcuts;
    listed.value<QDBusArgument>() >> shortcuts;
    for (const PortalShortcut& shortcut : shortcuts)
        if (shortcut.id == shortcutId)
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    return {};
}

void PortalShortcuts::closeSession(const QString& session) {
    if (session.isEmpty())
        return;
    m_bus.call(QDBusMessage::createMethodCall(service, session,
                                              QStringLiteral("org.freedesktop.portal.Session"),
                                              QStringLiteral("Close")));
}

std::optional<QVariantMap>
PortalShortcuts::request(const QString& method, QList<QVariant> arguments, QVariantMap options) {
    // The Request object's path follows from our bus name and the token, so its Response is
    // subscribed to before the call that could answer at once.
    const QString token = QStringLiteral("parlino%1").arg(++m_requests);
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderPart(), token);
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    m_bus.connect(service, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(responded(uint, QVariantMap)));
    m_response.reset();

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, interfaceName, method);
    arguments << options;
    call.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(call);
    if (reply.type() == QDBusMessage::ReplyMessage && !m_response) {
        // A nested loop: the answer comes as a signal, and registering is a synchronous step of
        // start-up and of the shortcuts page.
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.start(responseTimeoutMs);
        while (!m_response && timeout.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                            QEventLoop::ExcludeUserInputEvents);
    }
    m_bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(responded(uint, QVariantMap)));
    if (!m_response || m_response->first != 0)
        return std::nullopt;
    return m_response->second;
}

void PortalShortcuts::responded(uint response, const QVariantMap& results) {
    m_response.emplace(response, results);
}

bool PortalShortcuts::ofOurSession(const QDBusMessage& signal) const {
    const QVariantList arguments = signal.arguments();
    if (m_session.isEmpty() || arguments.isEmpty())
        return false;
    const QVariant session = arguments.at(0);
    const QString path = session.metaType() == QMetaType::fromType<QDBusObjectPath>()
                             ? session.value<QDBusObjectPath>().path()
                             : session.toString();
    return path == m_session;
}

bool PortalShortcuts::ours(const QDBusMessage& signal) const {
    return ofOurSession(signal) && signal.arguments().size() >= 2 &&
           signal.arguments().at(1).toString() == shortcutId;
}

void PortalShortcuts::shortcutsChanged(const QDBusMessage& signal) {
    if (!ofOurSession(signal) || signal.arguments().size() < 2)
        return;
    const QString trigger = triggerIn(signal.arguments().at(1));
    if (trigger.isEmpty() || trigger == m_trigger)
        return;
    m_trigger = trigger;
    if (m_triggerChange)
        m_triggerChange();
}

void PortalShortcuts::activated(const QDBusMessage& signal) {
    if (!ours(signal) || m_pressed || m_dropping)
        return; // a repeat of a held key, or of our own paste keys
    if (SyntheticKeys::inProgress()) {
        m_dropping = true;
        return;
    }
    m_pressed = true;
    if (m_change)
        m_change(true);
}

void PortalShortcuts::deactivated(const QDBusMessage& signal) {
    if (!ours(signal))
        return;
    m_dropping = false;
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_change)
        m_change(false);
}
