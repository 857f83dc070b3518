// PortalShortcuts against a GlobalShortcuts portal of the test's own, on a private bus: the
// first Activated is the press and the Deactivated after it the release, repeats while the key
// is held are no presses, other sessions' and shortcuts' events are ignored, events echoing our
// own paste keys are dropped with their release, and a trigger changed in the desktop's
// settings is followed.
#include "platform/linux/portal/PortalShortcutList.h"
#include "platform/linux/portal/PortalShortcuts.h"
#include "platform/linux/wayland/SyntheticKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTest>
#include <QThread>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

} // namespace

// Answers CreateSession as KDE's portal does (the shortcuts bound and named in the answer) and
// sends the shortcut's signals when the test asks.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    // Its own connection: the default one holds its messages until an event loop runs.
    QDBusConnection bus = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("portal"));
    QString session;          // the last session's path
    QString preferredTrigger; // as the last CreateSession asked for it
    QString boundTrigger = QStringLiteral("Ctrl+Alt+D");

    uint version() const { return 1; }

    void send(const QString& member, const QString& sessionPath, const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(desktopPath, shortcutsInterface, member);
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << quint64(0)
               << QVariantMap();
        bus.send(signal);
    }
    void changeTrigger(const QString& trigger) {
        QDBusMessage signal =
            QDBusMessage::createSignal(desktopPath, shortcutsInterface, "ShortcutsChanged");
        signal << QVariant::fromValue(QDBusObjectPath(session))
               << QVariant::fromValue(
                      QList<PortalShortcut>{{"dictation", {{"trigger_description", trigger}}}});
        bus.send(signal);
    }

public slots:
    Q_SCRIPTABLE QDBusObjectPath CreateSession(const QVariantMap& options) {
        QString sender = message().service().mid(1);
        sender.replace('.', '_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value("handle_token").toString());
        session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                      .arg(sender, options.value("session_handle_token").toString());
        QList<PortalShortcut> asked;
        options.value("shortcuts").value<QDBusArgument>() >> asked;
        preferredTrigger = asked.value(0).properties.value("preferred_trigger").toString();
        const QList<PortalShortcut> bound{{"dictation", {{"trigger_description", boundTrigger}}}};
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), "Response");
        response << 0u
                 << QVariantMap{{"session_handle", QVariant::fromValue(QDBusObjectPath(session))},
                                {"shortcuts", QVariant::fromValue(bound)}};
        bus.send(response);
        return QDBusObjectPath(request);
    }
};

class PortalShortcutsTest : public QObject {
    Q_OBJECT

    // Served on a thread of its own: the code under test waits for the portal's answers.
    QThread m_portalThread;
    FakePortal m_portal;
    QList<bool> m_changes;
    int m_triggerChanges = 0;
    std::unique_ptr<PortalShortcuts> m_keys;

private slots:
    void initTestCase() {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        m_portal.moveToThread(&m_portalThread);
        m_portalThread.start();
        QDBusConnection& bus = m_portal.bus;
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(portalService));
        QVERIFY(bus.registerObject(desktopPath, &m_portal,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportAllProperties));
    }

    // A connection of its own, as Parlino's is another process's to the portal.
    void init() {
        m_changes.clear();
        m_triggerChanges = 0;
        QDBusConnection client = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QTest::currentTestFunction());
        QVERIFY(client.isConnected());
        QVERIFY(PortalShortcuts::offered(client));
        m_keys = std::make_unique<PortalShortcuts>(client);
        m_keys->setChange([this](bool down) { m_changes << down; });
        m_keys->setTriggerChange([this] { ++m_triggerChanges; });
        // Ctrl+Alt+D in the stored codes.
        QVERIFY(m_keys->registerShortcut(2, 0x1800));
        QCOMPARE(m_portal.preferredTrigger, "CTRL+ALT+d");
        QCOMPARE(m_keys->triggerName(), "Ctrl+Alt+D");
    }
    void cleanup() {
        m_keys.reset();
        QDBusConnection::disconnectFromBus(QTest::currentTestFunction());
    }
    void cleanupTestCase() {
        m_portal.bus.unregisterObject(desktopPath);
        m_portalThread.quit();
        m_portalThread.wait();
    }

    void pressRepeatsAndRelease() {
        m_portal.send("Activated", m_portal.session, "dictation");
        QTRY_COMPARE(m_changes, QList<bool>{true});
        // KDE repeats Activated while the key is held.
        for (int i = 0; i < 3; ++i)
            m_portal.send("Activated", m_portal.session, "dictation");
        m_portal.send("Deactivated", m_portal.session, "dictation");
        QTRY_COMPARE(m_changes, (QList<bool>{true, false}));
        m_portal.send("Activated", m_portal.session, "dictation");
        QTRY_COMPARE(m_changes, (QList<bool>{true, false, true}));
    }

    void othersEventsIgnored() {
        m_portal.send("Activated", m_portal.session + "_other", "dictation");
        m_portal.send("Activated", m_portal.session, "another");
        // A marker the same way: once it has arrived, so have the ones before it.
        m_portal.send("Deactivated", m_portal.session, "dictation");
        m_portal.send("Activated", m_portal.session, "dictation");
        QTRY_COMPARE(m_changes, QList<bool>{true});
    }

    // A bare-Ctrl shortcut fires on our own Ctrl+V: that press and its release are dropped.
    void ownPasteKeysAreNoPress() {
        {
            SyntheticKeys::Span pasting;
            m_portal.send("Activated", m_portal.session, "dictation");
            QTest::qWait(100); // heard while the paste is typed
        }
        m_portal.send("Activated", m_portal.session, "dictation"); // its repeat
        m_portal.send("Deactivated", m_portal.session, "dictation");
        QTRY_VERIFY(!SyntheticKeys::inProgress());
        m_portal.send("Activated", m_portal.session, "dictation");
        QTRY_COMPARE(m_changes, QList<bool>{true});
    }

    // The user rebinds the shortcut in the desktop's settings.
    void triggerChangedInTheDesktop() {
        m_portal.changeTrigger("Meta+F9");
        QTRY_COMPARE(m_keys->triggerName(), "Meta+F9");
        QCOMPARE(m_triggerChanges, 1);
        QCOMPARE(m_changes, QList<bool>());
    }
};

QTEST_GUILESS_MAIN(PortalShortcutsTest)
#include "tst_portal_shortcuts.moc"
