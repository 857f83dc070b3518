#include "platform/linux/wayland/KWinActiveWindow.h"

#include "platform/linux/insertion/DesktopEntries.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <memory>

namespace KWinActiveWindow {
namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString scriptInterface = QStringLiteral("org.kde.kwin.Script");
const QString pluginName = QStringLiteral("com.kestrune.Parlino.ActiveWindow");
const QString reportPath = QStringLiteral("/ActiveWindow");
const QString reportInterface = QStringLiteral("com.kestrune.Parlino.ActiveWindow");

// KWin 6 names the active window activeWindow and its signal windowActivated; KWin 5 says
// client. Every value travels as a string, since KWin turns JavaScript numbers into doubles.
const char* const scriptText = R"js(
(function () {
    function report(window) {
        var values = ["", "", "", "", "", ""];
        if (window)
            values = [String(window.internalId), String(window.resourceClass),
                      String(window.resourceName), String(window.desktopFileName || ""),
                      String(window.caption), String(window.pid)];
        callDBus("%1", "%2", "%3", "Activated", values[0], values[1], values[2], values[3],
                 values[4], values[5]);
    }
    var activated = workspace.windowActivated || workspace.clientActivated;
    activated.connect(report);
    report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)js";

// Receives KWin's reports on the thread it lives on, and takes them from KWin alone: any
// program of the user's may call us, and only the compositor knows the truth.
class Receiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kestrune.Parlino.ActiveWindow")

public:
    explicit Receiver(QString kwin) : m_kwin(std::move(kwin)) {}

    std::optional<Insertion::ActiveWindow> current() const {
        QMutexLocker lock(&m_mutex);
        return m_current;
    }

public slots:
    Q_SCRIPTABLE void Activated(const QString& id, const QString& resourceClass,
                                const QString& resourceName, const QString& desktopFile,
                                const QString& caption, const QString& pid) {
        if (message().service() != m_kwin)
            return;
        Insertion::ActiveWindow window;
        if (!id.isEmpty()) {
            window.window = serialOf(id);
            window.pid = pid.toLongLong();
            window.instance = resourceName;
            window.wmClass = resourceClass;
            window.title = caption;
            if (!desktopFile.isEmpty())
                window.applicationId = desktopFile;
            else if (auto entry = Insertion::desktopIdForWindowClass(resourceName, resourceClass))
                window.applicationId = entry;
            else if (!resourceClass.isEmpty())
                window.applicationId = resourceClass;
        }
        QMutexLocker lock(&m_mutex);
        m_current = window;
    }

private:
    // A number for each of KWin's window ids, never 0.
    unsigned long serialOf(const QString& id) {
        auto found = m_serials.constFind(id);
        if (found == m_serials.constEnd())
            found = m_serials.insert(id, m_serials.size() + 1);
        return *found;
    }

    const QString m_kwin;
    QHash<QString, unsigned long> m_serials; // only touched on the receiving thread
    mutable QMutex m_mutex;
    std::optional<Insertion::ActiveWindow> m_current;
};

// Calls KWin and waits for its answer.
QDBusMessage callKWin(QDBusConnection& bus, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kwinService, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call);
}

struct Watch {
    ~Watch() {
        thread.quit();
        thread.wait();
    }
    QThread thread;
    Receiver* receiver = nullptr;
    std::unique_ptr<QTemporaryFile> script;
    std::atomic<bool> running = false;
};

// Loads the script that calls back to the receiver on this connection; runs it under the path
// KWin 6 gives scripts, else KWin 5's.
bool loadScript(QDBusConnection& bus, const QString& file) {
    // One left behind by an instance that did not end cleanly would report to nobody.
    callKWin(bus, scriptingPath, scriptingInterface, QStringLiteral("unloadScript"), {pluginName});
    const QDBusMessage loaded = callKWin(bus, scriptingPath, scriptingInterface,
                                         QStringLiteral("loadScript"), {file, pluginName});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty())
        return false;
    const int id = loaded.arguments().constFirst().toInt();
    if (id < 0)
        return false;
    for (const QString& path :
         {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)})
        if (callKWin(bus, path, scriptInterface, QStringLiteral("run")).type() ==
            QDBusMessage::ReplyMessage)
            return true;
    return false;
}

Watch* startWatch() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected() || !session.interface())
        return nullptr;
    const QString kwin = session.interface()->serviceOwner(kwinService).value();
    if (kwin.isEmpty())
        return nullptr;
    // A connection of its own, so that reports are read while the main thread is busy.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kwin-windows"));
    if (!bus.isConnected())
        return nullptr;

    auto watch = std::make_unique<Watch>();
    watch->receiver = new Receiver(kwin);
    watch->receiver->moveToThread(&watch->thread);
    QObject::connect(&watch->thread, &QThread::finished, watch->receiver, &QObject::deleteLater);
    watch->thread.start();
    if (!bus.registerObject(reportPath, reportInterface, watch->receiver,
                            QDBusConnection::ExportScriptableSlots))
        return nullptr;

    // The script names our connection, so it lives in the user's private runtime folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    watch->script =
        std::make_unique<QTemporaryFile>(folder + QStringLiteral("/parlino-kwin-XXXXXX.js"));
    if (!watch->script->open())
        return nullptr;
    watch->script->write(QString::fromLatin1(scriptText)
                             .arg(bus.baseService(), reportPath, reportInterface)
                             .toUtf8());
    watch->script->flush();
    // The first report follows at once; until it is in, the caller looks elsewhere.
    watch->running = loadScript(bus, watch->script->fileName());

    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, [watch = watch.get()] {
            QDBusConnection main = QDBusConnection::sessionBus();
            callKWin(main, scriptingPath, scriptingInterface, QStringLiteral("unloadScript"),
                     {pluginName});
            watch->running = false;
            watch->thread.quit();
            watch->thread.wait();
        });
    }
    return watch.release();
}

// Made by the first start(), on the main thread, and kept for the life of the process like the
// compositor connection.
Watch* watch() {
    static Watch* const watch = startWatch();
    return watch;
}

} // namespace

bool start() {
    const Watch* started = watch();
    return started && started->running;
}

std::optional<Insertion::ActiveWindow> current() {
    const Watch* started = watch();
    if (!started || !started->running)
        return std::nullopt;
    return started->receiver->current();
}

} // namespace KWinActiveWindow

#include "KWinActiveWindow.moc"
