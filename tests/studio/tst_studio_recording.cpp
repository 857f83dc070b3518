// The recording half of a dictation: construction from storage, the start checks, the style
// choice, metering, finish/cancel/interrupt, feedback and the notice.
#include "Harness.h"

#include "Json.h"

#include <QSignalSpy>
#include <QTest>

using Arrange = std::function<void(Harness&)>;
// Lets a std::function travel through QVariant, so startRefusals can take its set-up step from a
// data column. The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Arrange)

namespace {
// Expected texts are spelled out here in both languages, so a changed wording in the studio fails
// the construction rows until this copy is changed too.
const QString storageEn =
    QStringLiteral("Local storage error. Check disk space and access to your data.");
const QString storageCs =
    QStringLiteral("Chyba místního úložiště. Zkontrolujte volné místo a přístup k datům.");

// Default preferences with one field changed. Encoded as JSON they serve as a readable settings
// file whose language shows whether it was really loaded.
Preferences czech() {
    Preferences prefs;
    prefs.language = QStringLiteral("cs");
    return prefs;
}

} // namespace

class RecordingTest : public QObject {
    Q_OBJECT

private slots:
    // The device may let the event loop run while it stops; the meter then finds it no longer
    // recording. That is the end the user asked for, not the device going away: the text is
    // still inserted.
    void finishingIsNotTheDeviceStopping() {
        Harness h;
        h.make();
        h.change([](Preferences& p) { p.enhancement = false; });
        h.connect();
        h->startRecording();
        h.recorder->time = 2;
        // Advances the clock by one meter interval from inside the recorder's stop, so the tick
        // lands in the middle of finish(). Without this hook the meter would never meet a recorder
        // that is already ending.
        h.recorder->whileEnding = [&] { h.clock->advance(0.085); };
        h->finish();
        QTRY_COMPARE(h->phase(), Phase::idle);
        QCOMPARE(h.target->delivered, QStringList{"hello world"});
        QCOMPARE(h->message(), "Text inserted.");
        QCOMPARE(h.keys->clears, 0); // nothing took the shortcut for interrupted
    }

    void construction_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("message");

