// A finished recording: transcription, editing, delivery, history, the pending recording with
// retry and discard, and the re-editing of history entries.
#include "Harness.h"

#include "Json.h"

#include <QDir>
#include <QTest>

using Arrange = std::function<void(Harness&)>;
using Edit = std::function<void(Preferences&)>;
// Needed for the columns that hold functions or an optional. Columns spelled
// std::function<void(Preferences&)> are covered as well, since Edit is just another name for that
// type.
Q_DECLARE_METATYPE(Arrange)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
using Reply = ScriptedProvider::Reply;

// Longer messages are built by joining these parts, so the spaces between them are part of what is
// checked.
const QString inserted = QStringLiteral("Text inserted.");
const QString transcriptInApp = QStringLiteral("Your transcript is available in Dictation.");
const QString storageEn =
    QStringLiteral("Local storage error. Check disk space and access to your data.");

// A controller with a verified OpenAI key, ready to dictate.
void ready(Harness& h, const std::function<void(Preferences&)>& edit = {}) {
    // The Studio has to exist before its preferences can change, and they change before the key is
    // verified. An empty edit is skipped, because calling an empty std::function throws.
    h.make();
    if (edit)
        h.change(edit);
    h.connect();
}

// With no provider on hold, transcription, editing and delivery are over when finish() returns, so
// tests check results on the next line. With one on hold it stops at the first held call, and the
// test moves on with release().
void dictate(Harness& h, double seconds = 1) {
    h.record(seconds);
    h->finish();
}

// Makes every later write into the data directory fail, even for root.
void breakDataDirectory(Harness& h) {
    // The directory has to go first, as a file cannot take its path while it exists. A plain file
    // in its place makes any path below it impossible, which permission bits would not do for
    // root.
    QDir(h.dataDirectory()).removeRecursively();
    QFile blocker(h.dataDirectory());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}
} // namespace

// A dictation makes up to two provider calls, transcribe and then edit. Tests steer them with
// separate reply queues, transcriptReplies and editReplies; with nothing queued the answers are
// "hello world" and "Edited: hello world". With hold set, a release() answers one waiting call, so
// a test can stop between the steps and change something. Results are checked in the target,
// lastText(), entries() and the files on disk.
class ProcessingTest : public QObject {
    Q_OBJECT

private slots:
    void dictationStepByStep() {
        Harness h;
        ready(h);
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        // Set after ready(), whose key verification would otherwise wait as well and leave the
        // Studio unconnected.
        openai.hold = true;
        QList<Phase> phases;
        // Connected before recording starts, so the list must hold the whole course of the
        // dictation, with no phase skipped or reported twice.
        QObject::connect(h.studio.get(), &Studio::phaseChanged, [&] { phases << h->phase(); });

        dictate(h, 2.5);
        QCOMPARE(h->phase(), Phase::transcribing);
        // Taken as a copy, since the call list grows when editing starts and a reference into it
        // could be left dangling.
        const ScriptedProvider::Call transcription = openai.calls.last();
        QCOMPARE(transcription.operation, "transcribe");
        QCOMPARE(transcription.key, "sk-openai");
        QCOMPARE(transcription.model, "gpt-transcribe");
        QVERIFY(transcription.fileExisted);
        QCOMPARE(h.audioFiles().size(), 1);

        // Answers the transcription. The edit starts within this call and is held in turn, so a
        // second release is needed to finish.
        openai.release();
        QCOMPARE(h->phase(), Phase::editing);
        QVERIFY(h.audioFiles().isEmpty()); // gone once the transcript is in
        QCOMPARE(openai.calls.last().input, "hello world");
        QCOMPARE(openai.calls.last().style, Style::standard);

        openai.release();
        QCOMPARE(phases, (QList<Phase>{Phase::recording, Phase::transcribing, Phase::editing,
                                       Phase::idle}));
        QCOMPARE(h.target->delivered, QStringList{"Edited: hello world"});
        QCOMPARE(h->message(), inserted);
        QCOMPARE(h->lastText(), "Edited: hello world");
        QCOMPARE(h->entries().size(), 1);
        const Entry entry = h->entries().first();
        QCOMPARE(entry.original, "hello world");
        QCOMPARE(entry.output, "Edited: hello world");
        QCOMPARE(entry.style, Style::standard);
        QCOMPARE(entry.duration, 2.5);
        QCOMPARE(Json::decode<QList<Entry>>(h.readDataFile("history.json")), h->entries());

        // The overlay shows the result for four seconds.
        QVERIFY(h.panel->visible);
        // The harness clock is moved by hand, just past the limit, so the test does not really
        // wait.
        h.clock->advance(4.1);
        QVERIFY(!h.panel->visible);

        // A newer dictation goes first.
        openai.hold = false;
        dictate(h);
        QCOMPARE(h->entries().size(), 2);
        QCOMPARE(h->entries().last(), entry);
    }

