// The session watcher against a fake logind: a service named org.freedesktop.login1 on a private
// bus, answering GetSessionByPID for this process and sending the signals logind sends.
#include "platform/linux/session/SessionWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// GetSessionByPID hands this path to the watcher. The rows using otherSession send the same
// signals from a path it was never given, so they must be ignored.
const QString ownSession = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString otherSession = QStringLiteral("/org/freedesktop/login1/session/c9");

// Knows only this process's session, so a watcher that asks for another process gets none.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // Exported over the bus and run on the logind thread. After sendErrorReply QtDBus sends no
    // normal reply for this call, so the return below reaches the caller only when the pid
    // matches.
    QDBusObjectPath GetSessionByPID(uint pid) {
        if (pid != uint(::getpid()))
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("PID %1 does not belong to any known session").arg(pid));
        return QDBusObjectPath(ownSession);
    }
};

// One bus signal as plain data, so that a test row can state it and message() can build it just
// before sending.
struct Signal {
    QString path;
    QString interface;
    QString member;
    QVariantList arguments;
};

QDBusMessage message(const Signal& signal) {
    QDBusMessage message = QDBusMessage::createSignal(signal.path, signal.interface, signal.member);
    message.setArguments(signal.arguments);
    return message;
}

// PropertiesChanged carries three arguments: the interface, the changed values and the names of
// invalidated properties. The last is an empty QStringList rather than being left out, because the
// argument types are part of the signal's signature.
QVariantList propertiesChanged(const QString& interface, const QVariantMap& changed) {
    return {interface, changed, QStringList()};
}

} // namespace

// Needed for Signal to be a test data column and to be fetched by QFETCH. The macro must stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Signal)

class SessionWatcherTest : public QObject {
    Q_OBJECT

    // The watcher blocks while it asks for its session: logind answers from a thread of its own.
    QThread m_logindThread;
    // Owned by the test. It lives on m_logindThread from initTestCase on, so it is deleted only
    // once that thread has ended.
    FakeLogind* m_logind = nullptr;
    // QDBusConnection has no default constructor, so this starts as a placeholder until
    // initTestCase assigns the real connection.
    QDBusConnection m_logindBus{QString()};

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-empty-bus");
        // A connection with its own name is separate from the shared session bus one, so the fake
        // is a bus client in its own right.
        m_logindBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                    QStringLiteral("fake-logind"));
        m_logind = new FakeLogind;
        // QtDBus calls a slot in the thread its object lives in. Left on the test's thread, the
        // fake could not answer while the watcher blocks that thread.
        m_logind->moveToThread(&m_logindThread);
        m_logindThread.start();
        // The object goes up before the name, so whoever finds the service on the bus also finds
        // the manager object.
        QVERIFY(m_logindBus.registerObject(managerPath, m_logind, QDBusConnection::ExportAllSlots));
        QVERIFY(m_logindBus.registerService(service));
    }

    // The thread is stopped and waited for before the delete, so no call can still be running in
    // the fake when it goes.
    void cleanupTestCase() {
        m_logindBus.unregisterObject(managerPath);
        m_logindThread.quit();
        m_logindThread.wait();
        delete m_logind;
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }

    // The columns away and woke count what the row's signal alone must cause. The wake signal that
    // logindSignals adds afterwards is not included.
    void logindSignals_data() {
        QTest::addColumn<Signal>("signal");
        QTest::addColumn<int>("away");
        QTest::addColumn<int>("woke");

        QTest::newRow("screen locked")
            << Signal{ownSession, sessionInterface, "Lock", {}} << 1 << 0;
        QTest::newRow("switched to another user")
            << Signal{ownSession, propertiesInterface, "PropertiesChanged",
                      propertiesChanged(sessionInterface, {{"Active", false}})}
            << 1 << 0;
        QTest::newRow("going to sleep")
            << Signal{managerPath, managerInterface, "PrepareForSleep", {true}} << 1 << 0;
        QTest::newRow("woken") << Signal{managerPath, managerInterface, "PrepareForSleep", {false}}
                               << 0 << 1;
        // Becoming active again is neither leaving nor waking, so both counts stay at zero.
        QTest::newRow("switched back")
            << Signal{ownSession, propertiesInterface, "PropertiesChanged",
                      propertiesChanged(sessionInterface, {{"Active", true}})}
            << 0 << 0;
        // The same signal from the right session, but without Active among the changed values: the
        // watcher has to look at the property, not just the signal.
        QTest::newRow("another property of the session")
            << Signal{ownSession, propertiesInterface, "PropertiesChanged",
                      propertiesChanged(sessionInterface, {{"IdleHint", true}})}
            << 0 << 0;
        QTest::newRow("another user's session locked")
            << Signal{otherSession, sessionInterface, "Lock", {}} << 0 << 0;
        QTest::newRow("another user's session left")
            << Signal{otherSession, propertiesInterface, "PropertiesChanged",
                      propertiesChanged(sessionInterface, {{"Active", false}})}
            << 0 << 0;
    }

    void logindSignals() {
        QFETCH(Signal, signal);
        QFETCH(int, away);
        QFETCH(int, woke);

        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
        {
            SessionWatcher watcher(bus);
            QSignalSpy awaySpy(&watcher, &SessionWatcher::away);
            QSignalSpy wokeSpy(&watcher, &SessionWatcher::woke);
            // A round trip on the watcher's connection: the bus has taken its subscriptions
            // before anything is sent.
            QVERIFY(bus.interface()->isServiceRegistered(service));

            QVERIFY(m_logindBus.send(message(signal)));
            // The bus keeps one sender's messages in order: when waking is told, the signal
            // before it has been handled.
            QVERIFY(m_logindBus.send(
                message({managerPath, managerInterface, "PrepareForSleep", {false}})));
            // The extra one is the closing wake signal. "woken" waits for 1 + 1 = 2, "screen
            // locked" for 0 + 1 = 1 and then finds one away.
            QTRY_COMPARE(wokeSpy.count(), woke + 1);
            QCOMPARE(awaySpy.count(), away);
        }
        // Runs after the block has destroyed the watcher. Without it the next row's connectToBus
        // would get this same connection back instead of a fresh one.
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }
};

QTEST_GUILESS_MAIN(SessionWatcherTest)
#include "tst_session_watcher.moc"