        // Encoded with the application's own Json, so the readable rows follow the storage format
        // when it changes; the broken ones below are written by hand.
        const QByteArray cs = Json::encode(czech());
        const QByteArray one = Json::encode(QList<Entry>{Entry("a", "A", Style::raw, 1)});
        // Without readable settings the studio keeps the language of a default Preferences. Taking
        // it from there, and choosing the expected message by it, keeps these rows valid whichever
        // language that is.
        const QString system = Preferences().language;
        QTest::newRow("nothing stored")
            << QByteArray() << QByteArray() << false << system << 0 << QString();
        QTest::newRow("both read") << cs << one << false << "cs" << 1 << QString();
        // The history in this row is readable, yet no entries are expected: one unreadable file
        // locks storage as a whole. The message comes in the default language because the stored
        // one could not be read.
        QTest::newRow("settings unreadable")
            << QByteArray("{\"language\":") << one << true << system << 0
            << (system == "cs" ? storageCs : storageEn);
        // Here the settings do load, hence "cs" and the Czech message, while the history is valid
        // JSON that is refused for its style value. The locked state must then protect the good
        // settings file as well.
        QTest::newRow("history with an unknown style")
            << cs
            << QByteArray(
                   R"([{"id":"6F1B1A52-4C1D-4F7C-9E55-0B7D3C2A9E10","date":0,"original":"a","output":"a","style":"Raw","duration":1}])")
            << true << "cs" << 0 << storageCs;
        // QByteArray("") is empty but not null, so construction() writes a file of zero bytes.
        // That counts as damaged storage, unlike the null arrays of the first row, which mean that
        // no file exists.
        QTest::newRow("empty history file")
            << cs << QByteArray("") << true << "cs" << 0 << storageCs;
    }

    void construction() {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, history);
        QFETCH(bool, locked);
        Harness h;
        // The files have to be in place before make(), because the studio reads them while it is
        // being constructed. The test is for null, not empty, so that the zero-byte history still
        // gets written.
        if (!settings.isNull())
            h.writeDataFile("settings.json", settings);
        if (!history.isNull())
            h.writeDataFile("history.json", history);
        h.make();

        QCOMPARE(h->storageLocked(), locked);
        QTEST(h->prefs().language, "language");
        QTEST(int(h->entries().size()), "entries");
        QTEST(h->message(), "message");
        QCOMPARE(h->phase(), Phase::idle);

        // Nothing is written back at construction; while locked, nothing ever is.
        QCOMPARE(QFile::exists(h.dataFile("settings.json")), !settings.isNull());
        // Toggling the value guarantees a real difference whatever was loaded. Setting equal
        // preferences writes nothing, so a fixed value could make the unlocked branch fail for the
        // wrong reason.
        h.change([](Preferences& prefs) { prefs.gmail = !prefs.gmail; });
        if (locked) {
            // Compared byte for byte with what was put there, so that even rewriting the same data
            // in another layout would be noticed.
            QCOMPARE(h.readDataFile("settings.json"), settings);
            QCOMPARE(h.readDataFile("history.json"), history);
        } else {
            QVERIFY(QFile::exists(h.dataFile("settings.json")));
        }
    }

    void startRefusals_data() {
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");

        // One arrangement with its message in both languages. The loop at the end turns each case
        // into two rows, so the eight cases give sixteen.
        struct Case {
            const char* name;
            Arrange arrange;
            const char* english;
            const char* czech;
        };
        const Case cases[] = {
            {"pending recording",
             [](Harness& h) {
                 // The queued network failure makes the transcription in finish() fail, which
                 // leaves that recording waiting for a retry. Until it is dealt with, a new start
                 // must be refused.
                 h.connect();
                 h.change([](Preferences& p) { p.enhancement = false; });
                 h.provider(AIProvider::openai).transcriptReplies
                     << ScriptedProvider::Reply::failing(ConnectionIssue::network);
                 h.record();
                 h->finish();
             },
             "Retry the previous recording or discard it in Dictation.",
             "V Diktování zopakujte přepis předchozí nahrávky nebo ji zahoďte."},
            {"no key", [](Harness&) {},
             "Verify the key and choose an available model in AI providers.",
             "V AI poskytovatelích ověřte klíč a zvolte dostupný model."},
            {"key of another provider",
             [](Harness& h) {
                 // A verified OpenAI key does not help once speech is switched to Groq: the check
                 // looks at the provider chosen for speech, not at whether some key exists.
                 h.connect(AIProvider::openai);
                 h.change([](Preferences& p) { p.speechProvider = AIProvider::groq; });
             },
             "Verify the key and choose an available model in AI providers.",
             "V AI poskytovatelích ověřte klíč a zvolte dostupný model."},
            {"speech model not offered",
             [](Harness& h) {
                 // The reply must be queued before connect(), which asks for the models. This list
                 // has an editing model but lacks the selected speech model; the later editing
                 // case turns that round, offering gpt-transcribe without gpt-4.1-mini, so it gets
                 // past the speech check.
                 h.provider(AIProvider::openai).modelReplies
                     << ScriptedProvider::Reply::offering({"gpt-4o-transcribe", "gpt-4.1-mini"});
                 h.connect();
             },
             "Verify the key and choose an available model in AI providers.",
             "V AI poskytovatelích ověřte klíč a zvolte dostupný model."},
            {"microphone not allowed",
             [](Harness& h) {
                 h.connect();
                 h.recorder->allowed = false;
             },
             "Allow microphone access in Settings.", "Povolte mikrofon v nastavení aplikace."},
            {"no key for the editing provider",
             [](Harness& h) {
                 // The OpenAI key satisfies the speech check, so the refusal comes from the
                 // editing provider alone. It applies because enhancement is left on; Raw style
                 // would need no editing model.
                 h.connect();
                 h.change([](Preferences& p) { p.editingProvider = AIProvider::gemini; });
             },
             "Choose an available editing model or Raw style.",
             "Pro úpravy zvolte přístupný model nebo styl Bez úprav."},
            {"editing model not offered",
             [](Harness& h) {
                 h.provider(AIProvider::openai).modelReplies
                     << ScriptedProvider::Reply::offering({"gpt-transcribe", "gpt-4.1"});
                 h.connect();
             },
             "Choose an available editing model or Raw style.",
             "Pro úpravy zvolte přístupný model nebo styl Bez úprav."},
            {"microphone fails to start",
             [](Harness& h) {
                 // All the checks before the device pass here and the recorder itself fails. This
                 // is the row where a start could leave an audio file behind, which the comparison
                 // of files in startRefusals() would show.
                 h.connect();
                 h.recorder->failStart = true;
             },
             "Could not start the microphone. Check the sound input.",
             "Mikrofon se nepodařilo spustit. Zkontrolujte vstup zvuku."},
        };
        // The texts are plain char arrays, so they go through fromUtf8 to keep the Czech accents
        // intact.
        for (const Case& c : cases) {
            QTest::addRow("%s, en", c.name) << c.arrange << "en" << QString::fromUtf8(c.english);
            QTest::addRow("%s, cs", c.name) << c.arrange << "cs" << QString::fromUtf8(c.czech);
        }
    }

    void startRefusals() {
        QFETCH(Arrange, arrange);
        QFETCH(QString, language);
        Harness h;
        h.make();
        // The language is set before arrange() runs, so whatever the arrangement triggers already
        // happens in the language under test.
        h.change([&](Preferences& p) { p.language = language; });
        arrange(h);
        // Taken after arrange(), since the pending recording may already have a file of its own.
        // The refused start must neither add to these files nor remove from them.
        const QStringList filesBefore = h.audioFiles();

        h->shortcut(true);
        QCOMPARE(h->phase(), Phase::idle);
        QTEST(h->message(), "message");
        QVERIFY(h.panel->visible);
        QCOMPARE(h.audioFiles(), filesBefore);

        // The gesture was reset: the release does nothing and the next press tries again.
        h->shortcut(false);
        QCOMPARE(h->phase(), Phase::idle);
        // Clearing the message makes the next check meaningful: the text can be there again only
        // if the second press was really evaluated, not left over from the first.
        h->setMessage(QString());
        h->shortcut(true);
        QTEST(h->message(), "message");
        QCOMPARE(h->phase(), Phase::idle);
    }

    void chosenMicrophone_data() {
        QTest::addColumn<QString>("microphone"); // null: none chosen
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString usb = QStringLiteral("alsa_input.usb-Blue_Yeti-00.analog-stereo");
        QTest::newRow("none chosen: the default") << QString() << true << "en" << QString();
        QTest::newRow("chosen and connected") << usb << true << "en" << QString();
        QTest::newRow("chosen but missing, en")
            << usb << false << "en"
            << "The chosen microphone is not connected. Recording from the system default.";
        QTest::newRow("chosen but missing, cs")
            << usb << false << "cs"
            << "Zvolený mikrofon není připojen. Nahrává se z výchozího systémového mikrofonu.";
    }

    void chosenMicrophone() {
        QFETCH(QString, microphone);
        QFETCH(bool, connected);
        QFETCH(QString, language);
        Harness h;
        h.make();
        h.change([&](Preferences& p) {
            p.language = language;
            p.enhancement = false;
            if (!microphone.isNull())
                p.microphone = microphone;
        });
        // Marks the chosen device as absent before the start. The recorder is still expected to be
        // asked exactly once, with the chosen id; the fallback shows in the message, not in a
        // second request.
        if (!connected)
            h.recorder->missing << microphone;
        h.connect();
        QVERIFY(!h->message().isEmpty()); // the key's verification, which the start replaces

        h->startRecording();
        QCOMPARE(h->phase(), Phase::recording);
        QCOMPARE(h.recorder->inputs, QStringList{microphone}); // none chosen: an empty id
        QTEST(h->message(), "message");
        // Half a second covers five meter ticks of 0.085 s (0.425 s), so the warning about a
        // missing microphone must outlive the regular updates and not just the start.
        h.clock->advance(0.5);
        QCOMPARE(h->phase(), Phase::recording);
        QTEST(h->message(), "message");
    }

    void styleChoice_data() {
        QTest::addColumn<bool>("gmailRule");
        QTest::addColumn<bool>("gmailPage");
        QTest::addColumn<QString>("bundle"); // null: unknown application
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("enhancement");
        QTest::addColumn<Style>("expected");

        const QString code = QStringLiteral("code"); // Visual Studio Code, a default rule
        QTest::newRow("rule of the application")
            << false << false << code << false << true << Style::coding;
        QTest::newRow("no rule: the default style")
            << false << false << "org.gnome.TextEditor" << false << true << Style::professional;
        // A null bundle leaves the target's application unset, and styleChoice() adds a casual
        // rule under the empty name. Casual differs from the professional default, so the result
        // shows that the rule was used.
        QTest::newRow("unknown application: the rule for the empty name")
            << false << false << QString() << false << true << Style::casual;
        QTest::newRow("Gmail rule beats the application's rule")
            << true << true << code << false << true << Style::email;
        QTest::newRow("Gmail page without the Gmail rule")
            << false << true << code << false << true << Style::coding;
        QTest::newRow("test recording ignores rules and Gmail")
            << true << true << code << true << true << Style::professional;
        QTest::newRow("enhancement off: raw whatever the rules")
            << true << true << code << false << false << Style::raw;
    }

    void styleChoice() {
        QFETCH(bool, gmailRule);
        QFETCH(bool, gmailPage);
        QFETCH(QString, bundle);
        QFETCH(bool, test);
        QFETCH(bool, enhancement);
        QFETCH(Style, expected);
        Harness h;
        h.make();
        // Default style, empty-name rule, application rule and Gmail lead to four different
        // styles, so the style of the edit request tells which of them won.
        h.change([&](Preferences& p) {
            p.gmail = gmailRule;
            p.style = Style::professional;
            p.rules.insert(QString(), Style::casual);
            if (!enhancement)
                p.enhancement = false;
        });
        h.target->gmail = gmailPage;
        if (!bundle.isNull())
            h.target->bundle = bundle;
        h.connect();

        test ? h->startTest() : h->startRecording();
        QCOMPARE(h->phase(), Phase::recording);
        // Read before finish(), because the page is looked up at the start. The target is asked
        // once when the Gmail rule is on, even with enhancement off as in the last row, and not at
        // all for a test recording.
        QCOMPARE(h.target->gmailAsked, gmailRule && !test ? 1 : 0);
        h->finish();

        const auto& calls = h.provider(AIProvider::openai).calls;
        // Raw text needs no editing request, so the proof is its absence. For the other styles the
        // edit is the last call made and carries the chosen style.
        if (expected == Style::raw) {
            QVERIFY(!h.provider(AIProvider::openai).operations().contains("edit"));
        } else {
            QCOMPARE(calls.last().operation, "edit");
            QCOMPARE(calls.last().style, expected);
        }
    }

    void meterFollowsTheRecorder() {
        Harness h;
        h.make();
        h.connect();
        h->startRecording();
        // The spies are attached after the start, so signals sent while starting are not counted.
        QSignalSpy elapsed(h.studio.get(), &Studio::elapsedChanged);
        QSignalSpy meter(h.studio.get(), &Studio::meterChanged);
        h.recorder->time = 0.5;
        h.recorder->input = 0.25;

        // Pins the meter interval from both sides: at 0.084 s nothing has been read, and one more
        // millisecond makes 0.085 s and the first reading.
        h.clock->advance(0.084);
        QCOMPARE(h->elapsed(), 0.0);
        h.clock->advance(0.001);
        QCOMPARE(h->elapsed(), 0.5);
        QCOMPARE(h->meter(), 0.25);
        // Unchanged values notify nobody.
        h.clock->advance(0.085 * 3);
        QCOMPARE(elapsed.count(), 1);
        QCOMPARE(meter.count(), 1);
        // Changing the input alone must raise the meter count to 2 and leave elapsed at 1, which
        // shows that the two signals are decided separately.
        h.recorder->input = 0.5;
        h.clock->advance(0.085);
        QCOMPARE(meter.count(), 2);
        QCOMPARE(elapsed.count(), 1);
    }

    void lengthLimit_data() {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<double>("limit");
        // Limits in seconds: 2100 is 35 minutes and 3900 is 65 minutes. The limit depends on the
        // speech provider.
        QTest::newRow("Gemini") << AIProvider(AIProvider::gemini) << 2100.0;
        QTest::newRow("OpenAI") << AIProvider(AIProvider::openai) << 3900.0;
        QTest::newRow("Deepgram") << AIProvider(AIProvider::deepgram) << 3900.0;
    }

    void lengthLimit() {
        QFETCH(AIProvider, provider);
        QFETCH(double, limit);
        Harness h;
        h.make();
        h.change([&](Preferences& p) {
            p.speechProvider = provider;
            // The model has to move together with the provider, otherwise the start would be
            // refused for a model that provider does not offer.
            p.speechModel = provider.speechModels().first();
            p.enhancement = false;
        });
        h.connect(provider);
        h->startRecording();

        // The limit is measured by the recorder's own time, not by the clock, which here just
        // triggers the ticks. For Gemini, 2099.95 s keeps recording and 2100 s ends it, so the
        // limit itself is already too long.
        h.recorder->time = limit - 0.05;
        h.clock->advance(0.085);
        QCOMPARE(h->phase(), Phase::recording);
        h.recorder->time = limit;
        h.clock->advance(0.085);
        QCOMPARE(h->phase(), Phase::idle);
        // Reaching the limit finishes the dictation instead of dropping it: the audio is
        // transcribed once and stored with its full length.
        QCOMPARE(h.provider(provider).operations().count("transcribe"), 1);
        QCOMPARE(h->entries().first().duration, limit);
    }

    void interruptions_data() {
        QTest::addColumn<bool>("recorderStops"); // else the screen locks
        QTest::newRow("the recorder stops by itself") << true;
        QTest::newRow("the screen locks") << false;
    }

    void interruptions() {
        QFETCH(bool, recorderStops);
        Harness h;
        h.make();
        h.change([](Preferences& p) { p.enhancement = false; });
        h.connect();
        h->startRecording();
        h.recorder->time = 2;
        if (recorderStops) {
            // The studio learns of this from its next meter tick, so the clock has to move by one
            // interval. interrupt() in the other branch takes effect at once.
            h.recorder->stoppedByItself = true;
            h.clock->advance(0.085);
        } else {
            h->interrupt();
        }

        // Transcribed and stored as usual, but the text stays in the application.
        QCOMPARE(h->phase(), Phase::idle);
        QVERIFY(h.target->delivered.isEmpty());
        QCOMPARE(h->message(), "Your transcript is available in Dictation.");
        QCOMPARE(h->entries().size(), 1);
        QCOMPARE(h.keys->clears, 1);

        // The next recording starts with a clean slate.
        h.record();
        h->finish();
        // A single delivered text after two dictations: the interrupted one was not inserted late,
        // and its interruption did not carry over to this one.
        QCOMPARE(h.target->delivered, QStringList{"hello world"});
    }

    void finishAndInterruptOutsideRecording() {
        Harness h;
        h.make();
        h.connect();
        h->finish();
        h->cancel();
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h.recorder->starts, 0);

        // While transcribing: finishing changes nothing; interrupting keeps the text in the app.
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        // With hold set, the provider keeps its answers back until release(), which freezes the
        // studio in the transcribing phase while the test acts on it.
        openai.hold = true;
        h.record();
        h->finish();
        h->finish();
        QCOMPARE(openai.operations().count("transcribe"), 1);
        h->interrupt();
        QCOMPARE(h->phase(), Phase::transcribing);
        // Two releases are needed because enhancement is on: the first lets the transcription
        // through, the second the edit that follows it.
        openai.release();
        openai.release();
        QCOMPARE(h->phase(), Phase::idle);
        QVERIFY(h.target->delivered.isEmpty());
        QCOMPARE(h->message(), "Your transcript is available in Dictation.");
        QCOMPARE(h->entries().size(), 1);
    }

    void cancelAtEachPhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::newRow("recording") << Phase::recording;
        QTest::newRow("transcribing") << Phase::transcribing;
        QTest::newRow("editing") << Phase::editing;
        QTest::newRow("reprocessing") << Phase::reprocessing;
    }

    void cancelAtEachPhase() {
        QFETCH(Phase, phase);
        Harness h;
        h.make();
        h.connect();
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        // Reprocessing needs a stored entry, so a whole dictation runs first with answers flowing
        // freely; hold is set just before reprocess().
        if (phase == Phase::reprocessing) {
            h.record();
            h->finish();
            h->setMessage("before");
            openai.hold = true;
            h->reprocess(h->entries().first());
        } else {
            openai.hold = true;
            h.record();
            // A marker set after the start, which may change the message itself. Finding it again
            // after cancel() proves that cancelling announces nothing.
            h->setMessage("before");
            if (phase != Phase::recording)
                h->finish();
            // One release answers the transcription and moves on to editing, whose own request is
            // then held.
            if (phase == Phase::editing)
                openai.release();
        }
        QCOMPARE(h->phase(), phase);
        const QList<Entry> entries = h->entries();

        h->cancel();
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h->message(), "before");
        QVERIFY(!h->pendingAudio());
        QVERIFY(h.audioFiles().isEmpty());
        QCOMPARE(h->entries(), entries);
        // In the reprocessing row the first, completed dictation has already inserted its text, so
        // the target is not empty there.
        QVERIFY(h.target->delivered.isEmpty() || phase == Phase::reprocessing);
        QVERIFY(!h.panel->visible);
        // While recording, no request has gone out yet, so there is nothing to cancel at the
        // provider; in the other phases exactly one is under way.
        QCOMPARE(openai.cancelled, phase == Phase::recording ? 0 : 1);
        // Nothing happens later either.
        h.clock->advance(10);
        QCOMPARE(h->message(), "before");
    }

    void feedback_data() {
        QTest::addColumn<std::optional<bool>>("sounds");
        QTest::addColumn<std::optional<bool>>("haptics");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<int>("felt");
        QTest::newRow("absent: off")
            << std::optional<bool>() << std::optional<bool>() << QStringList() << 0;
        QTest::newRow("sounds") << std::optional<bool>(true) << std::optional<bool>(false)
                                << QStringList{"start", "finish"} << 0;
        // Haptics are counted rather than named: two for a dictation, as many as the sounds it
        // plays. The absent sounds value beside it must stay silent.
        QTest::newRow("haptics") << std::optional<bool>() << std::optional<bool>(true)
                                 << QStringList() << 2;
    }

    void feedback() {
        QFETCH(std::optional<bool>, sounds);
        QFETCH(std::optional<bool>, haptics);
        Harness h;
        h.make();
        h.change([&](Preferences& p) {
            p.soundFeedback = sounds;
            p.haptics = haptics;
        });
        h.connect();
        h.record();
        h->finish();
        QTEST(h.feedback->sounds, "played");
        QTEST(h.feedback->haptics, "felt");
    }

    void noticeHidesTheOverlay() {
        Harness h;
        h.make();
        h->announce("one");
        QVERIFY(h.panel->visible);
        h.clock->advance(3);
        h->announce("two"); // restarts the four seconds
        // By now 6.9 s have passed since "one" but 3.9 s since "two", so a timer that was not
        // restarted would have hidden the panel. Another 0.2 s makes 4.1 s and hides it.
        h.clock->advance(3.9);
        QVERIFY(h.panel->visible);
        h.clock->advance(0.2);
        QVERIFY(!h.panel->visible);
        QCOMPARE(h->message(), "two"); // the text itself stays
        // Both notices share one panel; a second announcement must not create another.
        QCOMPARE(h.panel->created, 1);

        // Never hidden under a running recording.
        h.connect();
        h->startRecording();
        h->announce("while recording");
        h.clock->advance(10);
        QVERIFY(h.panel->visible);
    }

    void withoutPanelNothingIsCreated() {
        Harness h;
        // The switch goes in through the setup, before the studio is constructed. Both a notice
        // and a full dictation follow, since each of them would otherwise show the panel.
        h.make([](StudioSetup& setup) { setup.showPanel = false; });
        h.connect();
        h->announce("x");
        h.record();
        h->finish();
        QCOMPARE(h.panel->created, 0);
    }

    void notificationsOnlyOnChange() {
        Harness h;
        h.make();
        QSignalSpy page(h.studio.get(), &Studio::pageChanged);
        QSignalSpy prefs(h.studio.get(), &Studio::prefsChanged);
        QSignalSpy connected(h.studio.get(), &Studio::connectedChanged);
        QSignalSpy available(h.studio.get(), &Studio::availableChanged);
        QSignalSpy phaseName(h.studio.get(), &Studio::phaseNameChanged);

        // The dashboard is the page the studio opens with, so this sets the current value again.
        // Like the equal preferences on the next line, it must send no signal and write no
        // settings file.
        h->setPage(Page::dashboard);
        h->setPrefs(h->prefs());
        QCOMPARE(page.count(), 0);
        QCOMPARE(prefs.count(), 0);
        QVERIFY(!QFile::exists(h.dataFile("settings.json")));
        h->setPage(Page::history);
        QCOMPARE(page.count(), 1);

        // The second connect() verifies the same key again and ends in the same state, so each
        // signal is expected once.
        h.connect();
        h.connect();
        QCOMPARE(connected.count(), 1);
        QCOMPARE(available.count(), 1);
        // Picks whichever language is not in use, so the change is real on any system. The phase
        // stays idle, yet its displayed name is translated and has to be announced again, while
        // the connection is not.
        h.change([](Preferences& p) { p.language = p.language == "cs" ? "en" : "cs"; });
        QCOMPARE(phaseName.count(), 1);
        QCOMPARE(connected.count(), 1);
    }
};

// Runs the tests under QCoreApplication, so they need no display. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RecordingTest)
#include "tst_studio_recording.moc"
