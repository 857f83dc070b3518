/*
 * Starts each target application as a child process, brings its window to the front and reads back
 * what arrived in it. start() has to succeed before anything else is asked of a target. The Qt
 * target takes commands as lines on its input and answers with JSON lines, which readOutput()
 * merges into one state that the waiting methods poll. The yad form gives its values only when it
 * closes, xterm leaves its bytes in a file, and the fake accessible application prints one JSON
 * line per paste. The destructors end the child through stop().
 */
#include "Targets.h"

#include "Compositor.h"
#include "Desktop.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <csignal>

namespace {

constexpr int startTimeoutMs = 10000;
constexpr int answerTimeoutMs = 5000;

// Asks politely first and kills after two seconds; the last wait collects the killed process
// before its QProcess is destroyed.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000))
        process.kill();
    process.waitForFinished(2000);
}

} // namespace

bool QtTarget::start(bool accessible, Sandbox sandbox) {
    auto environment = QProcessEnvironment::systemEnvironment();
    if (!accessible) {
        environment.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    // The X checks below compare window ids, so outside Wayland the target must not pick another
    // platform plugin.
    if (!Compositor::wayland())
        environment.insert("QT_QPA_PLATFORM", "xcb");
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start so that the first report is handled too. The waits below depend
    // on it, because only readOutput() sets m_window.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &QtTarget::readOutput);
    // With --fork the id QProcess knows is that of unshare, not of the target. --kill-child makes
    // the target die with unshare, so ending the one ends both.
    if (sandbox == Sandbox::pidNamespace)
        m_process.start("unshare",
                        {"--pid", "--fork", "--kill-child", QStringLiteral(PARLINO_QT_TARGET)});
    else
        m_process.start(QStringLiteral(PARLINO_QT_TARGET), {});
    if (!m_process.waitForStarted() ||
        !QTest::qWaitFor([this] { return m_window != 0; }, startTimeoutMs))
        return false;
    if (Compositor::wayland())
        return Compositor::activate(pid(), startTimeoutMs);
    // Inside its namespace the process has another id than the one seen from here.
    if (sandbox == Sandbox::none && Desktop::windowOfProcess(pid()) != m_window)
        return false;
    return Desktop::activate(m_window);
}

QtTarget::~QtTarget() {
    // End of input comes first, then stop() deals with a process that is still running.
    m_process.closeWriteChannel();
    stop(m_process);
}

void QtTarget::command(const QString& line) {
    m_process.write(line.toUtf8() + '\n');
    // Pushes the line out now instead of leaving it for the next turn of the event loop.
    m_process.waitForBytesWritten();
}

bool QtTarget::focus(const QString& name) {
    if (!(Compositor::wayland() ? Compositor::activate(pid()) : Desktop::activate(m_window)))
        return false;
    // Forgetting the old focus makes the wait depend on a new report, even when the same field is
    // asked for twice.
    m_focus.clear();
    command("focus " + name);
    return QTest::qWaitFor([&] { return m_focus == name; }, answerTimeoutMs);
}

bool QtTarget::waitForField(const QString& name, const QString& expected) {
    // A field that was never reported reads as an empty string, so waiting for an empty value can
    // succeed at once.
    return QTest::qWaitFor([&] { return field(name) == expected; }, answerTimeoutMs);
}

QString QtTarget::selection(const QString& which) {
    // The old answer is dropped before asking, so the wait ends only on a fresh one. After a
    // timeout the result is empty, just as for an empty selection.
    m_state.remove(which);
    command(which);
    (void)QTest::qWaitFor([&] { return m_state.contains(which); }, answerTimeoutMs);
    return field(which);
}

QString QtTarget::selectedLine() {
    // The answer arrives under "selected", although the command is "selected line".
    m_state.remove("selected");
    command("selected line");
    (void)QTest::qWaitFor([&] { return m_state.contains("selected"); }, answerTimeoutMs);
    return field("selected");
}

void QtTarget::readOutput() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // Output arrives in arbitrary pieces, so only complete lines are parsed. After {"focus":"a"}
    // with its newline and then {"re, the first report is handled and {"re waits in m_pending for
    // the rest.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject report = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        // Reports are partial: keys they name overwrite the old values, and the others stay as
        // they were.
        for (auto it = report.begin(); it != report.end(); ++it)
            m_state.insert(it.key(), it.value());
        if (report.contains("ready"))
            m_window = report.value("ready").toString().toULong();
        if (report.contains("focus"))
            m_focus = report.value("focus").toString();
    }
}

