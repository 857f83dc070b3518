// A dictation driven only by commands a desktop can bind: `parlino --start` / `--stop` and the
// D-Bus call Toggle(), against the real binary on the headless desktop with a keyring, the
// virtual microphone and the fake provider. No shortcut is pressed.
#include "ParlinoApp.h"

#include "Desktop.h"
#include "Entry.h"
#include "FakeProvider.h"
#include "HistoryStorage.h"
#include "Preferences.h"
#include "Targets.h"

#include "AppIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QByteArray apiKey = "sk-e2e-control";
const QString sentence = QStringLiteral("Hello from the virtual microphone.");
const QString transcript = QStringLiteral("hello from the virtual microphone");
const QString field = QStringLiteral("line");
const QString noKey =
    QStringLiteral("Verify the key and choose an available model in AI providers.");

// Waits long enough for a slow machine, never for a timing figure.
constexpr int startTimeoutMs = 20000;
constexpr int stepTimeoutMs = 15000;

// How a command ended.
struct Outcome {
    int status = -1; // -1: it did not end normally
    QString out;
    QString err;
};

// Runs a command to its end. `serve` lets the event loop run meanwhile, so that the fake
// provider answers; without it nothing this process serves answers until the command ends.
Outcome run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
            const QProcessEnvironment& extra = {}, bool serve = false) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    const bool ended =
        serve ? QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                startTimeoutMs + stepTimeoutMs)
              : process.waitForFinished(stepTimeoutMs);
    if (!ended || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

QDBusConnectionInterface& bus() {
    return *QDBusConnection::sessionBus().interface();
}

bool running() {
    return bus().isServiceRegistered(AppIdentity::identifier()).value();
}

} // namespace

class ControlEndToEndTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    QTemporaryDir m_temp;
    QString m_speech;
    QString m_dataDirectory;
    QtTarget m_target;
    ParlinoApp m_app;
    QStringList m_phases; // as the PhaseChanged signal told them

    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert("PARLINO_OPENAI_URL", m_fake.base("v1/"));
        environment.insert("TMPDIR", m_temp.filePath("tmp"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        return environment;
    }
    Outcome parlino(const QString& verb, bool serve = false) {
        return run(PARLINO_BINARY, {verb}, {}, environment(), serve);
    }
    QList<Entry> history() const {
        return HistoryStorage(m_dataDirectory)
            .read<QList<Entry>>("history.json")
            .value_or(QList<Entry>());
    }
    QStringList audioFiles() const {
        return QDir(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                        .filePath(QStringLiteral("com.kestrune.Parlino.audio")))
            .entryList({"*.m4a"}, QDir::Files);
    }
    void answerDictation(const QString& result) {
        m_fake.enqueue(FakeAnswer::json(R"({"text":")" + transcript.toUtf8() + R"("})"));
        m_fake.enqueue(
            FakeAnswer::json(R"({"status":"completed","output":[{"type":"message","content":[)"
                             R"({"type":"output_text","text":")" +
                             result.toUtf8() + R"("}]}]})"));
    }
    bool speak() { return run("paplay", {"--device=vsink", m_speech}).status == 0; }
    // A round trip to the running instance: the bus keeps its messages in order, so every
    // signal it sent before answering has arrived, and is delivered here before this returns.
    bool settleSignals() {
        QDBusPendingCall ping =
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                AppIdentity::identifier(), AppIdentity::objectPath(),
                QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        if (!QTest::qWaitFor([&] { return ping.isFinished(); }, stepTimeoutMs))
            return false;
        QCoreApplication::processEvents();
        return ping.reply().type() == QDBusMessage::ReplyMessage;
    }
    // Ends the instance a command started, as logout does, and waits until its name is gone.
    bool endLaunched() {
        const auto pid = bus().servicePid(AppIdentity::identifier());
        if (!pid.isValid() || ::kill(pid.value(), SIGTERM) != 0)
            return false;
        return QTest::qWaitFor([] { return !running(); }, stepTimeoutMs);
    }

