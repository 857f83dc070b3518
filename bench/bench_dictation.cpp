// Parlino's own share of the wait between letting go of the shortcut and the text in the field.
// The real parlino on the headless desktop dictates into a Qt line edit against a fake provider
// on loopback that answers at once, so every millisecond measured is Parlino's (and the
// desktop's):
//   release → transcription request   the recording finished, encoded and uploaded
//   transcript → editing request      the transcript read, corrected and sent for editing
//   edited text → text in the field   the answer read and inserted (an accessibility event
//                                     from the field)
//   PARLINO_DESKTOP_KEYRING=1 PARLINO_DESKTOP_TRAY=1 QT_QPA_PLATFORM=xcb
//     scripts/with-pulse scripts/with-desktop build/bench/bench_dictation [dictations, default 20]
#include "Desktop.h"
#include "DesktopRun.h"
#include "FakeProvider.h"
#include "HistoryStorage.h"
#include "ParlinoApp.h"
#include "Targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atspi/atspi.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int stepTimeoutMs = 15000;
const QByteArray transcript = "hello from the benchmark";
const QString edited = QStringLiteral("Hello from the benchmark!");

QElapsedTimer& benchClock() {
    static QElapsedTimer timer;
    return timer;
}

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

// When the target's field last had text inserted, as its accessibility event says.
struct Inserted {
    qint64 targetPid = 0;
    std::optional<qint64> at;
};

void textInserted(AtspiEvent* event, void* data) {
    auto* inserted = static_cast<Inserted*>(data);
    const qint64 now = benchClock().nsecsElapsed();
    GError* error = nullptr;
    if (event->source &&
        qint64(atspi_accessible_get_process_id(event->source, &error)) == inserted->targetPid)
        inserted->at = now;
    if (error)
        g_error_free(error);
    g_boxed_free(atspi_event_get_type(), event);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!DesktopRun::checkSession(argv[0]))
        return 2;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    QTemporaryDir temp;
    const QString speech = temp.filePath("speech.wav");
    if (!DesktopRun::run("espeak-ng", {"-w", speech, "Hello from the benchmark."}) ||
        !DesktopRun::run("pactl", {"load-module", "module-null-sink", "sink_name=speakers"}) ||
        !DesktopRun::run("pactl", {"set-default-sink", "speakers"}) ||
        !DesktopRun::prepareReturningUser(HistoryStorage::defaultDirectory()) ||
        !QDir().mkpath(temp.filePath("tmp"))) {
        std::fprintf(stderr, "Could not prepare the desktop.\n");
        return 1;
    }

    FakeProvider fake;
    fake.setStandingAnswer(
        FakeAnswer::json(R"({"data":[{"id":"gpt-transcribe"},{"id":"gpt-4.1-mini"}]})"));
    QtTarget target;
    ParlinoApp parlino;
    QProcessEnvironment environment;
    environment.insert("PARLINO_OPENAI_URL", fake.base("v1/"));
    environment.insert("TMPDIR", temp.filePath("tmp"));
    if (!target.start() || !target.focus("line") || !parlino.start(environment) ||
        !fake.waitForRequests(1, stepTimeoutMs) ||
        !QTest::qWaitFor([&] { return parlino.inTray(); }, stepTimeoutMs)) {
        std::fprintf(stderr, "Parlino or the target did not start.\n");
        return 1;
    }
    QTest::qWait(1000);

    benchClock().start();
    Inserted inserted{target.pid(), std::nullopt};
    atspi_init();
    atspi_event_listener_register_from_callback(textInserted, &inserted, nullptr,
                                                "object:text-changed:insert", nullptr);
    // Each provider request, when its answer has been written.
    QList<std::pair<QByteArray, qint64>> answered;
    QObject::connect(&fake, &FakeProvider::requestReceived, [&] {
        answered.append({fake.requests().last().target, benchClock().nsecsElapsed()});
    });

    std::vector<double> toUpload, toEdit, toText, total;
    for (int run = 0; run < runs; ++run) {
        target.command("set line ");
        if (!target.waitForField("line", ""))
            return 1;
        answered.clear();
        inserted.at.reset();
        fake.enqueue(FakeAnswer::json(R"({"text":")" + transcript + R"("})"));
        fake.enqueue(
            FakeAnswer::json(R"({"status":"completed","output":[{"type":"message","content":[)"
                             R"({"type":"output_text","text":")" +
                             edited.toUtf8() + R"("}]}]})"));

        Desktop::fakeKey("Alt_L", true);
        Desktop::fakeKey("space", true);
        if (!QTest::qWaitFor([&] { return parlino.overlayText() == "Recording"; }, stepTimeoutMs) ||
            !DesktopRun::run("paplay", {"--device=vsink", speech})) {
            std::fprintf(stderr, "Dictation %d did not start recording.\n", run + 1);
            return 1;
        }
        QTest::qWait(200);
        const qint64 released = benchClock().nsecsElapsed();
        Desktop::fakeKey("space", false);
        Desktop::fakeKey("Alt_L", false);

        const bool done = DesktopRun::waitUntil(
            [&] { return answered.size() >= 2 && inserted.at && target.field("line") == edited; },
            stepTimeoutMs);
        if (!done || !answered[0].first.endsWith("audio/transcriptions")) {
            std::fprintf(stderr, "Dictation %d did not end in the field (it holds \"%s\").\n",
                         run + 1, qPrintable(target.field("line")));
            return 1;
        }
        toUpload.push_back(ms(answered[0].second - released));
        toEdit.push_back(ms(answered[1].second - answered[0].second));
        toText.push_back(ms(*inserted.at - answered[1].second));
        total.push_back(toUpload.back() + toEdit.back() + toText.back());
        QTest::qWait(300);
    }

    std::printf("Parlino's overhead per dictation, the provider answering at once:\n");
    DesktopRun::print("release → transcription request", toUpload);
    DesktopRun::print("transcript answered → editing request", toEdit);
    DesktopRun::print("edited text answered → text in the field", toText);
    DesktopRun::print("total", total);
    parlino.terminate();
    return 0;
}
