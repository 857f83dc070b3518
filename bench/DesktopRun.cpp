/*
 * Gets a desktop session ready for timing and condenses the results: it checks the environment,
 * runs helper commands, sets up a returning user, waits on the event loop and prints a median and
 * a worst value. The setup functions report failure through their return value, so a caller can
 * stop before it measures anything.
 */
#include "DesktopRun.h"

#include "Desktop.h"
#include "HistoryStorage.h"
#include "Preferences.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace DesktopRun {

bool waitUntil(const std::function<bool()>& ready, int timeoutMs) {
    // A condition that already holds returns without starting a loop or a timer.
    if (ready())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (ready() || deadline.hasExpired())
            loop.quit();
    });
    check.start(1);
    loop.exec();
    // Asked once more after the loop, so a condition that comes true just at the deadline still
    // counts as met.
    return ready();
}

bool checkSession(const char* program) {
    if (qEnvironmentVariableIsSet("PULSE_SERVER") &&
        qEnvironmentVariableIsSet("PARLINO_TEST_KEYRING_PASSWORD") &&
        qEnvironmentVariableIntValue("PARLINO_DESKTOP_TRAY") == 1)
        return true;
    std::fprintf(stderr,
                 "Run inside the headless desktop:\n  PARLINO_DESKTOP_KEYRING=1 "
                 "PARLINO_DESKTOP_TRAY=1 QT_QPA_PLATFORM=xcb scripts/with-pulse "
                 "scripts/with-desktop %s\n",
                 program);
    return false;
}

bool run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    // Closing the channel gives the command its end of input; one that reads to the end would
    // otherwise keep waiting.
    process.closeWriteChannel();
    // A command still running after 30 seconds counts as failed, as does a crash or a non-zero
    // exit code.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool prepareReturningUser(const QString& dataDirectory) {
    if (!run("secret-tool",
             {"store", "--label=Parlino OpenAI key", "service", "com.kestrune.Parlino", "account",
              "openai-api"},
             "sk-bench"))
        return false;
    Preferences prefs;
    prefs.onboarded = true;
    HistoryStorage(dataDirectory).save(prefs, "settings.json");
    return Desktop::setAccessibilityEnabled(true);
}

Summary summarize(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted values 1, 2, 3, 4 give (2 + 3) / 2 = 2.5; with 1, 3, 5 the middle index is 3 / 2 = 1,
    // which gives 3.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.back()};
}

void print(const char* what, const std::vector<double>& values) {
    const Summary summary = summarize(values);
    std::printf("%-52s median %7.1f ms   worst %7.1f ms   (%zu runs)\n", what, summary.median,
                summary.worst, values.size());
    std::fflush(stdout);
}

} // namespace DesktopRun