    void outcomes_data() {
        QTest::addColumn<bool>("target");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("czech");
        QTest::newRow("inserted") << true << Outcome::inserted << "Text inserted."
                                  << "Text byl vložen.";
        QTest::newRow("pasted") << true << Outcome::pasted
                                << "Paste sent. A copy is on the clipboard."
                                << "Vložení odesláno. Kopie je ve schránce.";
        QTest::newRow("copied") << true << Outcome::copied << "Text copied. Press Ctrl+V to paste."
                                << "Text je ve schránce. Vložte jej pomocí Ctrl+V.";
        QTest::newRow("failed") << true << Outcome::failed << "Your text is available in Dictation."
                                << "Text je dostupný v Diktování.";
        // The scripted outcome is inserted, so the message would say so if the text were
        // delivered. The other wording shows that the absent target was noticed.
        QTest::newRow("no target")
            << false << Outcome::inserted << "Your text is available in Dictation."
            << "Text je dostupný v Diktování.";
    }

    void outcomes() {
        QFETCH(bool, target);
        QFETCH(Outcome, outcome);
        // A fresh harness per language keeps the history at one entry and the message free of the
        // previous round.
        for (const QString language : {"en", "cs"}) {
            Harness h;
            ready(h, [&](Preferences& p) { p.language = language; });
            h.target->present = target;
            h.target->outcome = outcome;
            dictate(h);
            if (language == "en")
                QTEST(h->message(), "english");
            else
                QTEST(h->message(), "czech");
            // Checked for failed and missing targets too: the text enters the history wherever it
            // went, so it is not lost.
            QCOMPARE(h->entries().size(), 1);
        }
    }

    void rawStyle_data() {
        QTest::addColumn<std::function<void(Preferences&)>>("setting");
        QTest::newRow("raw chosen")
            << std::function<void(Preferences&)>([](Preferences& p) { p.style = Style::raw; });
        QTest::newRow("enhancement off")
            << std::function<void(Preferences&)>([](Preferences& p) { p.enhancement = false; });
    }

    void rawStyle() {
        QFETCH(std::function<void(Preferences&)>, setting);
        Harness h;
        ready(h, [&](Preferences& p) {
            setting(p);
            p.editingProvider = AIProvider::gemini; // no key for it: not needed
        });
        dictate(h);
        // "models" comes from the key check in ready(). An "edit" after "transcribe" would mean
        // that the raw text was sent to an editor.
        QCOMPARE(h.provider(AIProvider::openai).operations(),
                 (QStringList{"models", "transcribe"}));
        QVERIFY(h.provider(AIProvider::gemini).calls.isEmpty());
        QCOMPARE(h->entries().first().original, h->entries().first().output);
        // In the row with enhancement off the chosen style is still another one; the entry records
        // what was done to the text, not what was selected.
        QCOMPARE(h->entries().first().style, Style::raw);
        QCOMPARE(h->message(), inserted);
    }

