// The product as a user meets it: the real parlino binary on a headless desktop with a tray, a
// keyring and a virtual microphone, dictating into a Qt application's text field. The provider
// is a fake service on loopback; everything else is real: the shortcut goes through the X
// server, the speech through PulseAudio, the text through the accessibility bus.
#include "ParlinoApp.h"

#include "Desktop.h"
#include "Entry.h"
#include "FakeProvider.h"
#include "HistoryStorage.h"
#include "Instructions.h"
#include "MediaProbe.h"
#include "Preferences.h"
#include "Targets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/x11/XSupport.h" // after Qt: Xlib's macros clash with it
#include <X11/keysym.h>

namespace {

const QByteArray apiKey = "sk-e2e-test";
const QString sentence = QStringLiteral("Hello from the virtual microphone.");
const QString transcript = QStringLiteral("hello from the virtual microphone");
const QString edited = QStringLiteral("Hello from the virtual microphone!");
const QString field = QStringLiteral("line");

// Waits long enough for a slow machine, never for a timing figure.
constexpr int startTimeoutMs = 20000;
constexpr int stepTimeoutMs = 15000;
// The overlay keeps a message up for 4 s.
constexpr int noticeTimeoutMs = 10000;

// Runs a command to its end; returns what went wrong, empty when it succeeded.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return "not started";
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(stepTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program.toUtf8() + " failed";
    return {};
}

bool xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments).isEmpty();
}

// Whether another client holds Alt+Space: grabbing it is then refused.
bool altSpaceTaken() {
    const DisplayPtr display = openDisplay();
    const Window root = DefaultRootWindow(display.get());
    const int space = XKeysymToKeycode(display.get(), XK_space);
    XErrorTrap trap(display.get());
    XGrabKey(display.get(), space, Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    if (trap.failed())
        return true;
    XUngrabKey(display.get(), space, Mod1Mask, root);
    return false;
}

// The window manager's key bindings, as a desktop that keeps Alt+Space for its window menu has
// them, or none; applied at once.
bool bindAltSpaceInWindowManager(bool bound) {
    QFile rc(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/openbox/rc.xml"));
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray keyboard = bound ? R"(<keybind key="A-space"><action name="ShowMenu">)"
                                        R"(<menu>client-menu</menu></action></keybind>)"
                                      : QByteArray();
    rc.write(R"(<?xml version="1.0" encoding="UTF-8"?>)"
             R"(<openbox_config xmlns="http://openbox.org/3.4/rc">)"
             R"(<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>)"
             "<keyboard>" +
             keyboard + "</keyboard><mouse></mouse></openbox_config>\n");
    rc.close();
    return run(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}).isEmpty() &&
           QTest::qWaitFor([bound] { return altSpaceTaken() == bound; }, stepTimeoutMs);
}

// The content of one part of a multipart/form-data body; empty when the part is absent.
QByteArray formPart(const RecordedRequest& request, const QByteArray& name) {
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return {};
    const QByteArray delimiter = "\r\n--" + type.mid(at + 9);
    // A leading CRLF makes the first delimiter look like all the others.
    const QByteArray body = "\r\n" + request.body;
    const QByteArray disposition = "name=\"" + name + '"';
    for (qsizetype start = body.indexOf(delimiter); start >= 0;) {
        const qsizetype headers = start + delimiter.size() + 2;
        const qsizetype content = body.indexOf("\r\n\r\n", headers);
        const qsizetype end = body.indexOf(delimiter, headers);
        if (content < 0 || end < 0)
            return {};
        if (body.mid(headers, content - headers).contains(disposition))
            return body.mid(content + 4, end - content - 4);
        start = end;
    }
    return {};
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    QTemporaryDir m_temp;
    QString m_speech;
    double m_speechLength = 0;
    QString m_dataDirectory;
    QtTarget m_target;
    // A GTK form whose entry has the focus when Parlino starts.
    YadForm m_form;
    ParlinoApp m_app;

    // The application keeps its audio in the private runtime folder of the session.
    QString audioDirectory() const {
        return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
            .filePath(QStringLiteral("com.kestrune.Parlino.audio"));
    }
    QStringList audioFiles() const {
        return QDir(audioDirectory()).entryList({"*.m4a"}, QDir::Files);
    }
    QList<Entry> history() const {
        return HistoryStorage(m_dataDirectory)
            .read<QList<Entry>>("history.json")
            .value_or(QList<Entry>());
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert("PARLINO_OPENAI_URL", m_fake.base("v1/"));
        environment.insert("TMPDIR", m_temp.filePath("tmp"));
        return environment;
    }
    bool targetActive() const { return Desktop::activeWindow() == m_target.window(); }

    // The provider's answers to one dictation: the transcript, then the edited text.
    void answerDictation(const QString& result) {
        m_fake.enqueue(FakeAnswer::json(R"({"text":"  )" + transcript.toUtf8() + R"(\n"})"));
        m_fake.enqueue(
            FakeAnswer::json(R"({"status":"completed","output":[{"type":"message","content":[)"
                             R"({"type":"output_text","text":")" +
                             result.toUtf8() + R"("}]}]})"));
    }

    // Holds the shortcut (Alt+Space, hold mode) until the overlay shows the recording.
    bool pressShortcut() {
        if (!xdotool({"keydown", "alt+space"}))
            return false;
        return QTest::qWaitFor([this] { return m_app.overlayText() == "Recording"; },
                               stepTimeoutMs);
    }
    // Either key may be let go first.
    bool releaseShortcut(bool modifierFirst = false) {
        return modifierFirst ? xdotool({"keyup", "alt", "space"})
                             : xdotool({"keyup", "space", "alt"});
    }
    // Plays the sentence into the virtual microphone; returns once it has been played.
    bool speak() { return run("paplay", {"--device=vsink", m_speech}).isEmpty(); }

