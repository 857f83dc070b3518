// A finished recording: transcription, editing, delivery, history, the pending recording with
// retry and discard, and the re-editing of history entries.
#include "Harness.h"

#include "Json.h"

#include <QDir>
#include <QTest>

using Arrange = std::function<void(Harness&)>;
Q_DECLARE_METATYPE(Arrange)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
using Reply = ScriptedProvider::Reply;

const QString inserted = QStringLiteral("Text inserted.");
const QString transcriptInApp = QStringLiteral("Your transcript is available in Dictation.");
const QString storageEn =
    QStringLiteral("Local storage error. Check disk space and access to your data.");

// A controller with a verified OpenAI key, ready to dictate.
void ready(Harness& h, const std::function<void(Preferences&)>& edit = {}) {
    h.make();
    if (edit)
        h.change(edit);
    h.connect();
}

void dictate(Harness& h, double seconds = 1) {
    h.record(seconds);
    h->finish();
}

// Makes every later write into the data directory fail, even for root.
void breakDataDirectory(Harness& h) {
    QDir(h.dataDirectory()).removeRecursively();
    QFile blocker(h.dataDirectory());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}
} // namespace

class ProcessingTest : public QObject {
    Q_OBJECT

private slots:
    void dictationStepByStep() {
        Harness h;
        ready(h);
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        openai.hold = true;
        QList<Phase> phases;
        QObject::connect(h.studio.get(), &Studio::phaseChanged, [&] { phases << h->phase(); });

        dictate(h, 2.5);
        QCOMPARE(h->phase(), Phase::transcribing);
        const ScriptedProvider::Call transcription = openai.calls.last();
        QCOMPARE(transcription.operation, "transcribe");
        QCOMPARE(transcription.key, "sk-openai");
        QCOMPARE(transcription.model, "gpt-transcribe");
        QVERIFY(transcription.fileExisted);
        QCOMPARE(h.audioFiles().size(), 1);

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
        QTest::newRow("no target")
            << false << Outcome::inserted << "Your text is available in Dictation."
            << "Text je dostupný v Diktování.";
    }

    void outcomes() {
        QFETCH(bool, target);
        QFETCH(Outcome, outcome);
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
        QCOMPARE(h.provider(AIProvider::openai).operations(),
                 (QStringList{"models", "transcribe"}));
        QVERIFY(h.provider(AIProvider::gemini).calls.isEmpty());
        QCOMPARE(h->entries().first().original, h->entries().first().output);
        QCOMPARE(h->entries().first().style, Style::raw);
        QCOMPARE(h->message(), inserted);
    }

    void editingFailure_data() {
        QTest::addColumn<bool>("keyLost");
        QTest::addColumn<std::optional<bool>>("keepInApp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("delivered");

        const QString unavailable = QStringLiteral("The selected model is unavailable. ");
        const QString rejected =
            QStringLiteral("The provider rejected the key. Verify or replace it. ");
        const QString used = QStringLiteral("Used the original transcript. ");
        QTest::newRow("edit fails")
            << false << std::optional<bool>() << unavailable + used + inserted << true;
        QTest::newRow("edit fails, keep-in-app off")
            << false << std::optional<bool>(false) << unavailable + used + inserted << true;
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
            h->verify(QStringLiteral("sk-gemini"), AIProvider::gemini, false);
            h.record();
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
        QCOMPARE(h->connected(), !inTranscription);
    }

    void automaticInsertionOff() {
        Harness h;
        ready(h, [](Preferences& p) { p.autoInsert = false; });
        dictate(h);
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
        h->startRecording(false, true);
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
            h.writeDataFile("history.json", "not json");
            ready(h);
        });
        QTest::newRow("save fails") << Arrange([](Harness& h) {
            ready(h);
            breakDataDirectory(h);
        });
    }

    void historyNotSaved() {
        QFETCH(Arrange, arrange);
        Harness h;
        arrange(h);
        dictate(h);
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
        QVERIFY(h->pendingAudio());
        const PendingAudio pending = *h->pendingAudio();
        QVERIFY(QFile::exists(pending.file));
        QCOMPARE(pending.duration, 3.0);
        QVERIFY(h->entries().isEmpty());
        QVERIFY(h.target->delivered.isEmpty());
        QVERIFY(h->connected()); // a network failure forgets nothing

        // The kept recording blocks new ones until it is retried.
        h->startRecording(false, false);
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h.recorder->starts, 1);

        // A retry that fails again keeps the same file.
        openai.transcriptReplies << Reply::failing(ConnectionIssue::rateLimit);
        h->retryTranscription();
        QCOMPARE(h->pendingAudio(), pending);
        QVERIFY(QFile::exists(pending.file));

        // A successful retry never inserts into another application.
        h->retryTranscription();
        QVERIFY(!h->pendingAudio());
        QVERIFY(!QFile::exists(pending.file));
        QVERIFY(h.target->delivered.isEmpty());
        QCOMPARE(h->entries().size(), 1);
        QCOMPARE(h->entries().first().duration, 3.0);
        QCOMPARE(openai.calls.last().input, "hello world");
        if (language == "en")
            QCOMPARE(h->message(), transcriptInApp);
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
        h.provider(AIProvider::gemini).transcriptReplies
            << Reply::failing(ConnectionIssue::service);
        dictate(h);
        QVERIFY(h->pendingAudio());
        QVERIFY(h->removeKey(AIProvider::gemini));

        h->retryTranscription();
        QTEST(h->message(), "message");
        QVERIFY(h->pendingAudio());
        QVERIFY(QFile::exists(h->pendingAudio()->file));
        QCOMPARE(h.provider(AIProvider::gemini).operations().count("transcribe"), 1);
    }

    void discardPending() {
        Harness h;
        ready(h);
        h.provider(AIProvider::openai).transcriptReplies
            << Reply::failing(ConnectionIssue::service);
        dictate(h);
        const QString file = h->pendingAudio()->file;
        const QString message = h->message();

        h->discardPending();
        QVERIFY(!h->pendingAudio());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(h->message(), message);
        dictate(h);
        QCOMPARE(h->entries().size(), 1);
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
        QTest::newRow("enhancement off: the original")
            << Arrange([](Harness& h) { h.change([](Preferences& p) { p.enhancement = false; }); })
            << "hello world" << Style::raw << "" << true;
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
        h.provider(AIProvider::openai).editReplies << Reply::answering("Hello, world.");
        dictate(h);
        const Entry before = h->entries().first();
        QCOMPARE(before.output, "Hello, world.");
        const int shows = h.panel->shows;
        h->setMessage(QString());
        arrange(h);

        h->reprocess(before);
        QCOMPARE(h->phase(), Phase::idle);
        QTEST(h->message(), "message");
        const Entry after = h->entries().first();
        QTEST(after.output, "output");
        QTEST(after.style, "style");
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
        QVERIFY(h->replace({entries.last()}));

        h.provider(AIProvider::openai).release();
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h->entries(), QList<Entry>{entries.last()});
    }

    void replaceFollowsTheDisk() {
        Harness h;
        ready(h);
        dictate(h);
        const QList<Entry> entries = h->entries();
        breakDataDirectory(h);
        QVERIFY(!h->replace({}));
        QCOMPARE(h->entries(), entries);
        QCOMPARE(h->message(), storageEn);
    }
};

QTEST_GUILESS_MAIN(ProcessingTest)
#include "tst_studio_processing.moc"
