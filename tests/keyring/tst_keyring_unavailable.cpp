// gio's headers use `signals` as an identifier, which Qt defines as a macro: they come first.
#include <gio/gio.h>

#include "KeychainManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

enum class Operation { read, readEach, save, remove };

void addOperations() {
    QTest::addColumn<Operation>("operation");
    QTest::newRow("read") << Operation::read;
    QTest::newRow("read each") << Operation::readEach;
    QTest::newRow("save") << Operation::save;
    QTest::newRow("remove") << Operation::remove;
}

// The failure status of one operation; 0 when it succeeded.
int statusOf(Operation operation) {
    const KeychainManager manager(QStringLiteral("com.kestrune.Parlino"));
    try {
        switch (operation) {
        case Operation::read:
            manager.read();
            break;
        case Operation::readEach: {
            // The service's failure is every account's.
            const auto read = manager.readEach({"openai-api", "groq-api"});
            if (read.size() != 2 || !read[0].failure || !read[1].failure ||
                read[0].failure->status != read[1].failure->status)
                return -2;
            throw *read[0].failure;
        }
        case Operation::save:
            manager.save(QStringLiteral("sk-unstored"));
            break;
        case Operation::remove:
            manager.remove();
            break;
        }
    } catch (const KeychainManager::Failure& failure) {
        if (QByteArray(failure.what()).contains("sk-unstored"))
            return -1;
        return failure.status;
    }
    return 0;
}

// The process that owns the Secret Service name on the session bus; 0 for none.
quint32 secretServiceOwner() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return 0;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    g_object_unref(bus);
    return pid;
}

// A Secret Service of this test's own: gnome-keyring-daemon with no keyring of the user's
// (nothing created, nothing unlocked), so it has no default collection.
class KeyringDaemon {
public:
    KeyringDaemon() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("gnome-keyring-daemon"),
                        {"--foreground", "--components=secrets"});
        m_process.closeWriteChannel();
    }
    ~KeyringDaemon() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    // The name must be this daemon's, not that of one that is still going away.
    bool waitUntilServing() {
        return m_process.waitForStarted(5000) &&
               QTest::qWaitFor(
                   [this] { return secretServiceOwner() == quint32(m_process.processId()); },
                   10000);
    }

    // Still owns its name on the bus, but answers nothing, as a hung daemon would. Every
    // thread of it has stopped once the kernel reports the process stopped.
    bool freeze() {
        const pid_t pid = pid_t(m_process.processId());
        if (::kill(pid, SIGSTOP) != 0)
            return false;
        return QTest::qWaitFor(
            [pid] {
                const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
                for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
                    if (!stat.open(QIODevice::ReadOnly))
                        return false;
                    // "pid (name) state …": the state follows the name's closing parenthesis.
                    const QByteArray line = stat.readAll();
                    const qsizetype state = line.lastIndexOf(')') + 2;
                    if (state >= line.size() || line.at(state) != 'T')
                        return false;
                }
                return true;
            },
            5000);
    }

private:
    QProcess m_process;
};

} // namespace

Q_DECLARE_METATYPE(Operation)

class UnavailableKeyringTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first: once GDBus holds a session bus connection it keeps it for the process.
    void noSessionBus_data() { addOperations(); }
    void noSessionBus() {
        QFETCH(Operation, operation);
        const QTemporaryDir empty;
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(empty.path()) + "/bus");
        qunsetenv("DISPLAY"); // or GDBus would launch a bus of its own for an X session
        const int status = statusOf(operation);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QCOMPARE(status, int(KeychainManager::NoService));
    }

    void noSecretService_data() { addOperations(); }
    void noSecretService() {
        QFETCH(Operation, operation);
        QCOMPARE(secretServiceOwner(), 0u);
        QCOMPARE(statusOf(operation), int(KeychainManager::NoService));
    }

    void serviceWithoutDefaultCollection() {
        KeyringDaemon daemon;
        QVERIFY(daemon.waitUntilServing());
        QCOMPARE(statusOf(Operation::read), 0);
        QCOMPARE(statusOf(Operation::remove), 0);
        QCOMPARE(statusOf(Operation::save), int(KeychainManager::NoCollection));
    }

    void serviceThatDoesNotAnswer_data() { addOperations(); }
    void serviceThatDoesNotAnswer() {
        QFETCH(Operation, operation);
        KeyringDaemon daemon;
        QVERIFY(daemon.waitUntilServing());
        QVERIFY(daemon.freeze());
        QCOMPARE(statusOf(operation), int(KeychainManager::NoResponse));
    }
};

QTEST_GUILESS_MAIN(UnavailableKeyringTest)
#include "tst_keyring_unavailable.moc"