private slots:
    void initTestCase() {
        QVERIFY(m_temp.isValid());
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER") &&
                     qEnvironmentVariableIsSet("PARLINO_TEST_KEYRING_PASSWORD"),
                 "run under scripts/with-pulse and scripts/with-desktop with the keyring");

        // The sentence the user speaks.
        m_speech = m_temp.filePath("speech.wav");
        QCOMPARE(run("espeak-ng", {"-w", m_speech, sentence}), QByteArray());
        m_speechLength = MediaProbe::of(m_speech).duration;
        QVERIFY(m_speechLength > 1);
        // The application's chimes go to speakers of their own, so that the microphone hears
        // only the sentence.
        QCOMPARE(run("pactl", {"load-module", "module-null-sink", "sink_name=speakers"}),
                 QByteArray());
        QCOMPARE(run("pactl", {"set-default-sink", "speakers"}), QByteArray());

        // What a user has after the setup guide: a key in the keyring, settings that say so,
        // and the desktop's accessibility switched on.
        QCOMPARE(run("secret-tool",
                     {"store", "--label=Parlino OpenAI key", "service", "com.kestrune.Parlino",
                      "account", "openai-api"},
                     apiKey),
                 QByteArray());
        m_dataDirectory = HistoryStorage::defaultDirectory();
        Preferences prefs;
        prefs.onboarded = true;
        HistoryStorage(m_dataDirectory).save(prefs, "settings.json");
        QVERIFY(Desktop::setAccessibilityEnabled(true));

        // Every request that is not scripted lists the models the key may use.
        m_fake.setStandingAnswer(
            FakeAnswer::json(R"({"data":[{"id":"gpt-transcribe"},{"id":"gpt-4.1-mini"}]})"));

        QVERIFY(m_target.start());
        QVERIFY(m_target.focus(field));
        QVERIFY(m_form.start(1));

        QVERIFY(QDir().mkpath(m_temp.filePath("tmp")));
        QVERIFY(m_app.start(environment()));
        // Verifying the stored key is the last step of its start-up.
        QVERIFY(m_fake.waitForRequests(1, startTimeoutMs));
        QCOMPARE(m_fake.requests().first().target, "/v1/models");
        QCOMPARE(m_fake.requests().first().header("Authorization"), "Bearer " + apiKey);
        // It lives in the tray; nothing of it comes forward at start.
        QVERIFY(QTest::qWaitFor([this] { return m_app.inTray(); }, startTimeoutMs));
        QTest::qWait(1000);
        QVERIFY(m_app.running());
        QCOMPARE(Desktop::activeWindow(), m_form.window());
        QCOMPARE(m_app.overlayWindow(), 0ul);
    }

    // Parlino's very first dictation goes into the GTK field that had the focus before it
    // started, and so does every one after it while the machine is busy. GTK drops its focus
    // for as long as the shortcut's keyboard grab lasts.
    void gtkFieldUnderLoad() {
        const int cores = std::max(2, QThread::idealThreadCount());
        std::vector<std::unique_ptr<QProcess>> load;
        const auto stopLoad = qScopeGuard([&] {
            for (auto& process : load) {
                process->kill();
                process->waitForFinished();
            }
        });
        for (int i = 0; i < cores; ++i) {
            load.push_back(std::make_unique<QProcess>());
            load.back()->start("sh", {"-c", "while :; do :; done"});
            QVERIFY(load.back()->waitForStarted());
        }

        QString expected;
        for (int run = 1; run <= 5; ++run) {
            const QString result = QStringLiteral("[%1]").arg(run);
            expected += result;
            answerDictation(result);
            QVERIFY2(pressShortcut(), qPrintable("the overlay says: " + m_app.overlayText()));
            QVERIFY(speak());
            QVERIFY(releaseShortcut());
            const auto ended = [&] {
                const QString text = m_app.overlayText();
                return text == "Text inserted." || text.startsWith("Text copied.");
            };
            QVERIFY2(QTest::qWaitFor(ended, stepTimeoutMs),
                     qPrintable("the overlay says: " + m_app.overlayText()));
            QVERIFY2(
                m_app.overlayText() == "Text inserted.",
                qPrintable(QStringLiteral("dictation %1: %2").arg(run).arg(m_app.overlayText())));
        }
        QCOMPARE(m_form.finish().value(0), expected);
        QVERIFY(m_target.focus(field));
    }

    void init() { m_fake.clear(); }
    // A failed step must not leave the shortcut held for the next one.
    void cleanup() { releaseShortcut(); }

    void dictation() {
        const qsizetype historyBefore = history().size();
        answerDictation(edited);

        QElapsedTimer held;
        held.start();
        QVERIFY2(pressShortcut(), qPrintable("the overlay says: " + m_app.overlayText()));
        // The overlay is up (the window manager may take a moment to list it) and the
        // application being dictated into still has the focus.
        QVERIFY(m_app.waitForOverlay(true, stepTimeoutMs));
        QVERIFY(targetActive());
        // Centred 28 px above the bottom of the work area (the tray's strut is at the top).
        const QRect overlay = m_app.overlayGeometry(), workArea = ParlinoApp::workArea();
        QVERIFY2(qAbs(overlay.center().x() - workArea.center().x()) <= 1 &&
                     workArea.y() + workArea.height() - (overlay.y() + overlay.height()) == 28,
                 qPrintable(QStringLiteral("overlay at %1,%2 in a work area of %3x%4+%5+%6")
                                .arg(overlay.x())
                                .arg(overlay.y())
                                .arg(workArea.width())
                                .arg(workArea.height())
                                .arg(workArea.x())
                                .arg(workArea.y())));
        QVERIFY(speak());
        QTest::qWait(300); // the microphone's own latency, and a user's pause
        QVERIFY(releaseShortcut());
        const double heldFor = held.elapsed() / 1000.0;
        QElapsedTimer sinceRelease;
        sinceRelease.start();

        QVERIFY2(QTest::qWaitFor([&] { return m_target.field(field) == edited; }, stepTimeoutMs),
                 qPrintable("the field holds: " + m_target.field(field) +
                            "; the overlay says: " + m_app.overlayText()));
        qInfo("From the shortcut's release to the text in the field: %lld ms",
              sinceRelease.elapsed());
        QVERIFY(targetActive());
        QCOMPARE(m_app.overlayText(), "Text inserted.");

        // What the provider received: the recording as AAC, then the transcript for editing.
        QCOMPARE(m_fake.requests().size(), 2);
        const RecordedRequest& upload = m_fake.requests()[0];
        QCOMPARE(upload.target, "/v1/audio/transcriptions");
        QCOMPARE(upload.header("Authorization"), "Bearer " + apiKey);
        QCOMPARE(formPart(upload, "model"), "gpt-transcribe");
        const QString audio = m_temp.filePath("upload.m4a");
        {
            QFile file(audio);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(formPart(upload, "file")) > 0);
        }
        const MediaProbe probe = MediaProbe::of(audio);
        QCOMPARE(probe.codec, "aac");
        QCOMPARE(probe.audioStreams, 1);
        // It holds the whole sentence and not much more than the time the shortcut was held.
        QVERIFY2(probe.duration >= m_speechLength && probe.duration <= heldFor + 0.5,
                 qPrintable(QStringLiteral("recorded %1 s, spoken %2 s, held %3 s")
                                .arg(probe.duration)
                                .arg(m_speechLength)
                                .arg(heldFor)));
        double loudest = 0;
        QCOMPARE(MediaProbe::decode(audio, &loudest), QString());
        QVERIFY2(loudest > -30, qPrintable(QStringLiteral("loudest sample %1 dB").arg(loudest)));

        const RecordedRequest& editing = m_fake.requests()[1];
        QCOMPARE(editing.target, "/v1/responses");
        const QJsonObject request = QJsonDocument::fromJson(editing.body).object();
        QCOMPARE(request.value("model").toString(), "gpt-4.1-mini");
        QCOMPARE(request.value("input").toString(), transcript);

        // The history on disk, and no audio left behind.
        const QList<Entry> entries = history();
        QCOMPARE(entries.size(), historyBefore + 1);
        QCOMPARE(entries[0].original, transcript);
        QCOMPARE(entries[0].output, edited);
        QCOMPARE(entries[0].style, Style::standard);
        QVERIFY(qAbs(entries[0].duration - probe.duration) < 0.2);
        QCOMPARE(audioFiles(), QStringList());

        // The result stays on screen for its notice time, then the overlay goes.
        QTest::qWait(1000);
        QVERIFY(m_app.overlayWindow());
        QVERIFY(m_app.waitForOverlay(false, noticeTimeoutMs));
        QVERIFY(targetActive());
    }

    // The default rules edit what is dictated into Visual Studio Code (application id "code",
    // from its window's class) in the coding style.
    void styleRuleForApplication() {
        const qsizetype historyBefore = history().size();
        QtTarget editor;
        QVERIFY(editor.start());
        Desktop::setWindowClass(editor.window(), "code", "code");
        QVERIFY(editor.focus(field));
        const auto back = qScopeGuard([this] { m_target.focus(field); });
        const QString code = QStringLiteral("git rebase --onto main feature~3");
        answerDictation(code);

        QVERIFY2(pressShortcut(), qPrintable("the overlay says: " + m_app.overlayText()));
        QVERIFY(speak());
        QTest::qWait(300); // the microphone's own latency
        QVERIFY(releaseShortcut());
        QVERIFY2(QTest::qWaitFor([&] { return editor.field(field) == code; }, stepTimeoutMs),
                 qPrintable("the field holds: " + editor.field(field) +
                            "; the overlay says: " + m_app.overlayText()));

        QCOMPARE(m_fake.requests().size(), 2);
        const QJsonObject request = QJsonDocument::fromJson(m_fake.requests()[1].body).object();
        QCOMPARE(request.value("instructions").toString(),
                 Instructions::editing(Style::coding, Preferences()));
        QCOMPARE(history().size(), historyBefore + 1);
        QCOMPARE(history().value(0).style, Style::coding);
        QVERIFY(m_app.waitForOverlay(false, noticeTimeoutMs));
    }

    void cancelledDictation() {
        const QList<Entry> before = history();
        QVERIFY(pressShortcut());
        const QRect button = m_app.closeButton();
        QVERIFY(button.isValid());
        QVERIFY(xdotool({"mousemove", QString::number(button.center().x()),
                         QString::number(button.center().y()), "click", "1"}));
        QVERIFY(m_app.waitForOverlay(false, stepTimeoutMs));
        QVERIFY(releaseShortcut());

        // Nothing was sent or kept, and the field and the focus stayed as they were.
        QTest::qWait(1500);
        QCOMPARE(m_fake.requests().size(), 0);
        QCOMPARE(m_target.field(field), edited);
        QCOMPARE(history(), before);
        QCOMPARE(audioFiles(), QStringList());
        QVERIFY(targetActive());
    }

    // Locking the screen ends the recording; its text is kept in the history and never typed
    // into whatever has the focus by the time the user is back.
    void screenLocked() {
        const QString kept = QStringLiteral("Kept while the screen was locked.");
        answerDictation(kept);
        QVERIFY(pressShortcut());
        QVERIFY(speak());
        QCOMPARE(run("dbus-send", {"--session", "--type=signal", "/org/freedesktop/ScreenSaver",
                                   "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true"}),
                 QByteArray());
        const QString message = QStringLiteral("Your transcript is available in Dictation.");
        QVERIFY2(QTest::qWaitFor([&] { return m_app.overlayText() == message; }, stepTimeoutMs),
                 qPrintable("the overlay says: " + m_app.overlayText()));
        QVERIFY(releaseShortcut());

        QCOMPARE(m_fake.requests().size(), 2);
        QCOMPARE(m_target.field(field), edited);
        QCOMPARE(history().value(0).output, kept);
        QCOMPARE(audioFiles(), QStringList());
        QVERIFY(m_app.waitForOverlay(false, noticeTimeoutMs));
    }

    void failedTranscription() {
        const QList<Entry> before = history();
        m_fake.enqueue(
            FakeAnswer::json(R"({"error":{"message":"The server is overloaded."}})", 503));
        QVERIFY(pressShortcut());
        QVERIFY(speak());
        QVERIFY(releaseShortcut(true));

        QVERIFY(m_fake.waitForRequests(1, stepTimeoutMs));
        QCOMPARE(m_fake.requests()[0].target, "/v1/audio/transcriptions");
        const QString message =
            "The request could not be completed. Retry the recording in Dictation.";
        QVERIFY2(QTest::qWaitFor([&] { return m_app.overlayText() == message; }, stepTimeoutMs),
                 qPrintable("the overlay says: " + m_app.overlayText()));
        // The recording is kept for a retry; nothing reached the field or the history.
        QCOMPARE(audioFiles().size(), 1);
        QCOMPARE(m_fake.requests().size(), 1);
        QCOMPARE(m_target.field(field), edited);
        QCOMPARE(history(), before);
        QVERIFY(targetActive());
        QVERIFY(m_app.waitForOverlay(false, noticeTimeoutMs));
    }

    // Starting it again brings the running one's window forward; the second one ends at once.
    void secondStart() {
        QCOMPARE(run(PARLINO_BINARY, {}), QByteArray());
        QVERIFY(QTest::qWaitFor([this] { return m_app.ownsActiveWindow(); }, stepTimeoutMs));
        QVERIFY(m_app.running());
    }

    // The session ends (logout, shutdown): the retained recording does not outlive the process.
    void termination() {
        QCOMPARE(audioFiles().size(), 1);
        QVERIFY(m_app.terminate());
        QCOMPARE(audioFiles(), QStringList());
    }

    // A side modifier alone as the shortcut, held to dictate into a window without an
    // accessible tree: the text is pasted with that same modifier (Ctrl+V, or Shift+Insert in
    // xterm), which must neither start a second recording nor leave the key counted as held.
    void sideModifierAroundPaste_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key"); // for xdotool
        QTest::addColumn<bool>("terminal");
        QTest::newRow("Left Ctrl, Ctrl+V") << 59u << "Left Ctrl"
                                           << "Control_L" << false;
        QTest::newRow("Left Shift, Shift+Insert into xterm") << 56u << "Left Shift"
                                                             << "Shift_L" << true;
    }
    void sideModifierAroundPaste() {
        QFETCH(quint32, code);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, terminal);
        // One instance at a time: the one the other steps used must be gone.
        if (m_app.running())
            QVERIFY(m_app.terminate());
        Preferences prefs;
        prefs.onboarded = true;
        prefs.keyCode = code;
        prefs.modifiers = 0;
        prefs.shortcutName = name;
        HistoryStorage(m_dataDirectory).save(prefs, "settings.json");

        QtTarget window;
        Xterm xterm;
        if (terminal) {
            QVERIFY(xterm.start());
        } else {
            QVERIFY(window.start(false));
            QVERIFY(window.focus(field));
        }
        const auto received = [&] { return terminal ? xterm.received() : window.field(field); };

        ParlinoApp app;
        QVERIFY(app.start(environment()));
        // Its start-up ends by verifying the key; a request of an earlier, failed row may still
        // come in first.
        const auto verified = [this] {
            const auto& requests = m_fake.requests();
            return std::any_of(
                requests.begin(), requests.end(),
                [](const RecordedRequest& request) { return request.target == "/v1/models"; });
        };
        QVERIFY(QTest::qWaitFor(verified, startTimeoutMs));
        QVERIFY(QTest::qWaitFor([&] { return app.inTray(); }, startTimeoutMs));
        // The key's answer follows its request at once; a press before it would be refused,
        // as for a user who dictates before the key is verified.
        QTest::qWait(1000);
        m_fake.clear();
        const qsizetype entries = history().size();
        const auto release = qScopeGuard([&] { xdotool({"keyup", key}); });
        const auto recording = [&] {
            return QTest::qWaitFor([&] { return app.overlayText() == "Recording"; }, stepTimeoutMs);
        };

        answerDictation(edited);
        QVERIFY(xdotool({"keydown", key}));
        QVERIFY2(recording(), qPrintable("the overlay says: " + app.overlayText()));
        QVERIFY(speak());
        QTest::qWait(300); // the microphone's own latency
        QVERIFY(xdotool({"keyup", key}));
        QVERIFY2(
            QTest::qWaitFor([&] { return received() == edited; }, stepTimeoutMs),
            qPrintable("received: " + received() + "; the overlay says: " + app.overlayText()));

        // The paste's notice stays until the overlay goes; no recording came after it.
        const QString pasted = QStringLiteral("Paste sent. A copy is on the clipboard.");
        QVERIFY(QTest::qWaitFor([&] { return !app.overlayText().isEmpty(); }, stepTimeoutMs));
        QCOMPARE(app.overlayText(), pasted);
        QVERIFY2(app.waitForOverlay(false, noticeTimeoutMs),
                 qPrintable("the overlay says: " + app.overlayText()));
        QCOMPARE(m_fake.requests().size(), 2);
        QCOMPARE(history().size(), entries + 1);
        QCOMPARE(audioFiles(), QStringList());
        QCOMPARE(received(), edited);

        // Idle, and the key is not taken as still held: the user's next press records again.
        QVERIFY(xdotool({"keydown", key}));
        QVERIFY2(recording(), qPrintable("the overlay says: " + app.overlayText()));
        const QRect button = app.closeButton();
        QVERIFY(button.isValid());
        QVERIFY(xdotool({"mousemove", QString::number(button.center().x()),
                         QString::number(button.center().y()), "click", "1"}));
        QVERIFY(app.waitForOverlay(false, stepTimeoutMs));
        QVERIFY(xdotool({"keyup", key}));
        QCOMPARE(m_fake.requests().size(), 2);
    }

    // On a desktop that keeps Alt+Space for itself, the default shortcut gives way to
    // Ctrl+Shift+Space, which is saved and dictates.
    void takenDefaultShortcut() {
        if (m_app.running())
            QVERIFY(m_app.terminate());
        Preferences prefs;
        prefs.onboarded = true;
        HistoryStorage(m_dataDirectory).save(prefs, "settings.json");
        QVERIFY(bindAltSpaceInWindowManager(true));
        const auto unbind = qScopeGuard([] { bindAltSpaceInWindowManager(false); });
        QtTarget window;
        QVERIFY(window.start());
        QVERIFY(window.focus(field));

        ParlinoApp app;
        QVERIFY(app.start(environment()));
        QVERIFY(QTest::qWaitFor([&] { return app.inTray(); }, startTimeoutMs));
        const auto saved = [this] {
            return HistoryStorage(m_dataDirectory).read<Preferences>("settings.json");
        };
        QVERIFY(QTest::qWaitFor([&] { return saved() && saved()->modifiers == 0x1200; },
                                startTimeoutMs));
        QCOMPARE(saved()->keyCode, 49u);
        QCOMPARE(saved()->shortcutName, "Ctrl+Shift+Space");
        // The key's answer follows its request at once; a press before it would be refused,
        // as for a user who dictates before the key is verified.
        QTest::qWait(1000);
        m_fake.clear();

        answerDictation(edited);
        const auto release = qScopeGuard([] { xdotool({"keyup", "space", "shift", "ctrl"}); });
        QVERIFY(xdotool({"keydown", "ctrl+shift+space"}));
        QVERIFY2(QTest::qWaitFor([&] { return app.overlayText() == "Recording"; }, stepTimeoutMs),
                 qPrintable("the overlay says: " + app.overlayText()));
        QVERIFY(speak());
        QTest::qWait(300); // the microphone's own latency
        QVERIFY(xdotool({"keyup", "space", "shift", "ctrl"}));
        QVERIFY2(QTest::qWaitFor([&] { return window.field(field) == edited; }, stepTimeoutMs),
                 qPrintable("the field reads: " + window.field(field) +
                            "; the overlay says: " + app.overlayText()));
        QVERIFY(app.terminate());
    }

    // A new user's first start: no settings and no key. The window opens, even with a tray to
    // live in, and the setup guide over it; the user goes through it on the accessibility bus,
    // as assistive technology would: the key, the permissions, a test dictation, Finish.
    void firstStart() {
        // One instance at a time: the one the other steps used must be gone.
        if (m_app.running())
            QVERIFY(m_app.terminate());
        QFile::remove(QDir(m_dataDirectory).filePath("settings.json"));
        QCOMPARE(run("secret-tool",
                     {"clear", "service", "com.kestrune.Parlino", "account", "openai-api"}),
                 QByteArray());
        // Whatever happens here, the key and the settings are as initTestCase left them.
        const auto restore = qScopeGuard([this] {
            run("secret-tool",
                {"store", "--label=Parlino OpenAI key", "service", "com.kestrune.Parlino",
                 "account", "openai-api"},
                apiKey);
            Preferences prefs;
            prefs.onboarded = true;
            HistoryStorage(m_dataDirectory).save(prefs, "settings.json");
            m_fake.clear();
        });

        ParlinoApp fresh;
        QVERIFY(fresh.start(environment()));
        QVERIFY(QTest::qWaitFor([&] { return fresh.ownsActiveWindow(); }, startTimeoutMs));
        QVERIFY(fresh.inTray());

        // The guide, on screen over the window.
        const QString guide = QStringLiteral("Set up Parlino");
        QVERIFY(
            QTest::qWaitFor([&] { return fresh.window(guide) == ParlinoApp::WindowState::showing; },
                            startTimeoutMs));
        QVERIFY(fresh.isDialog(guide));
        QCOMPARE(fresh.window("Parlino"), ParlinoApp::WindowState::showing);
        // A failed check shows what the guide shows.
        const auto shown = [&](bool passed) {
            if (!passed)
                qWarning("The guide shows:\n%s", qPrintable(fresh.describe(guide)));
            return passed;
        };
        const auto within = [](const std::function<bool()>& condition) {
            return QTest::qWaitFor(condition, stepTimeoutMs);
        };
        const auto step = [&](int number) {
            return within(
                [&] { return fresh.shows(guide, QStringLiteral("Step %1 of 4").arg(number)); });
        };
        const auto enabled = [&](const QString& button) {
            return within([&] { return fresh.buttonEnabled(guide, button) == true; });
        };
        QVERIFY(shown(step(1) && fresh.buttonEnabled(guide, "Continue") == true));

        // Providers: Continue waits for a verified key.
        QVERIFY(shown(fresh.press(guide, "Continue") && step(2)));
        const QString keyField = QStringLiteral("OpenAI · API key");
        QVERIFY(shown(within([&] { return fresh.shows(guide, keyField); })));
        QVERIFY(shown(fresh.buttonEnabled(guide, "Continue") == false));
        QVERIFY(shown(fresh.insert(guide, keyField, apiKey)));
        QVERIFY(shown(fresh.press(guide, "Test key", "OpenAI")));
        QVERIFY(shown(enabled("Continue")));
        QCOMPARE(m_fake.requests().size(), 1);
        QCOMPARE(m_fake.requests()[0].target, "/v1/models");
        QCOMPARE(m_fake.requests()[0].header("Authorization"), "Bearer " + apiKey);

        // Permissions, then the test dictation.
        QVERIFY(shown(fresh.press(guide, "Continue") && step(3)));
        QVERIFY(shown(enabled("Continue")));
        QVERIFY(shown(fresh.press(guide, "Continue") && step(4)));
        QVERIFY(shown(fresh.buttonEnabled(guide, "Finish") == true));
        m_fake.clear();
        answerDictation(edited);
        QVERIFY(shown(fresh.press(guide, "Start recording")));
        QVERIFY(shown(enabled("Finish recording")));
        QCOMPARE(fresh.buttonEnabled(guide, "Finish"), false);
        QVERIFY(speak());
        QTest::qWait(300); // the microphone's own latency
        QVERIFY(shown(fresh.press(guide, "Finish recording")));
        const QString transcriptLabel = QStringLiteral("Transcript");
        QVERIFY(shown(within([&] { return fresh.labelText(guide, transcriptLabel).has_value(); })));
        QCOMPARE(fresh.labelText(guide, transcriptLabel).value_or(QString()), edited);
        QCOMPARE(m_fake.requests().size(), 2);
        QCOMPARE(m_fake.requests()[0].target, "/v1/audio/transcriptions");
        QCOMPARE(m_fake.requests()[1].target, "/v1/responses");

        // Finish: the guide is gone and setup is recorded as done.
        QVERIFY(shown(enabled("Finish")));
        QVERIFY(shown(fresh.press(guide, "Finish")));
        QVERIFY(within([&] { return fresh.window(guide) == ParlinoApp::WindowState::absent; }));
        QFile settings(QDir(m_dataDirectory).filePath("settings.json"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(settings.readAll()).object().value("onboarded"),
                 QJsonValue(true));
        QVERIFY(fresh.terminate());
    }
};

QTEST_MAIN(EndToEndTest)
#include "tst_e2e.moc"
