/*
 * Gives the keyboard focus to a window of another process by asking the Wayland compositor.
 * activate() chooses sway when its socket is in the environment and KWin otherwise. On sway the
 * window tree is read and the focus requested through swaymsg, while on KWin a small script is
 * loaded over D-Bus and calls back when it has found the window. Both ways repeat inside
 * QTest::qWaitFor, because the window may not exist yet, and that wait also runs the event loop
 * the KWin callback needs.
 */
#include "Compositor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns nothing on failure. That parses to an empty JSON object, so callers see it as a window
// not found.
QByteArray swaymsg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The sway tree node of a window of the process, and whether it has the focus.
std::optional<bool> swayWindow(const QJsonObject& node, qint64 pid) {
    // A container without a pid reads as 0 and so doesn't match a real process.
    if (node.value(QStringLiteral("pid")).toInteger() == pid)
        return node.value(QStringLiteral("focused")).toBool();
    // Sway lists floating windows apart from tiled ones. The test below asks whether a window was
    // found, not whether it is focused, so an unfocused window also ends the search.
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
            if (const auto found = swayWindow(child.toObject(), pid))
                return found;
    return std::nullopt;
}

// No value means there is no window yet or swaymsg failed; false means the window exists without
// the focus.
std::optional<bool> swayFocus(qint64 pid) {
    return swayWindow(
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}))
            .object(),
        pid);
}

bool activateOnSway(qint64 pid, int timeoutMs) {
    return QTest::qWaitFor(
        [pid] {
            const std::optional<bool> focused = swayFocus(pid);
            if (!focused)
                return false;
            if (*focused)
                return true;
            // A successful command doesn't prove the focus moved, so the tree is read again. A
            // window that vanished meanwhile compares unequal to true and leads to another try.
            swaymsg({QStringLiteral("[pid=%1] focus").arg(pid)});
            return swayFocus(pid) == true;
        },
        timeoutMs);
}

// Blocks until KWin replies, without running the event loop. An error comes back as a message,
// which QDBusReply then reports as invalid.
QDBusMessage kwinScripting(const QString& path, const QString& interface, const QString& method,
                           const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// What KWin's script calls once it has activated the window.
class Activated : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kestrune.ParlinoTest.Activated")

public:
    bool done = false;

public slots:
    // KWin reaches this slot by name over the bus, so the name and the interface above must match
    // those in the script text.
    void activated() { done = true; }
};

// Runs a script in KWin that activates the process's normal window and then calls back; again
// until the window exists.
bool activateOnKWin(qint64 pid, int timeoutMs) {
    // Has to outlive the wait below, since each attempt makes KWin load the file again.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("activate.js"));
    QFile script(file);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString path = QStringLiteral("/com/kestrune/ParlinoTest/Activated");
    Activated callback;
    // The object must be on the bus before a script runs, or its call would find no receiver.
    bus.registerObject(path, &callback, QDBusConnection::ExportAllSlots);
    // The script addresses this connection by its unique bus name, so no service name has to be
    // registered. If no window matches, it ends silently and the next attempt tries again.
    script.write(QStringLiteral("for (const w of workspace.clientList()) {\n"
                                "  if (w.pid === %1 && w.normalWindow) {\n"
                                "    workspace.activeClient = w;\n"
                                "    callDBus('%2', '%3', 'com.kestrune.ParlinoTest.Activated',\n"
                                "             'activated');\n"
                                "  }\n"
                                "}\n")
                     .arg(pid)
                     .arg(bus.baseService(), path)
                     .toUtf8());
    // Closing flushes the text, so KWin reads a complete script.
    script.close();
    const QString scripting = QStringLiteral("/Scripting");
    const QString interface = QStringLiteral("org.kde.kwin.Scripting");
    const QString plugin = QStringLiteral("parlino-test-activate");
    QElapsedTimer since;
    const bool activated = QTest::qWaitFor(
        [&] {
            if (callback.done)
                return true;
            // qWaitFor polls more often than this. The script is reloaded at most every 200 ms,
            // and the first pass goes straight through because the timer isn't started yet.
            if (since.isValid() && since.elapsed() < 200)
                return false;
            since.start();
            // A script goes through the windows once, so each attempt loads it anew, and KWin
            // refuses a plugin name that is still loaded.
            kwinScripting(scripting, interface, QStringLiteral("unloadScript"), {plugin});
            const QDBusReply<int> id =
                kwinScripting(scripting, interface, QStringLiteral("loadScript"), {file, plugin});
            // KWin 5 puts a loaded script at the root, named by its number.
            if (id.isValid() && id.value() >= 0)
                kwinScripting(QStringLiteral("/%1").arg(id.value()),
                              QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
            // The callback arrives only when the event loop runs between polls, so success shows
            // on a later pass.
            return false;
        },
        timeoutMs);
    // Runs after success and timeout alike, so no script stays behind in KWin.
    kwinScripting(scripting, interface, QStringLiteral("unloadScript"), {plugin});
    bus.unregisterObject(path);
    return activated;
}

} // namespace

namespace Compositor {

bool wayland() {
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

bool activate(qint64 pid, int timeoutMs) {
    // swaymsg finds the compositor through this same variable.
    if (qEnvironmentVariableIsSet("SWAYSOCK"))
        return activateOnSway(pid, timeoutMs);
    return activateOnKWin(pid, timeoutMs);
}

} // namespace Compositor

#include "Compositor.moc"
