/*
 * Runs the target program as a child process and talks to it in lines: commands go to its input,
 * JSON objects come back on its output. readOutput() turns each object into members, and the
 * waiting functions spin the event loop until a member has the wanted value or the time is up.
 * start() has to come first, as it makes the connection that feeds readOutput().
 */
#include "WaylandTarget.h"

#include <QJsonDocument>
#include <QTest>

namespace {
constexpr int answerTimeoutMs = 5000;
constexpr int startTimeoutMs = 10000;
} // namespace

bool WaylandTarget::start(bool accessible) {
    auto environment = QProcessEnvironment::systemEnvironment();
    // Without the session bus it cannot reach the accessibility bus either.
    if (!accessible) {
        environment.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    environment.insert("QT_QPA_PLATFORM", "wayland");
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &WaylandTarget::readOutput);
    m_process.start(QStringLiteral(PARLINO_QT_TARGET), {});
    // A started process is not enough: the program must also have reported that it is ready.
    return m_process.waitForStarted() &&
           QTest::qWaitFor([this] { return m_ready; }, startTimeoutMs);
}

// Closing its input gives the target the chance to end by itself before it is killed. The second
// wait collects a killed process, so that QProcess is not destroyed while it still runs.
WaylandTarget::~WaylandTarget() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

void WaylandTarget::command(const QString& line) {
    m_process.write(line.toUtf8() + '\n');
    m_process.waitForBytesWritten();
}

bool WaylandTarget::focus(const QString& field) {
    // Forgets the last report, or an old one for the same field would end the wait at once.
    m_focus.clear();
    command("focus " + field);
    return waitForFocus(field);
}

bool WaylandTarget::waitForFocus(const QString& field) {
    return QTest::qWaitFor([&] { return m_focus == field; }, answerTimeoutMs);
}

bool WaylandTarget::maximize() {
    command("maximize");
    return QTest::qWaitFor([this] { return m_maximized; }, answerTimeoutMs);
}

bool WaylandTarget::waitForField(const QString& name, const QString& expected) {
    return QTest::qWaitFor([&] { return field(name) == expected; }, answerTimeoutMs);
}

void WaylandTarget::readOutput() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // Output arrives in arbitrary pieces, so only complete lines are taken. After {"ready":true},
    // a line break and {"fo, the first object is handled and {"fo stays for the next call.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject object = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        if (object.contains("ready"))
            m_ready = true;
        else if (object.contains("maximized"))
            m_maximized = true;
        else if (object.contains("focus"))
            m_focus = object.value("focus").toString();
        else
            m_state = object;
    }
}