    void editingFailure_data() {
        QTest::addColumn<bool>("keyLost");
        QTest::addColumn<std::optional<bool>>("keepInApp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("delivered");

        // The expected message has three parts: why editing failed, that the original was used,
        // and where the text went. The first two end in a space so that they can be joined as they
        // are.
        const QString unavailable = QStringLiteral("The selected model is unavailable. ");
        const QString rejected =
            QStringLiteral("The provider rejected the key. Verify or replace it. ");
        const QString used = QStringLiteral("Used the original transcript. ");
        QTest::newRow("edit fails")
            << false << std::optional<bool>() << unavailable + used + inserted << true;
        QTest::newRow("edit fails, keep-in-app off")
            << false << std::optional<bool>(false) << unavailable + used + inserted << true;
        // Leaving the option unset, as in the first row, acts like false and the original is still
        // inserted. Just this row holds the text back and names the app as the place to find it.
        QTest::newRow("edit fails, keep-in-app on")
            << false << std::optional<bool>(true) << unavailable + used + transcriptInApp << false;
        QTest::newRow("editing key lost during recording")
            << true << std::optional<bool>() << rejected + used + inserted << true;
    }

    void editingFailure() {
        QFETCH(bool, keyLost);
        QFETCH(std::optional<bool>, keepInApp);
        QFETCH(bool, delivered);
        Harness h;
        ready(h, [&](Preferences& p) {
            p.copyOnEditFailure = keepInApp;
            p.editingProvider = AIProvider::gemini;
            p.textModel = QStringLiteral("gemini-2.5-flash");
        });
        h.connect(AIProvider::gemini);
        ScriptedProvider& gemini = h.provider(AIProvider::gemini);

        if (keyLost) {
            // A check of the key in use, started before the recording, ends during it with
            // a rejection: the key is forgotten before the edit.
            gemini.hold = true;
            // It has to be the very key in use, because a rejected key of another value would
            // leave the credentials alone. It also has to start before record(), since verify() is
            // ignored during a dictation.
            h->verify(QStringLiteral("sk-gemini"), AIProvider::gemini, false);
            h.record();
            // A held call takes its reply when it is released, so a reply queued now still reaches
            // the check already waiting.
            gemini.modelReplies << Reply::failing(ConnectionIssue::unauthorized);
            gemini.release();
            gemini.hold = false;
            QVERIFY(!h->credentials().contains(AIProvider::gemini));
        } else {
            gemini.editReplies << Reply::failing(ConnectionIssue::modelUnavailable);
            h.record();
        }
        h->finish();

        QTEST(h->message(), "message");
        QCOMPARE(h.target->delivered, delivered ? QStringList{"hello world"} : QStringList());
        QCOMPARE(h->lastText(), "hello world");
        QCOMPARE(h->entries().first().output, "hello world");
        QCOMPARE(h->entries().first().style, Style::raw);
        // Without a key no edit request is sent at all, although the message reads as if the
        // provider had just rejected it.
        QCOMPARE(gemini.operations().count("edit"), keyLost ? 0 : 1);
    }

    void rejectedKeysAreForgotten_data() {
        QTest::addColumn<bool>("inTranscription");
        QTest::newRow("speech key") << true;
        QTest::newRow("editing key") << false;
    }

    void rejectedKeysAreForgotten() {
        QFETCH(bool, inTranscription);
        Harness h;
        // Speech and editing use different providers here, so it shows which of the two keys was
        // dropped. With OpenAI for both, a wrong choice would go unnoticed.
        ready(h, [](Preferences& p) { p.editingProvider = AIProvider::gemini; });
        h.connect(AIProvider::gemini);
        h.change([](Preferences& p) { p.textModel = "gemini-3.5-flash"; });
        auto& replies = inTranscription ? h.provider(AIProvider::openai).transcriptReplies
                                        : h.provider(AIProvider::gemini).editReplies;
        replies << Reply::failing(ConnectionIssue::unauthorized);
        dictate(h);

        const AIProvider rejected = inTranscription ? AIProvider::openai : AIProvider::gemini;
        const AIProvider kept = inTranscription ? AIProvider::gemini : AIProvider::openai;
        QVERIFY(!h->credentials().contains(rejected));
        QVERIFY(!h->catalogs().contains(rejected));
        QVERIFY(h->credentials().contains(kept));
        // connected() follows the speech key alone: losing the editing key leaves the Studio able
        // to dictate.
        QCOMPARE(h->connected(), !inTranscription);
    }

    void automaticInsertionOff() {
        Harness h;
        ready(h, [](Preferences& p) { p.autoInsert = false; });
        dictate(h);
        // The setting stops delivery, not editing: the edited text still arrives in lastText() and
        // in the history.
        QVERIFY(h.target->delivered.isEmpty());
        QCOMPARE(h->message(), transcriptInApp);
        QCOMPARE(h->lastText(), "Edited: hello world");
        QCOMPARE(h->entries().size(), 1);
    }

    void testRecording_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Test completed.";
        QTest::newRow("cs") << "cs"
                            << "Test dokončen.";
    }

    void testRecording() {
        QFETCH(QString, language);
        Harness h;
        ready(h, [&](Preferences& p) { p.language = language; });
        // A test recording ends through the same finish() as a dictation but must leave no trace:
        // nothing delivered, no entry, and not even an empty history file.
        h->startTest();
        h->finish();
        QVERIFY(h->testCompleted());
        QTEST(h->message(), "message");
        QVERIFY(h.target->delivered.isEmpty());
        QVERIFY(h->entries().isEmpty());
        QVERIFY(!QFile::exists(h.dataFile("history.json")));
    }

    void historySwitchedOffMeanwhile() {
        Harness h;
        ready(h);
        h.provider(AIProvider::openai).hold = true;
        dictate(h);
        // Unlike automatic insertion, which keeps the value it had when recording started, history
        // is looked at when the result comes in. Switching it off midway therefore keeps this
        // dictation out, while the text is still delivered.
        h.change([](Preferences& p) { p.history = false; });
        h.provider(AIProvider::openai).release();
        h.provider(AIProvider::openai).release();
        QCOMPARE(h->phase(), Phase::idle);
        QVERIFY(h->entries().isEmpty());
        QCOMPARE(h.target->delivered.size(), 1);
    }

    void historyNotSaved_data() {
        QTest::addColumn<Arrange>("arrange");
        QTest::newRow("storage locked") << Arrange([](Harness& h) {
            // Written before ready() so that the Studio meets the unreadable file as it starts.
            h.writeDataFile("history.json", "not json");
            ready(h);
        });
        QTest::newRow("save fails") << Arrange([](Harness& h) {
            // Here the order is reversed: the Studio starts with working storage, and the later
            // history save is what fails.
            ready(h);
            breakDataDirectory(h);
        });
    }

