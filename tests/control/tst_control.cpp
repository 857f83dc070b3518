// The dictation as a key binding drives it: calls over a real session bus, from a connection of
// their own, to the interface in front of a controller with doubles for its devices.
#include "Harness.h"
#include "control/DictationService.h"

#include "AppIdentity.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {
// The limit for waits that end as soon as their condition holds, so only a failing call takes the
// full five seconds. The fixed 200 ms waits further down serve the opposite purpose: they show
// that an answer stays out.
constexpr int answerTimeoutMs = 5000;

// How far a dictation has got before the call.
enum class Before { noKey, idle, recording, transcribing };
} // namespace

// The data tables below carry both enums inside QVariant, which looks them up as metatypes.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Phase)

// Catches the signals the interface sends, as a panel or status bar would.
class Listener : public QObject {
    Q_OBJECT
public:
    // Phases in order of arrival, repeats included, so that a skipped or doubled signal shows up
    // in the comparison.
    QStringList phases;
    // One map for each accepted PropertiesChanged signal, kept whole so that an extra property
    // would be noticed too.
    QList<QVariantMap> changed;

public slots:
    void phaseChanged(const QString& phase) { phases << phase; }
    void propertiesChanged(const QString& interface, const QVariantMap& values,
                           const QStringList&) {
        // PropertiesChanged is shared by all interfaces at an object path and names the one it
        // speaks for in its first argument. Without this filter a change elsewhere on the object
        // would upset the count.
        if (interface == AppIdentity::dictationInterface())
            changed << values;
    }
};

// The service and its caller live in one process and share one event loop. A blocking call would
// therefore wait for an answer that its own thread has to give, so calls go out asynchronously and
// the loop runs until the reply is in. Each test builds its own Fixture, while the caller's
// connection and the registered bus name last for the whole run.
class ControlTest : public QObject {
    Q_OBJECT

    // A key binding's command: another client of the same bus.
    QDBusConnection m_caller =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));

    // A controller behind the interface, as the application wires them.
    struct Fixture {
        // Declared before the service and so destroyed after it: the service never outlives the
        // controller it is attached to.
        Harness h;
        DictationService service;
        // How often the callback given to attach has run.
        int windowShown = 0;

        // With attach false the interface is on the bus but has no controller yet, the state that
        // callsBeforeTheController starts from.
        explicit Fixture(bool attach = true) {
            // The harness is made first because attach dereferences h.studio.
            h.make();
            service.publish(QDBusConnection::sessionBus());
            if (attach)
                service.attach(*h.studio, [this] { ++windowShown; });
        }
    };

    // Returns without waiting, so several calls can be under way at once. Messages from one
    // connection arrive in the order they were sent, which the tests that send Start and then Stop
    // depend on.
    QDBusPendingCall send(const QString& method) {
        return m_caller.asyncCall(
            QDBusMessage::createMethodCall(AppIdentity::identifier(), AppIdentity::objectPath(),
                                           AppIdentity::dictationInterface(), method));
    }
    // Calls and waits for the answer; the event loop serves the call meanwhile.
    QDBusMessage call(const QString& method) {
        QDBusPendingCall pending = send(method);
        // On a timeout the default message has the type InvalidMessage, which matches neither a
        // reply nor an error, so the caller's comparison fails instead of the test hanging.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, answerTimeoutMs))
            return {};
        return pending.reply();
    }
    // Reads the phase through the standard Properties interface, as another program would, and not
    // from the service object. A timeout or an answer without arguments gives an empty string.
    QString property() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            AppIdentity::identifier(), AppIdentity::objectPath(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << AppIdentity::dictationInterface() << QStringLiteral("Phase");
        QDBusPendingCall pending = m_caller.asyncCall(get);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, answerTimeoutMs) ||
            pending.reply().arguments().isEmpty())
            return {};
        // Get answers with a D-Bus variant, so the text is wrapped twice: the argument holds a
        // QDBusVariant, and that holds the string. Converting the outer value directly would lose
        // it.
        return qvariant_cast<QDBusVariant>(pending.reply().arguments().constFirst())
            .variant()
            .toString();
    }

