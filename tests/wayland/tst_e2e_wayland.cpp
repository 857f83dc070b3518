// Dictation in a Wayland session with the real parlino, as a native Wayland client, against the
// fake provider, the virtual microphone and the keyring (scripts/with-wayland-desktop). The user
// holds Ctrl+Alt+D, chosen in Parlino, speaks and lets go; the text must land in a Qt and a GTK
// field over the accessibility bus, and be pasted into a window without it. On KWin the
// shortcut goes through the portal's GlobalShortcuts; on sway the compositor's own bindings
// (the lines the shortcuts page gives) run `parlino --start` and `parlino --stop`.
#include "ParlinoApp.h"

#include "Desktop.h"
#include "FakeProvider.h"
#include "HistoryStorage.h"
#include "Preferences.h"
#include "Targets.h"

#include "AppIdentity.h"
#include "platform/common/KeySymbols.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray apiKey = "sk-e2e-wayland";
const QString sentence = QStringLiteral("Hello from the virtual microphone.");
const QString transcript = QStringLiteral("hello from the virtual microphone");
// Ctrl+Alt+D in the stored codes, and the keys that type it.
constexpr quint32 keyCode = 2;
constexpr quint32 modifiers = 0x1800;
const char* const held[] = {"Control_L", "Alt_L", "d"};

// Waits long enough for a slow machine, never for a timing figure.
constexpr int startTimeoutMs = 20000;
constexpr int stepTimeoutMs = 15000;

int run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(stepTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

bool sway() {
    return qEnvironmentVariableIsSet("SWAYSOCK");
}

// The tests' keyboard (parlino_wayland_keys): one command a line, each answered once the
// compositor has taken it.
class Keyboard {
public:
    bool start() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PARLINO_WAYLAND_KEYS), {});
        return m_process.waitForStarted() && answer() == "ready";
    }
    ~Keyboard() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
    bool send(const QString& verb, const char* keysym) {
        m_process.write(verb.toUtf8() + ' ' + keysym + '\n');
        return answer() == "ok";
    }

private:
    QByteArray answer() {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(stepTimeoutMs))
                return {};
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
};

} // namespace

class WaylandEndToEndTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    QTemporaryDir m_temp;
    QString m_speech;
    Keyboard m_keyboard;
    ParlinoApp m_app;
    QStringList m_phases; // as the PhaseChanged signal told them

    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert("PARLINO_OPENAI_URL", m_fake.base("v1/"));
        environment.insert("TMPDIR", m_temp.filePath("tmp"));
        return environment;
    }
    void answerDictation(const QString& result) {
        m_fake.enqueue(FakeAnswer::json(R"({"text":")" + transcript.toUtf8() + R"("})"));
        m_fake.enqueue(
            FakeAnswer::json(R"({"status":"completed","output":[{"type":"message","content":[)"
                             R"({"type":"output_text","text":")" +
                             result.toUtf8() + R"("}]}]})"));
    }
    // Holds the shortcut, speaks and lets go, as a user does.
    bool dictate() {
        m_phases.clear();
        for (const char* key : held)
            if (!m_keyboard.send("press", key))
                return false;
        if (!QTest::qWaitFor([this] { return m_phases == QStringList{"recording"}; },
                             stepTimeoutMs))
            return false;
        if (run("paplay", {"--device=vsink", m_speech}) != 0)
            return false;
        QTest::qWait(300); // the microphone's own latency
        for (auto key = std::rbegin(held); key != std::rend(held); ++key)
            if (!m_keyboard.send("release", *key))
                return false;
        return QTest::qWaitFor([this] { return m_phases.endsWith("idle"); }, stepTimeoutMs);
    }