    void historyNotSaved() {
        QFETCH(Arrange, arrange);
        Harness h;
        arrange(h);
        dictate(h);
        // A storage failure must not cost the user the text, so delivery goes ahead and its
        // message comes first, followed by the storage error. The entry is left out of entries()
        // as well, so memory does not show what the disk lacks.
        QCOMPARE(h.target->delivered.size(), 1);
        QCOMPARE(h->message(), inserted + ' ' + storageEn);
        QVERIFY(h->entries().isEmpty());
        QCOMPARE(h->phase(), Phase::idle);
    }

    void failedTranscriptionIsKept_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Could not reach the provider. Check your network. Retry the "
                               "recording in Dictation.";
        QTest::newRow("cs") << "cs"
                            << "Připojení k poskytovateli selhalo. Zkontrolujte síť. Nahrávku "
                               "můžete zopakovat v Diktování.";
    }

    void failedTranscriptionIsKept() {
        QFETCH(QString, language);
        Harness h;
        ready(h, [&](Preferences& p) { p.language = language; });
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        openai.transcriptReplies << Reply::failing(ConnectionIssue::network);
        dictate(h, 3);

        QTEST(h->message(), "message");
        QCOMPARE(h->phase(), Phase::idle);
        // Guards the next line, as dereferencing an empty optional is undefined. The copy made
        // there outlives the Studio's own and still names the file after a successful retry has
        // cleared it.
        QVERIFY(h->pendingAudio());
        const PendingAudio pending = *h->pendingAudio();
        QVERIFY(QFile::exists(pending.file));
        QCOMPARE(pending.duration, 3.0);
        QVERIFY(h->entries().isEmpty());
        QVERIFY(h.target->delivered.isEmpty());
        QVERIFY(h->connected()); // a network failure forgets nothing

        // The kept recording blocks new ones until it is retried.
        h->startRecording();
        QCOMPARE(h->phase(), Phase::idle);
        // Still the one start from the failed dictation: the attempt is turned away before the
        // recorder is touched.
        QCOMPARE(h.recorder->starts, 1);

        // A retry that fails again keeps the same file.
        openai.transcriptReplies << Reply::failing(ConnectionIssue::rateLimit);
        h->retryTranscription();
        QCOMPARE(h->pendingAudio(), pending);
        QVERIFY(QFile::exists(pending.file));

        // A successful retry never inserts into another application.
        h->retryTranscription();
        // Both queued failures are used up, so this retry gets the default transcript. The file
        // has to go together with pendingAudio(), or a recording nobody can reach would stay on
        // disk.
        QVERIFY(!h->pendingAudio());
        QVERIFY(!QFile::exists(pending.file));
        QVERIFY(h.target->delivered.isEmpty());
        QCOMPARE(h->entries().size(), 1);
        QCOMPARE(h->entries().first().duration, 3.0);
        // The last call is the edit, fed with the transcript: a retry goes through editing like
        // any dictation, and the entry keeps the recording's original three seconds.
        QCOMPARE(openai.calls.last().input, "hello world");
        if (language == "en")
            QCOMPARE(h->message(), transcriptInApp);
    }

    // The user kept the recording; whatever stops its retry before the transcript is in must
    // leave it so. Erasing and discarding end it on purpose.
    void heldRetryKeepsTheRecording_data() {
        QTest::addColumn<Arrange>("stop");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cancelled") << Arrange([](Harness& h) { h->cancel(); }) << true;
        // Removing any provider's key stops running work, even work that does not use it, so the
        // retry is cut short here. The recording can still be transcribed and must survive.
        QTest::newRow("another provider's key removed")
            << Arrange([](Harness& h) { QVERIFY(h->removeKey(AIProvider::gemini)); }) << true;
        QTest::newRow("everything erased") << Arrange([](Harness& h) { h->erase(); }) << false;
        QTest::newRow("discarded") << Arrange([](Harness& h) { h->discardPending(); }) << false;
    }

    void heldRetryKeepsTheRecording() {
        QFETCH(Arrange, stop);
        QFETCH(bool, kept);
        Harness h;
        ready(h);
        // Gives the row that removes Gemini's key a real key to remove.
        h.connect(AIProvider::gemini);
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        openai.transcriptReplies << Reply::failing(ConnectionIssue::network);
        dictate(h);
        const PendingAudio pending = *h->pendingAudio();

        // Switched on after the first attempt has failed, so that the retry alone waits.
        openai.hold = true;
        h->retryTranscription();
        QCOMPARE(h->phase(), Phase::transcribing);
        // The recording stays pending while the retry runs. If it were taken out at the start,
        // stopping the retry would lose it.
        QCOMPARE(h->pendingAudio(), pending);
        stop(h);
        QCOMPARE(h->phase(), Phase::idle);
        // The optional and the file must agree: a kept record without its file could not be
        // retried, and a file without its record would be left over.
        QCOMPARE(h->pendingAudio().has_value(), kept);
        QCOMPARE(QFile::exists(pending.file), kept);
        QCOMPARE(openai.held(), 0);
        QVERIFY(h.target->delivered.isEmpty());
        QVERIFY(h->entries().isEmpty());
        if (!kept)
            return;

        // Retried again, it is gone once its transcript is in.
        openai.hold = false;
        h->retryTranscription();
        QVERIFY(!h->pendingAudio());
        QVERIFY(!QFile::exists(pending.file));
        QCOMPARE(h->entries().size(), 1);
    }

    void retryNeedsTheOriginalKey_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Verify the original key for Google Gemini";
        QTest::newRow("cs") << "cs"
                            << "Ověřte původní klíč pro Google Gemini";
    }

    void retryNeedsTheOriginalKey() {
        QFETCH(QString, language);
        Harness h;
        h.make();
        h.change([&](Preferences& p) {
            p.language = language;
            p.speechProvider = AIProvider::gemini;
            p.speechModel = "gemini-2.5-flash";
            p.enhancement = false;
        });
        h.connect(AIProvider::gemini);
        // A service failure says nothing about the key, so the key is still there afterwards and
        // is lost through removeKey() alone.
        h.provider(AIProvider::gemini).transcriptReplies
            << Reply::failing(ConnectionIssue::service);
        dictate(h);
        QVERIFY(h->pendingAudio());
        QVERIFY(h->removeKey(AIProvider::gemini));

        h->retryTranscription();
        QTEST(h->message(), "message");
        QVERIFY(h->pendingAudio());
        QVERIFY(QFile::exists(h->pendingAudio()->file));
        // The one call is the failed dictation. The retry stops at the missing key without
        // contacting the provider, and the recording stays for when the key is back.
        QCOMPARE(h.provider(AIProvider::gemini).operations().count("transcribe"), 1);
    }

    void discardPending() {
        Harness h;
        ready(h);
        h.provider(AIProvider::openai).transcriptReplies
            << Reply::failing(ConnectionIssue::service);
        dictate(h);
        const QString file = h->pendingAudio()->file;
        // Discarding says nothing of its own, so the message of the failed dictation must still be
        // there afterwards.
        const QString message = h->message();

        h->discardPending();
        QVERIFY(!h->pendingAudio());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(h->message(), message);
        // Would be refused if the discarded recording still counted as pending; the single entry
        // shows that it went through.
        dictate(h);
        QCOMPARE(h->entries().size(), 1);
    }

    // A service that answers after the user cancelled, once a new dictation waits at the same
    // step: the stale answer, text or failure, must change nothing.
    void lateAnswerAfterCancelChangesNothing_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("fails");
        // Three phases with two answers each make six rows. The failure is a rejected key because
        // it could do the most harm if heeded: it would also drop a good key.
        for (const Phase phase : {Phase::transcribing, Phase::editing, Phase::reprocessing}) {
            const QByteArray name = phase == Phase::transcribing ? "transcript"
                                    : phase == Phase::editing    ? "edited text"
                                                                 : "re-edited text";
            QTest::addRow("%s", name.constData()) << phase << false;
            QTest::addRow("%s, rejected key", name.constData()) << phase << true;
        }
    }

    void lateAnswerAfterCancelChangesNothing() {
        QFETCH(Phase, phase);
        QFETCH(bool, fails);
        Harness h;
        ready(h);
        dictate(h); // an entry to re-edit
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        openai.hold = true;
        // A cancelled call normally leaves the held list. With this it stays there, so the test
        // can still answer it later.
        openai.ignoresCancel = true;
        // Brings a new dictation or re-edit to `phase`, its call the newest held one.
        const auto reach = [&] {
            if (phase == Phase::reprocessing) {
                h->reprocess(h->entries().first());
                return;
            }
            dictate(h);
            // Answers the newest call and leaves older ones waiting. On the second pass the stale
            // edit sits at index 0 and the new transcription at index 1, so release(1) moves the
            // new dictation on to its edit.
            if (phase == Phase::editing)
                openai.release(openai.held() - 1);
        };
        reach();
        QCOMPARE(h->phase(), phase);
        h->cancel();
        reach();
        QCOMPARE(h->phase(), phase);
        // Index 0 is the cancelled call and index 1 the current one, both at the same step. Only
        // that makes it possible to mistake one answer for the other.
        QCOMPARE(openai.held(), 2);

        // Taken once the new work waits and before the stale answer arrives, so any difference
        // afterwards comes from that answer.
        const QString message = h->message();
        const QList<Entry> entries = h->entries();
        const QString lastText = h->lastText();
        // For a transcription the call's input is the path of the audio file; for the other phases
        // there is no recording to look after.
        const QString recording = phase == Phase::transcribing ? openai.calls.last().input : "";
        const qsizetype calls = openai.calls.size();
        auto& replies =
            phase == Phase::transcribing ? openai.transcriptReplies : openai.editReplies;
        // The reply goes to the next call released from this queue, and release(0) picks the
        // cancelled one, so the current call later gets the default answer.
        replies << (fails ? Reply::failing(ConnectionIssue::unauthorized)
                          : Reply::answering("stale text"));
        openai.release(0);

        QCOMPARE(h->phase(), phase);
        QCOMPARE(h->message(), message);
        QCOMPARE(h->entries(), entries);
        QCOMPARE(h->lastText(), lastText);
        QCOMPARE(h.target->delivered.size(), 1);
        // A failed transcription normally leaves a pending recording; a stale failure must not
        // create one, as that would block new dictations.
        QVERIFY(!h->pendingAudio());
        QVERIFY(h->credentials().contains(AIProvider::openai));
        QCOMPARE(openai.calls.size(), calls); // no edit started for the stale transcript
        if (!recording.isEmpty())
            QVERIFY(QFile::exists(recording)); // the new dictation's

        // The new one still ends as it should.
        while (openai.held())
            openai.release(0);
        QCOMPARE(h->phase(), Phase::idle);
        QVERIFY(!h->lastText().contains("stale"));
        // Re-editing does not deliver or add an entry, so just the other two phases go from one to
        // two: the opening dictation and this one.
        if (phase != Phase::reprocessing) {
            QCOMPARE(h.target->delivered.size(), 2);
            QCOMPARE(h->entries().size(), 2);
            QCOMPARE(h->message(), inserted);
        }
        QVERIFY(h.audioFiles().isEmpty());
    }

    // The settings a recording started with carry its dictation to the end, whatever the user
    // changes meanwhile.
    void settingsChangedMidwayDoNotReachTheDictation_data() {
        QTest::addColumn<Edit>("atStart");
        QTest::addColumn<Edit>("midway");
        QTest::addColumn<bool>("editFails");
        QTest::addColumn<bool>("inserted");
        const Edit nothing = [](Preferences&) {};
        QTest::newRow("automatic insertion switched off")
            << nothing << Edit([](Preferences& p) { p.autoInsert = false; }) << false << true;
        QTest::newRow("automatic insertion switched on")
            << Edit([](Preferences& p) { p.autoInsert = false; })
            << Edit([](Preferences& p) { p.autoInsert = true; }) << false << false;
        // The edit fails, yet the text is still inserted, because the option was unset when
        // recording began. The next row is the mirror image: it started switched on, so the text
        // is held back.
        QTest::newRow("keep in app on edit failure switched on")
            << nothing << Edit([](Preferences& p) { p.copyOnEditFailure = true; }) << true << true;
        QTest::newRow("keep in app on edit failure switched off")
            << Edit([](Preferences& p) { p.copyOnEditFailure = true; })
            << Edit([](Preferences& p) { p.copyOnEditFailure = false; }) << true << false;
        QTest::newRow("speech model")
            << nothing << Edit([](Preferences& p) { p.speechModel = "gpt-4o-transcribe"; }) << false
            << true;
        QTest::newRow("editing model")
            << nothing << Edit([](Preferences& p) { p.textModel = "gpt-4.1"; }) << false << true;
        QTest::newRow("terms replaced")
            << nothing << Edit([](Preferences& p) { p.terms = {Term("Kestrune", "kestrel")}; })
            << false << true;
        QTest::newRow("terms emptied")
            << nothing << Edit([](Preferences& p) { p.terms.clear(); }) << false << true;
    }

    void settingsChangedMidwayDoNotReachTheDictation() {
        QFETCH(Edit, atStart);
        QFETCH(Edit, midway);
        QFETCH(bool, editFails);
        // Within this slot the name hides the message constant inserted from the top of the file.
        QFETCH(bool, inserted);
        Harness h;
        ready(h, [&](Preferences& p) {
            p.terms = {Term("Parlino", "parleeno")};
            atStart(p);
        });
        // Taken after ready(), so it includes atStart and is what the recording should carry with
        // it.
        const Preferences started = h->prefs();
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        // Queued ahead but used by the edit alone, since the transcription draws from its own
        // queue.
        if (editFails)
            openai.editReplies << Reply::failing(ConnectionIssue::service);
        openai.hold = true;
        h.record();
        // Changed while still recording, before either provider call is made, so both would pick
        // up the new value if they read the current preferences.
        h.change(midway);
        // Guards the test itself: a midway edit that changed nothing would let the row pass
        // without proving anything.
        QVERIFY(h->prefs() != started);
        h->finish();
        openai.release();
        openai.release();
        QCOMPARE(h->phase(), Phase::idle);

        // The two releases answered a transcription and an edit, so these are the last two calls,
        // behind the models request from ready().
        const ScriptedProvider::Call transcription = openai.calls.at(openai.calls.size() - 2);
        QCOMPARE(transcription.operation, "transcribe");
        QCOMPARE(transcription.model, started.speechModel);
        QCOMPARE(transcription.terms, started.terms);
        const ScriptedProvider::Call edit = openai.calls.last();
        QCOMPARE(edit.operation, "edit");
        // Compares the whole set of preferences, so an edit that picked up any changed setting,
        // not just the text model, would fail here.
        QCOMPARE(edit.prefs, started);
        const QString text = editFails ? "hello world" : "Edited: hello world";
        QCOMPARE(h.target->delivered, inserted ? QStringList{text} : QStringList());
        QCOMPARE(h->lastText(), text);
        QCOMPARE(h->entries().size(), 1);
    }

    // Provider text reaches terminals and the screen: control characters other than line breaks
    // and tabs are gone before it is delivered, stored or shown; a text of nothing else is no
    // answer.
    void providerTextLosesControlCharacters_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "Hello, world."
                               << "Hello, world.";
        // Just the control characters go, not the sequence they introduce: ESC[31m leaves [31m,
        // which a terminal shows as plain text. The literal is split before done because d is a
        // hexadecimal digit and would otherwise be read as part of \x07.
        QTest::newRow("escape sequences") << "\x1b[31mred\x1b[0m \x1b]0;title\x07"
                                             "done"
                                          << "[31mred[0m ]0;titledone";
        QTest::newRow("bracketed paste end") << "a\x1b[201~\nrm -rf ~"
                                             << "a[201~\nrm -rf ~";
        // Put together from QChar values because a lone byte from 0x80 to 0x9f in a literal is not
        // valid UTF-8. These code points must go too, as some terminals treat 0x9b like ESC
        // followed by a bracket.
        QTest::newRow("C1 controls") << QString(QStringLiteral("a") + QChar(0x9b) + "31mb" +
                                                QChar(0x85) + "c" + QChar(0x9f) + "d")
                                     << "a31mbcd";
        // The NUL is added as a QChar, since within a plain literal it would end the string and
        // the rest of the row would not be tested.
        QTest::newRow("NUL, bell, backspace, delete")
            << QString(QStringLiteral("x") + QChar(0) + "y" + QChar(0x07) + "z" + QChar(0x08) +
                       "w" + QChar(0x7f) + "v")
            << "xyzwv";
        QTest::newRow("vertical tab and form feed") << "one\vtwo\fthree"
                                                    << "onetwothree";
        QTest::newRow("line breaks and tabs kept") << "line one\nline two\r\n\tindented"
                                                   << "line one\nline two\r\n\tindented";
        // The spaces sit inside the controls, so trimming has to come after the removal; done
        // first, it would stop at the ESC and leave them in place.
        QTest::newRow("controls at the ends") << "\x1b\x07  Hi there \x1b"
                                              << "Hi there";
        QTest::newRow("Czech and emoji kept") << "Příliš žluťoučký kůň 🐎"
                                              << "Příliš žluťoučký kůň 🐎";
        // A null QString marks the rows where nothing usable remains; the test asks isNull(),
        // which is false for an empty literal.
        QTest::newRow("controls only") << "\x1b\x07\x08" << QString();
    }

    void providerTextLosesControlCharacters() {
        QFETCH(QString, answer);
        QFETCH(QString, kept);
        Harness h;
        ready(h);
        ScriptedProvider& openai = h.provider(AIProvider::openai);

        // As a transcript.
        openai.transcriptReplies << Reply::answering(answer);
        dictate(h);
        if (kept.isNull()) {
            QVERIFY(h->pendingAudio());
            // Compares just the beginning, because the hint about retrying the recording follows.
            QVERIFY(h->message().startsWith(
                "The provider did not return a usable transcript or model list."));
            QVERIFY(h.target->delivered.isEmpty());
            // Without this the kept recording would block the dictations in the rest of the test.
            h->discardPending();
        } else {
            QCOMPARE(openai.calls.last().input, kept); // the editor gets it clean too
            QCOMPARE(h->entries().first().original, kept);
        }

        // As an edited text; with nothing left, the transcript is used.
        openai.editReplies << Reply::answering(answer);
        // A second dictation whose transcript is the default "hello world", so the answer under
        // test now passes through the edit alone.
        dictate(h);
        const QString output = kept.isNull() ? QStringLiteral("hello world") : kept;
        QCOMPARE(h.target->delivered.last(), output);
        QCOMPARE(h->lastText(), output);
        QCOMPARE(h->entries().first().output, output);

        // As a re-edited text.
        openai.editReplies << Reply::answering("before");
        // Gives the newest entry a known output. If the re-edit brings nothing usable, it must
        // keep "before" and not fall back to the transcript as a first edit does.
        dictate(h);
        openai.editReplies << Reply::answering(answer);
        h->reprocess(h->entries().first());
        QCOMPARE(h->entries().first().output, kept.isNull() ? QStringLiteral("before") : kept);
        QCOMPARE(Json::decode<QList<Entry>>(h.readDataFile("history.json")), h->entries());
    }

    void reprocess_data() {
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<QString>("output");
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("keyKept");

        QTest::newRow("edited in the current style") << Arrange([](Harness& h) {
            h.change([](Preferences& p) { p.style = Style::casual; });
        }) << "Edited: hello world" << Style::casual << ""
                                                     << true;
        // With enhancement off, re-editing puts the transcript back in place of the earlier edit,
        // and the entry's style becomes raw to match.
        QTest::newRow("enhancement off: the original")
            << Arrange([](Harness& h) { h.change([](Preferences& p) { p.enhancement = false; }); })
            << "hello world" << Style::raw << "" << true;
        // Gemini becomes the editor without a key, so the re-edit ends before any request, and the
        // entry keeps its text and style.
        QTest::newRow("no editing key") << Arrange([](Harness& h) {
            h.change([](Preferences& p) { p.editingProvider = AIProvider::gemini; });
        }) << "Hello, world." << Style::standard
                                        << "Verify your editing key." << true;
        QTest::newRow("the key is rejected")
            << Arrange([](Harness& h) {
                   h.provider(AIProvider::openai).editReplies
                       << Reply::failing(ConnectionIssue::unauthorized);
               })
            << "Hello, world." << Style::standard
            << "The provider rejected the key. Verify or replace it." << false;
    }

    void reprocess() {
        QFETCH(Arrange, arrange);
        Harness h;
        ready(h);
        // Differs from both the transcript "hello world" and the default edit "Edited: hello
        // world", so the output tells whether the entry was re-edited, reset or left alone.
        h.provider(AIProvider::openai).editReplies << Reply::answering("Hello, world.");
        dictate(h);
        const Entry before = h->entries().first();
        QCOMPARE(before.output, "Hello, world.");
        const int shows = h.panel->shows;
        // Clears the message left by the dictation; in the rows that expect an empty one, it would
        // otherwise hide that re-editing says nothing on success.
        h->setMessage(QString());
        // Applied after the dictation, so the changed settings and the queued rejection affect the
        // re-edit and not the entry it starts from.
        arrange(h);

        h->reprocess(before);
        QCOMPARE(h->phase(), Phase::idle);
        QTEST(h->message(), "message");
        const Entry after = h->entries().first();
        QTEST(after.output, "output");
        QTEST(after.style, "style");
        // A re-edit rewrites the entry in place: its identity, date, transcript and duration stay,
        // and only output and style may change.
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.date, before.date);
        QCOMPARE(after.original, before.original);
        QCOMPARE(after.duration, before.duration);
        QCOMPARE(Json::decode<QList<Entry>>(h.readDataFile("history.json")), h->entries());
        QTEST(h->credentials().contains(AIProvider::openai), "keyKept");
        // Re-editing never touches the overlay, the last text or the target.
        QCOMPARE(h.panel->shows, shows);
        QCOMPARE(h->lastText(), "Hello, world.");
        QCOMPARE(h.target->delivered.size(), 1);
    }

    void reprocessedEntryDeletedMeanwhile() {
        Harness h;
        ready(h);
        dictate(h);
        dictate(h);
        const QList<Entry> entries = h->entries();
        h.provider(AIProvider::openai).hold = true;
        h->reprocess(entries.first());
        QCOMPARE(h->phase(), Phase::reprocessing);
        // Deletes the first entry while its re-edit is waiting; changing the history is allowed in
        // this phase.
        QVERIFY(h->replace({entries.last()}));

        h.provider(AIProvider::openai).release();
        QCOMPARE(h->phase(), Phase::idle);
        // The answer has no entry to go to and is dropped. Writing it back would bring a deleted
        // text into the history again.
        QCOMPARE(h->entries(), QList<Entry>{entries.last()});
    }

    void replaceFollowsTheDisk() {
        Harness h;
        ready(h);
        dictate(h);
        const QList<Entry> entries = h->entries();
        breakDataDirectory(h);
        // An empty list clears the history. As the save fails, the old entries stay in memory too;
        // otherwise they would seem deleted and return at the next start.
        QVERIFY(!h->replace({}));
        QCOMPARE(h->entries(), entries);
        QCOMPARE(h->message(), storageEn);
    }
};

// Defines a main() of its own, as the key tests do, so the two cannot be linked into one program.
QTEST_GUILESS_MAIN(ProcessingTest)
#include "tst_studio_processing.moc"