private slots:
    void initTestCase() {
        // connectToBus returns an object even when it fails, so the connection has to be checked
        // before use.
        QVERIFY(m_caller.isConnected());
        // The name goes to the default session connection, the same one on which the fixture
        // publishes the service. Registration fails when another process holds the name, and a
        // failure here keeps the tests from running against that process.
        QVERIFY(QDBusConnection::sessionBus().registerService(AppIdentity::identifier()));
    }

    // Each row is one method called in one state. Where an error is expected, the phase afterwards
    // is the one before the call: a refusal changes nothing.
    void calls_data() {
        QTest::addColumn<Before>("before");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error"); // empty when the call acts
        QTest::addColumn<QString>("message");
        QTest::addColumn<Phase>("after");

        // Equal to the empty error name and message of a successful reply, so rows that act go
        // through the same comparisons as rows that are refused.
        const QString none;
        // Rows append the last part of the name, so "Busy" becomes
        // com.kestrune.Parlino.Error.Busy.
        const QString error = QStringLiteral("com.kestrune.Parlino.Error.");
        const QString busy = QStringLiteral("Parlino is still working on the previous dictation.");
        const QString notRecording = QStringLiteral("No dictation is recording.");
        QTest::newRow("start") << Before::idle << "Start" << none << none << Phase::recording;
        QTest::newRow("start without a key")
            << Before::noKey << "Start" << error + "Refused"
            << "Verify the key and choose an available model in AI providers." << Phase::idle;
        QTest::newRow("start while recording")
            << Before::recording << "Start" << error + "Recording"
            << "A dictation is already recording." << Phase::recording;
        QTest::newRow("start while transcribing")
            << Before::transcribing << "Start" << error + "Busy" << busy << Phase::transcribing;
        QTest::newRow("toggle starts")
            << Before::idle << "Toggle" << none << none << Phase::recording;
        QTest::newRow("toggle finishes")
            << Before::recording << "Toggle" << none << none << Phase::transcribing;
        QTest::newRow("toggle without a key")
            << Before::noKey << "Toggle" << error + "Refused"
            << "Verify the key and choose an available model in AI providers." << Phase::idle;
        QTest::newRow("toggle while transcribing")
            << Before::transcribing << "Toggle" << error + "Busy" << busy << Phase::transcribing;
        QTest::newRow("stop") << Before::recording << "Stop" << none << none << Phase::transcribing;
        QTest::newRow("stop while idle")
            << Before::idle << "Stop" << error + "NotRecording" << notRecording << Phase::idle;
        // While transcribing, the answer depends on the method: Start and Toggle are refused as
        // Busy, Stop as NotRecording, and Cancel succeeds.
        QTest::newRow("stop while transcribing")
            << Before::transcribing << "Stop" << error + "NotRecording" << notRecording
            << Phase::transcribing;
        QTest::newRow("cancel recording")
            << Before::recording << "Cancel" << none << none << Phase::idle;
        QTest::newRow("cancel transcribing")
            << Before::transcribing << "Cancel" << none << none << Phase::idle;
        QTest::newRow("cancel while idle") << Before::idle << "Cancel" << error + "NothingToCancel"
                                           << "There is no dictation to cancel." << Phase::idle;
    }

    void calls() {
        QFETCH(Before, before);
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(Phase, after);

        Fixture f;
        Harness& h = f.h;
        // Connecting comes before the hold set below. The other way round, the key's verification
        // would be held as well and a start would wait for it.
        if (before != Before::noKey)
            h.connect();
        // Transcription waits, so that a finished recording stays at that step.
        h.provider(AIProvider::openai).hold = true;
        // The starting state is reached through the controller directly, so the call under test is
        // the first to use the interface. Transcribing is reached by way of recording.
        if (before == Before::recording || before == Before::transcribing)
            h->startRecording();
        if (before == Before::transcribing)
            h->finish();
        // Counted after the set-up, because finishing a recording there has already sent a
        // transcription. Only the difference made by the call matters.
        const int transcriptions = h.provider(AIProvider::openai).operations().count("transcribe");

        const QDBusMessage reply = call(method);
        QCOMPARE(reply.type(),
                 error.isEmpty() ? QDBusMessage::ReplyMessage : QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        QCOMPARE(reply.errorMessage(), message);
        QCOMPARE(h->phase(), after);
        // The property read over the bus has to agree with the controller's own phase.
        QCOMPARE(property(), DictationService::value(after));
        // A finished recording goes to the provider; a refused call sends nothing.
        const bool finishes = before == Before::recording && after == Phase::transcribing;
        QCOMPARE(h.provider(AIProvider::openai).operations().count("transcribe"),
                 transcriptions + (finishes ? 1 : 0));
        QCOMPARE(f.windowShown, 0);
    }

    void showWindow() {
        // No key is connected here: showing the window does not depend on one.
        Fixture f;
        QCOMPARE(call("ShowWindow").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(f.windowShown, 1);
    }

    // The errors speak the interface's language.
    void czech() {
        Fixture f;
        // The language changes after the service is attached, so the texts must be chosen when a
        // call is answered, not when the service is set up.
        f.h.change([](Preferences& prefs) { prefs.language = QStringLiteral("cs"); });
        QCOMPARE(call("Stop").errorMessage(), QStringLiteral("Žádný diktát se nenahrává."));
        QCOMPARE(call("Start").errorMessage(),
                 QStringLiteral("V AI poskytovatelích ověřte klíč a zvolte dostupný model."));
    }

    void phaseSignals() {
        Fixture f;
        f.h.connect();
        Listener listener;
        const QString path = AppIdentity::objectPath();
        // Both subscriptions come before the first call, or the signal for "recording" could be
        // missed. They are made on the caller's connection, so the signals really cross the bus.
        QVERIFY(m_caller.connect(AppIdentity::identifier(), path, AppIdentity::dictationInterface(),
                                 "PhaseChanged", &listener, SLOT(phaseChanged(QString))));
        QVERIFY(m_caller.connect(AppIdentity::identifier(), path,
                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                 "PropertiesChanged", &listener,
                                 SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

        // The first Toggle starts the recording and the second finishes it.
        QCOMPARE(call("Toggle").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(call("Toggle").type(), QDBusMessage::ReplyMessage);
        // The scripted provider answers at once: transcribed, edited, delivered.
        const QStringList expected{"recording", "transcribing", "editing", "idle"};
        // The reply to the second Toggle may come before the last phases, so the signals get a
        // wait of their own.
        QVERIFY2(QTest::qWaitFor([&] { return listener.phases.size() == expected.size(); },
                                 answerTimeoutMs),
                 qPrintable(listener.phases.join(' ')));
        QCOMPARE(listener.phases, expected);
        QVERIFY(QTest::qWaitFor([&] { return listener.changed.size() == expected.size(); },
                                answerTimeoutMs));
        // Compares whole maps: each signal must carry Phase with the matching value and no other
        // property.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(listener.changed[i], (QVariantMap{{"Phase", expected[i]}}));
    }

    // A binding that starts Parlino calls before the stored key is verified: the start waits
    // for the verification and then records.
    void startWaitsForTheKey() {
        Fixture f;
        ScriptedProvider& openai = f.h.provider(AIProvider::openai);
        // Set before connect, so that it is the key's verification that is held.
        openai.hold = true;
        f.h.connect();
        QDBusPendingCall pending = send("Start");
        // No event marks a missing answer, so the loop simply runs for a while, giving the call
        // time to reach the service.
        QTest::qWait(200);
        QVERIFY(!pending.isFinished());
        // The waiting start has not begun to record early.
        QCOMPARE(f.h->phase(), Phase::idle);

        openai.release();
        QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, answerTimeoutMs));
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        QCOMPARE(f.h->phase(), Phase::recording);
    }

    // Only a start needs the verified key: the other calls answer while it is still checked.
    void answersWhileTheKeyIsChecked_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("windowShown");
        const QString error = QStringLiteral("com.kestrune.Parlino.Error.");
        QTest::newRow("show window") << "ShowWindow" << QString() << 1;
        QTest::newRow("stop") << "Stop" << error + "NotRecording" << 0;
        QTest::newRow("cancel") << "Cancel" << error + "NothingToCancel" << 0;
    }
    void answersWhileTheKeyIsChecked() {
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(int, windowShown);
        Fixture f;
        f.h.provider(AIProvider::openai).hold = true;
        f.h.connect();
        // Makes sure the check is really under way; otherwise a prompt answer would prove nothing.
        QVERIFY(f.h->checkingProviders().contains(AIProvider::openai));

        const QDBusMessage reply = call(method);
        QCOMPARE(reply.type(),
                 error.isEmpty() ? QDBusMessage::ReplyMessage : QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        QCOMPARE(f.windowShown, windowShown);
        // The check is still open after the answer, so the call did not get through by waiting for
        // it.
        QVERIFY(f.h->checkingProviders().contains(AIProvider::openai));
    }

    // A release's stop that comes while the press's start waits for the key is not refused
    // ahead of it: it finishes the recording the start begins.
    void stopKeepsItsPlaceBehindAWaitingStart() {
        Fixture f;
        ScriptedProvider& openai = f.h.provider(AIProvider::openai);
        openai.hold = true;
        f.h.connect();
        QDBusPendingCall start = send("Start");
        QDBusPendingCall stop = send("Stop");
        // Answered only after both calls have reached the service.
        QCOMPARE(call("ShowWindow").type(), QDBusMessage::ReplyMessage);
        QVERIFY(!start.isFinished() && !stop.isFinished());

        openai.release();
        // Waiting for the stop is enough, since it is answered after the start. Had the start no
        // answer yet, its reply would be an InvalidMessage and fail the comparison.
        QVERIFY(QTest::qWaitFor([&] { return stop.isFinished(); }, answerTimeoutMs));
        QCOMPARE(start.reply().type(), QDBusMessage::ReplyMessage);
        QCOMPARE(stop.reply().type(), QDBusMessage::ReplyMessage);
        QCOMPARE(f.h->phase(), Phase::transcribing);
    }

    // A key that fails verification ends the wait with the refusal.
    void startAfterFailedKey() {
        Fixture f;
        ScriptedProvider& openai = f.h.provider(AIProvider::openai);
        openai.hold = true;
        // Queued before connect, so the failing reply is in place when verification begins.
        openai.modelReplies << ScriptedProvider::Reply::failing(ConnectionIssue::unauthorized);
        f.h.connect();
        QDBusPendingCall pending = send("Start");
        QTest::qWait(200);
        QVERIFY(!pending.isFinished());

        openai.release();
        QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, answerTimeoutMs));
        // The same error name as for a start with no key at all.
        QCOMPARE(pending.reply().errorName(), "com.kestrune.Parlino.Error.Refused");
        QCOMPARE(f.h->phase(), Phase::idle);
    }

    // Calls that come while the application is still being built are answered once it is,
    // in the order they came.
    void callsBeforeTheController() {
        Fixture f(false);
        f.h.connect();
        // Set after connect, so the key is not what delays the start; the absent controller is.
        f.h.provider(AIProvider::openai).hold = true; // the recording stays at transcription
        QDBusPendingCall start = send("Start");
        QDBusPendingCall stop = send("Stop");
        QTest::qWait(200);
        QVERIFY(!start.isFinished() && !stop.isFinished());
        // Reading the property does not wait for a controller, unlike the two method calls.
        QCOMPARE(property(), "idle");

        // Attaching is what lets the waiting calls be answered.
        f.service.attach(*f.h.studio, [] {});
        QVERIFY(QTest::qWaitFor([&] { return stop.isFinished(); }, answerTimeoutMs));
        QCOMPARE(start.reply().type(), QDBusMessage::ReplyMessage);
        QCOMPARE(stop.reply().type(), QDBusMessage::ReplyMessage);
        // Also proves the order: a Stop handled first would have been refused and left the start
        // recording.
        QCOMPARE(f.h->phase(), Phase::transcribing);
    }
};

// The Q_OBJECT classes are defined in this .cpp, so their moc code has to be included after them
// for the test to link.
QTEST_MAIN(ControlTest)
#include "tst_control.moc"