bool YadForm::start(int focusField, const QString& entryText) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The three trailing arguments are the initial values of the fields in order; the empty ones
    // hold the places of notes and secret.
    m_process.start("yad", {"--form", "--title=Parlino GTK target", "--field=Entry",
                            "--field=Notes:TXT", "--field=Secret:H",
                            "--focus-field=" + QString::number(focusField), entryText, "", ""});
    if (!m_process.waitForStarted())
        return false;
    // m_window stays 0 on this path.
    if (Compositor::wayland())
        return Compositor::activate(pid(), startTimeoutMs);
    m_window = Desktop::windowOfProcess(pid(), startTimeoutMs);
    return m_window && Desktop::activate(m_window);
}

YadForm::~YadForm() {
    stop(m_process);
}

QStringList YadForm::finish() {
    ::kill(pid_t(pid()), SIGUSR1);
    if (!m_process.waitForFinished(answerTimeoutMs))
        return {};
    QString output = QString::fromUtf8(m_process.readAllStandardOutput());
    if (output.endsWith('\n'))
        output.chop(1);
    // Each value is followed by a separator, so the split yields one empty item too many: "a|b||"
    // gives a, b and two empty strings. Dropping just the last keeps an empty password as the
    // third value.
    QStringList values = output.split('|');
    if (!values.isEmpty() && values.back().isEmpty())
        values.removeLast();
    return values;
}

bool Xterm::start() {
    // Without canonical mode and echo, `cat` receives exactly the bytes that were pasted.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The argument after the script becomes $0, so the path needs no quoting inside the script
    // text.
    m_process.start("xterm", {"-e", "sh", "-c", "stty -icanon -echo; exec cat > \"$0\"",
                              m_dir.filePath("received")});
    if (!m_process.waitForStarted())
        return false;
    m_window = Desktop::windowOfProcess(pid(), startTimeoutMs);
    // The shell creates the file only after stty has finished, so its existence also means that
    // the terminal is ready for a paste.
    return m_window && Desktop::activate(m_window) &&
           QTest::qWaitFor([this] { return QFile::exists(m_dir.filePath("received")); },
                           startTimeoutMs);
}

Xterm::~Xterm() {
    stop(m_process);
}

QString Xterm::received() const {
    // The file holds everything since the start, earlier pastes included.
    QFile file(m_dir.filePath("received"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool FakeAccessibleApp::start(const QString& instance, const QString& wmClass, int levels,
                              const QString& role, const QString& attribute, const QString& address,
                              Sandbox sandbox) {
    QStringList arguments{instance, wmClass, QString::number(levels), role};
    // The attribute and address go together or not at all, since the program accepts four or six
    // arguments.
    if (!attribute.isEmpty())
        arguments << attribute << address;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (sandbox == Sandbox::pidNamespace)
        m_process.start("unshare", QStringList{"--pid", "--fork", "--kill-child",
                                               QStringLiteral(PARLINO_FAKE_ACCESSIBLE)} +
                                       arguments);
    else
        m_process.start(QStringLiteral(PARLINO_FAKE_ACCESSIBLE), arguments);
    if (!m_process.waitForStarted() ||
        !QTest::qWaitFor([this] { return m_process.canReadLine(); }, startTimeoutMs))
        return false;
    // The line reads "ready 4194307", for example; the number starts at offset 6. A failed parse
    // gives 0, which the final check rejects.
    const QByteArray ready = m_process.readLine().trimmed();
    if (!ready.startsWith("ready "))
        return false;
    const unsigned long window = ready.mid(6).toULong();
    // Inside its namespace the process has another id than the one seen from here.
    if (sandbox == Sandbox::none && Desktop::windowOfProcess(pid(), startTimeoutMs) != window)
        return false;
    return window && Desktop::activate(window);
}

FakeAccessibleApp::~FakeAccessibleApp() {
    stop(m_process);
}

QJsonObject FakeAccessibleApp::nextPaste(int timeoutMs) {
    // Lines are taken in order of arrival, so a paste left unread by an earlier step is returned
    // first.
    if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, timeoutMs))
        return {};
    return QJsonDocument::fromJson(m_process.readLine()).object();
}
