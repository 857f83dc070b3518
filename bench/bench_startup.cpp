// How fast Parlino starts and how little it holds while it waits: exec → first window for a
// new user (the setup guide comes with it), exec → tray item for a returning user, each the
// median of several starts; then, for the returning user, the resident and private memory after
// 5 s and the CPU time and wake-ups (context switches of all its threads) over 10 idle seconds.
//   PARLINO_DESKTOP_KEYRING=1 PARLINO_DESKTOP_TRAY=1 QT_QPA_PLATFORM=xcb
//     scripts/with-pulse scripts/with-desktop build/bench/bench_startup [starts, default 7]
#include "Desktop.h"
#include "DesktopRun.h"
#include "FakeProvider.h"
#include "HistoryStorage.h"
#include "ParlinoApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int startTimeoutMs = 20000;

// A fresh home for each start: the settings say whether the user is new.
QProcessEnvironment homeFor(const QString& home, const FakeProvider& fake) {
    QProcessEnvironment environment;
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CACHE_HOME", home + "/cache");
    environment.insert("PARLINO_OPENAI_URL", fake.base("v1/"));
    return environment;
}

// Milliseconds from exec until `ready` holds, polled every millisecond; negative on time-out.
double timeUntil(ParlinoApp& parlino, const QProcessEnvironment& environment,
                 const std::function<bool()>& ready) {
    QElapsedTimer timer;
    timer.start();
    if (!parlino.start(environment))
        return -1;
    while (!ready()) {
        if (timer.elapsed() > startTimeoutMs)
            return -1;
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Any top-level window of the process that the window manager maps.
bool hasWindow(qint64 pid) {
    return Desktop::windowOfProcess(pid, 0) != 0;
}

// "Rss" and the private part from smaps_rollup, in kB.
std::pair<long, long> memoryOf(qint64 pid) {
    QFile file(QString("/proc/%1/smaps_rollup").arg(pid));
    long rss = 0, privateKb = 0;
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        if (words[0] == "Rss:")
            rss = words[1].toLong();
        else if (words[0] == "Private_Clean:" || words[0] == "Private_Dirty:")
            privateKb += words[1].toLong();
    }
    return {rss, privateKb};
}

// User and system CPU time in clock ticks, and context switches summed over every thread.
std::pair<long, long> activityOf(qint64 pid) {
    long ticks = 0, switches = 0;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            ticks = fields[11].toLong() + fields[12].toLong();
    }
    for (const QString& task :
         QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QString("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                switches += line.simplified().split(' ').value(1).toLong();
    }
    return {ticks, switches};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!DesktopRun::checkSession(argv[0]))
        return 2;
    const int starts = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    FakeProvider fake;
    fake.setStandingAnswer(
        FakeAnswer::json(R"({"data":[{"id":"gpt-transcribe"},{"id":"gpt-4.1-mini"}]})"));
    QTemporaryDir homes;

    std::vector<double> firstWindow, trayItem;
    for (int run = 0; run < starts; ++run) {
        const QString home = homes.filePath(QString("new-%1").arg(run));
        ParlinoApp parlino;
        const double shown =
            timeUntil(parlino, homeFor(home, fake), [&] { return hasWindow(parlino.pid()); });
        if (shown < 0) {
            std::fprintf(stderr, "A first start showed no window.\n");
            return 1;
        }
        firstWindow.push_back(shown);
        parlino.terminate();
    }

    const QString returning = homes.filePath("returning");
    if (!DesktopRun::prepareReturningUser(returning + "/data/" +
                                          QDir(HistoryStorage::defaultDirectory()).dirName())) {
        std::fprintf(stderr, "Could not prepare a returning user.\n");
        return 1;
    }
    std::pair<long, long> memory, before, after;
    for (int run = 0; run < starts; ++run) {
        ParlinoApp parlino;
        const double inTray =
            timeUntil(parlino, homeFor(returning, fake), [&] { return parlino.inTray(); });
        if (inTray < 0) {
            std::fprintf(stderr, "A returning user's start put no item in the tray.\n");
            return 1;
        }
        trayItem.push_back(inTray);
        if (run == starts - 1) {
            QTest::qWait(5000);
            memory = memoryOf(parlino.pid());
            before = activityOf(parlino.pid());
            QTest::qWait(10000);
            after = activityOf(parlino.pid());
        }
        parlino.terminate();
    }

    DesktopRun::print("exec → first window (new user)", firstWindow);
    DesktopRun::print("exec → tray item (returning user)", trayItem);
    const double cpu = double(after.first - before.first) / double(sysconf(_SC_CLK_TCK)) / 10.0;
    std::printf("idle after 5 s: %.1f MB resident, %.1f MB private\n", memory.first / 1024.0,
                memory.second / 1024.0);
    std::printf("over 10 idle seconds: %.2f %% CPU, %ld wake-ups (context switches)\n", cpu * 100.0,
                after.second - before.second);
    return 0;
}