private slots:
    void phaseChanged(const QString& phase) { m_phases << phase; }

    void initTestCase() {
        QVERIFY(m_temp.isValid());
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER") &&
                     qEnvironmentVariableIsSet("PARLINO_TEST_KEYRING_PASSWORD") &&
                     qEnvironmentVariableIsSet("WAYLAND_DISPLAY"),
                 "run under scripts/with-pulse and scripts/with-wayland-desktop with the keyring");
        // First: on sway the seat has a keyboard, and windows keep the focus, only with it.
        QVERIFY(m_keyboard.start());
        m_speech = m_temp.filePath("speech.wav");
        QCOMPARE(run("espeak-ng", {"-w", m_speech, sentence}), 0);
        // Parlino's own sounds go elsewhere than into the microphone.
        QCOMPARE(run("pactl", {"load-module", "module-null-sink", "sink_name=speakers"}), 0);
        QCOMPARE(run("pactl", {"set-default-sink", "speakers"}), 0);
        QVERIFY(QDir().mkpath(m_temp.filePath("tmp")));
        QCOMPARE(run("secret-tool",
                     {"store", "--label=Parlino OpenAI key", "service", "com.kestrune.Parlino",
                      "account", "openai-api"},
                     apiKey),
                 0);

        Preferences prefs;
        prefs.onboarded = true;
        prefs.keyCode = keyCode;
        prefs.modifiers = modifiers;
        prefs.shortcutName = QStringLiteral("Ctrl+Alt+D");
        HistoryStorage(HistoryStorage::defaultDirectory()).save(prefs, "settings.json");
        m_fake.setStandingAnswer(
            FakeAnswer::json(R"({"data":[{"id":"gpt-transcribe"},{"id":"gpt-4.1-mini"}]})"));
        QVERIFY(Desktop::setAccessibilityEnabled(true));
        QVERIFY(QDBusConnection::sessionBus().connect(
            AppIdentity::identifier(), AppIdentity::objectPath(), AppIdentity::dictationInterface(),
            "PhaseChanged", this, SLOT(phaseChanged(QString))));

        QVERIFY(m_app.start(environment()));
        // Running, with the stored key verified.
        QVERIFY(QTest::qWaitFor(
            [this] {
                return QDBusConnection::sessionBus()
                           .interface()
                           ->isServiceRegistered(AppIdentity::identifier())
                           .value() &&
                       !m_fake.requests().isEmpty();
            },
            startTimeoutMs));
        // Without a tray (KWin alone) its window opens at start: the targets come after it, so
        // that it takes the focus from none of them.
        if (qEnvironmentVariable("PARLINO_DESKTOP_TRAY") != "1")
            QVERIFY(QTest::qWaitFor(
                [this] { return m_app.window("Parlino") == ParlinoApp::WindowState::showing; },
                startTimeoutMs));
        if (sway()) {
            // The lines the shortcuts page gives, with this build's parlino.
            const QString keys = KeySymbols::swayKeys(keyCode, modifiers).value_or(QString());
            QCOMPARE(keys, "Ctrl+Mod1+d");
            const QString parlino = QStringLiteral(PARLINO_BINARY);
            QCOMPARE(
                run("swaymsg",
                    {QStringLiteral("bindsym --no-repeat %1 exec %2 --start").arg(keys, parlino)}),
                0);
            QCOMPARE(
                run("swaymsg",
                    {QStringLiteral("bindsym --release %1 exec %2 --stop").arg(keys, parlino)}),
                0);
        }
    }

    void init() { m_fake.clear(); }

    void intoQtField() {
        QtTarget target;
        QVERIFY(target.start());
        QVERIFY(target.focus("line"));
        const QString edited = QStringLiteral("Hello from a Wayland session!");
        answerDictation(edited);
        QVERIFY2(dictate(), qPrintable("phases: " + m_phases.join(' ')));
        QCOMPARE(m_phases, (QStringList{"recording", "transcribing", "editing", "idle"}));
        QVERIFY2(target.waitForField("line", edited),
                 qPrintable("the field holds: " + target.field("line")));
        QCOMPARE(m_fake.requests().size(), 2);
        QCOMPARE(m_fake.requests()[0].target, "/v1/audio/transcriptions");
    }

    void intoGtkField() {
        YadForm form;
        QVERIFY(form.start(1));
        const QString edited = QStringLiteral("Hello into GTK!");
        answerDictation(edited);
        QVERIFY2(dictate(), qPrintable("phases: " + m_phases.join(' ')));
        QCOMPARE(m_phases, (QStringList{"recording", "transcribing", "editing", "idle"}));
        QCOMPARE(form.finish().value(0), edited);
    }

    // A window without accessibility: the compositor names it (sway's tree, or the script
    // Parlino loads into KWin), and it gets the paste keys.
    void pastedWithoutAccessibility() {
        QtTarget target;
        QVERIFY(target.start(false));
        QVERIFY(target.focus("line"));
        const QString edited = QStringLiteral("Pasted in a Wayland session.");
        answerDictation(edited);
        QVERIFY2(dictate(), qPrintable("phases: " + m_phases.join(' ')));
        QVERIFY2(target.waitForField("line", edited),
                 qPrintable("the field holds: " + target.field("line")));
    }

    // Starting it again hands over to the running instance and ends.
    void singleInstance() {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(environment());
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(PARLINO_BINARY), {});
        QVERIFY(second.waitForFinished(stepTimeoutMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(m_app.running());
    }

    // swaybar's tray lists Parlino's StatusNotifierItem (KWin alone has no tray host).
    void trayItem() {
        if (!sway())
            QSKIP("no tray host beside KWin alone");
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"));
        const auto ours = [&] {
            for (const QString& item :
                 watcher.property("RegisteredStatusNotifierItems").toStringList()) {
                const auto pid = QDBusConnection::sessionBus().interface()->servicePid(
                    item.section(QLatin1Char('/'), 0, 0));
                if (pid.isValid() && qint64(pid.value()) == m_app.pid())
                    return true;
            }
            return false;
        };
        QVERIFY2(
            QTest::qWaitFor(ours, stepTimeoutMs),
            qPrintable(watcher.property("RegisteredStatusNotifierItems").toStringList().join(' ')));
    }
};

QTEST_MAIN(WaylandEndToEndTest)
#include "tst_e2e_wayland.moc"