private slots:
    void phaseChanged(const QString& phase) { m_phases << phase; }

    void initTestCase() {
        QVERIFY(m_temp.isValid());
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER") &&
                     qEnvironmentVariableIsSet("PARLINO_TEST_KEYRING_PASSWORD"),
                 "run under scripts/with-pulse and scripts/with-desktop with the keyring");
        m_speech = m_temp.filePath("speech.wav");
        QCOMPARE(run("espeak-ng", {"-w", m_speech, sentence}).status, 0);
        QCOMPARE(run("pactl", {"load-module", "module-null-sink", "sink_name=speakers"}).status, 0);
        QCOMPARE(run("pactl", {"set-default-sink", "speakers"}).status, 0);
        QVERIFY(QDir().mkpath(m_temp.filePath("tmp")));

        m_dataDirectory = HistoryStorage::defaultDirectory();
        Preferences prefs;
        prefs.onboarded = true;
        HistoryStorage(m_dataDirectory).save(prefs, "settings.json");
        m_fake.setStandingAnswer(
            FakeAnswer::json(R"({"data":[{"id":"gpt-transcribe"},{"id":"gpt-4.1-mini"}]})"));

        // Text goes into other applications over the accessibility bus.
        QVERIFY(Desktop::setAccessibilityEnabled(true));
        QVERIFY(m_target.start());
        QVERIFY(m_target.focus(field));
        QVERIFY(QDBusConnection::sessionBus().connect(
            AppIdentity::identifier(), AppIdentity::objectPath(), AppIdentity::dictationInterface(),
            "PhaseChanged", this, SLOT(phaseChanged(QString))));
    }

    void init() { m_fake.clear(); }

    // What the command line accepts, with no instance running: help and version need neither
    // a display nor the bus; a wrong call says what is wrong and starts nothing.
    void usage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // the start of what it prints
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Parlino "
                                 << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: "
                              << "";
        QTest::newRow("two verbs")
            << QStringList{"--start", "--stop"} << 2 << ""
            << "Give one of --toggle, --start, --stop, --cancel or --status.";
        QTest::newRow("unknown option") << QStringList{"--record"} << 2 << ""
                                        << "Unknown option 'record'.";
    }
    void usage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Outcome outcome = run(PARLINO_BINARY, arguments, {}, environment());
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out.left(out.size()), out);
        QCOMPARE(outcome.err, err);
        QVERIFY(!running());
    }

    // Without a verified key a start is refused with the reason, on the command line and on
    // screen; the verbs that need a running dictation say there is none; nothing changes.
    void refusals() {
        QVERIFY(m_app.start(environment()));
        QVERIFY(QTest::qWaitFor(running, startTimeoutMs));
        QCOMPARE(parlino("--status").out, "idle");

        const Outcome start = parlino("--start");
        QCOMPARE(start.status, 1);
        QCOMPARE(start.err, noKey);
        QVERIFY2(QTest::qWaitFor([this] { return m_app.overlayText() == noKey; }, stepTimeoutMs),
                 qPrintable("the overlay says: " + m_app.overlayText()));

        const struct {
            const char* verb;
            const char* message;
        } idle[] = {{"--stop", "No dictation is recording."},
                    {"--cancel", "There is no dictation to cancel."},
                    {"--toggle", "Verify the key and choose an available model in AI providers."}};
        for (const auto& [verb, message] : idle) {
            const Outcome outcome = parlino(verb);
            QCOMPARE(outcome.status, 1);
            QCOMPARE(outcome.err, message);
        }
        QCOMPARE(parlino("--status").out, "idle");
        QCOMPARE(m_fake.requests().size(), 0);
        QCOMPARE(history(), QList<Entry>());
        QCOMPARE(audioFiles(), QStringList());
        QVERIFY(settleSignals());
        QCOMPARE(m_phases, QStringList());
        QVERIFY(m_app.terminate());
    }

    // With no instance, the verbs that only act on a running dictation start none.
    void nothingRunning() {
        QVERIFY(!running());
        for (const char* verb : {"--stop", "--cancel", "--status"}) {
            const Outcome outcome = parlino(verb);
            QCOMPARE(outcome.status, 1);
            QCOMPARE(outcome.err, "Parlino is not running.");
        }
        QVERIFY(!running());
    }

    // Hold-to-talk from a compositor: press runs `parlino --start`, release `parlino --stop`.
    // The first --start also starts Parlino, which verifies the stored key before recording.
    void startAndStop() {
        QCOMPARE(run("secret-tool",
                     {"store", "--label=Parlino OpenAI key", "service", "com.kestrune.Parlino",
                      "account", "openai-api"},
                     apiKey)
                     .status,
                 0);
        const Outcome start = parlino("--start", true);
        QVERIFY2(start.status == 0, qPrintable(start.err));
        QVERIFY(running());
        QCOMPARE(m_fake.requests().size(), 1);
        QCOMPARE(m_fake.requests()[0].target, "/v1/models");
        QCOMPARE(parlino("--status").out, "recording");

        const QString edited = QStringLiteral("Hello from the command line!");
        answerDictation(edited);
        QVERIFY(speak());
        QTest::qWait(300); // the microphone's own latency
        const Outcome stop = parlino("--stop");
        QVERIFY2(stop.status == 0, qPrintable(stop.err));
        // Nothing answers the upload before this process serves again.
        QCOMPARE(parlino("--status").out, "transcribing");

        QVERIFY2(QTest::qWaitFor([&] { return m_target.field(field) == edited; }, stepTimeoutMs),
                 qPrintable(QStringLiteral("the field holds \"%1\"; %2 requests; history: %3")
                                .arg(m_target.field(field))
                                .arg(m_fake.requests().size())
                                .arg(history().value(0).output)));
        QCOMPARE(parlino("--status").out, "idle");
        QCOMPARE(m_fake.requests().size(), 3);
        QCOMPARE(m_fake.requests()[1].target, "/v1/audio/transcriptions");
        QCOMPARE(history().value(0).output, edited);
        // The signals come in as this process serves the bus again.
        QVERIFY(QTest::qWaitFor([this] { return m_phases.size() == 4; }, stepTimeoutMs));
        QCOMPARE(m_phases, (QStringList{"recording", "transcribing", "editing", "idle"}));
    }

    // The same through the bus, as a desktop's own binding would call it.
    void toggleOverTheBus() {
        m_target.command("set line ");
        m_phases.clear();
        const QString edited = QStringLiteral("Hello over the bus!");
        answerDictation(edited);
        const auto toggle = [] {
            QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(AppIdentity::identifier(), AppIdentity::objectPath(),
                                               AppIdentity::dictationInterface(), "Toggle"));
            return QTest::qWaitFor([&] { return pending.isFinished(); }, stepTimeoutMs) &&
                   pending.reply().type() == QDBusMessage::ReplyMessage;
        };
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([this] { return m_phases == QStringList{"recording"}; },
                                stepTimeoutMs));
        QVERIFY(speak());
        QTest::qWait(300);
        QVERIFY(toggle());
        QVERIFY2(QTest::qWaitFor([&] { return m_target.field(field) == edited; }, stepTimeoutMs),
                 qPrintable(QStringLiteral("the field holds \"%1\"; %2 requests; history: %3")
                                .arg(m_target.field(field))
                                .arg(m_fake.requests().size())
                                .arg(history().value(0).output)));
        QVERIFY(QTest::qWaitFor([this] { return m_phases.size() == 4; }, stepTimeoutMs));
        QCOMPARE(m_phases, (QStringList{"recording", "transcribing", "editing", "idle"}));
        // The history is written right after the phase turns idle, whose signal may come first.
        QVERIFY2(QTest::qWaitFor([this] { return history().size() == 2; }, stepTimeoutMs),
                 qPrintable(QStringLiteral("%1 history entries").arg(history().size())));
        QCOMPARE(audioFiles(), QStringList());
    }

    void cleanupTestCase() {
        if (running())
            QVERIFY(endLaunched());
    }
};

QTEST_MAIN(ControlEndToEndTest)
#include "tst_e2e_control.moc"
