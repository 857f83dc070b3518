// The controller's texts in English and Czech: error explanations, page titles, phase names,
// style names, and the language rule.
#include "Harness.h"

#include "Errors.h"

#include <QTest>

// Brings the controller into the states that produce text and compares the wording in each
// language. Error explanations are reached by letting a scripted transcription throw, phase names
// by holding the provider and releasing it one request at a time. Titles and style names are asked
// for directly, in enum order. Languages other than Czech are expected to read as English, which
// the "de" cases check.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
using Reply = ScriptedProvider::Reply;

// An exception_ptr lets one data column carry unrelated exception types, here ConnectionIssue and,
// in the last row, FileError.
std::exception_ptr issue(ConnectionIssue::Kind kind) {
    return std::make_exception_ptr(ConnectionIssue(kind));
}

// Builds the controller first, because the language is changed through its preferences. The
// harness returned is the one passed in, so callers may ignore the result.
Harness& studioIn(Harness& h, const QString& language) {
    h.make();
    h.change([&](Preferences& p) { p.language = language; });
    return h;
}
} // namespace

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void explanations_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("czech");

        QTest::newRow("unauthorized") << issue(ConnectionIssue::unauthorized)
                                      << "The provider rejected the key. Verify or replace it."
                                      << "API odmítlo klíč. Ověřte jej nebo zadejte nový.";
        QTest::newRow("forbidden")
            << issue(ConnectionIssue::forbidden) << "The key lacks the required permissions."
            << "Klíč nemá potřebné oprávnění.";
        QTest::newRow("model unavailable")
            << issue(ConnectionIssue::modelUnavailable) << "The selected model is unavailable."
            << "Vybraný model není dostupný.";
        QTest::newRow("rate limit")
            << issue(ConnectionIssue::rateLimit)
            << "The provider reported a limit. Check your balance or try again later."
            << "API hlásí limit. Zkontrolujte kredit nebo to zkuste později.";
        QTest::newRow("network") << issue(ConnectionIssue::network)
                                 << "Could not reach the provider. Check your network."
                                 << "Připojení k poskytovateli selhalo. Zkontrolujte síť.";
        QTest::newRow("service") << issue(ConnectionIssue::service)
                                 << "The request could not be completed."
                                 << "Požadavek se nepodařilo dokončit.";
        QTest::newRow("malformed")
            << issue(ConnectionIssue::malformed)
            << "The provider did not return a usable transcript or model list."
            << "API nevrátilo použitelný text nebo seznam modelů.";
        QTest::newRow("too large")
            << issue(ConnectionIssue::tooLarge) << "The recording exceeds the provider limit."
            << "Nahrávka překračuje limit poskytovatele.";
        // An error that is not a ConnectionIssue gets the same general text as the service issue.
        // Its own wording, "cannot read the recording", must not reach the user.
        QTest::newRow("unreadable file")
            << std::make_exception_ptr(FileError("cannot read the recording"))
            << "The request could not be completed."
            << "Požadavek se nepodařilo dokončit.";
    }

    // Seen through a failed transcription, whose message is the explanation and a retry hint.
    void explanations() {
        QFETCH(std::exception_ptr, error);
        // Each language gets a new Harness, so the failed recording of one pass is not still
        // pending in the next.
        for (const QString language : {"en", "cs", "de"}) {
            Harness h;
            studioIn(h, language);
            // Turns off the editing step, leaving the transcription as the only request after
            // connect() that can fail.
            h.change([](Preferences& p) { p.enhancement = false; });
            h.connect();
            h.provider(AIProvider::openai).transcriptReplies << Reply::throwing(error);
            h.record();
            h->finish();
            QFETCH(QString, english);
            QFETCH(QString, czech);
            // The message is the explanation, a space and the retry hint, both in the same
            // language. For "de" this takes the English branch.
            const QString expected = language == "cs"
                                         ? czech + " Nahrávku můžete zopakovat v Diktování."
                                         : english + " Retry the recording in Dictation.";
            QCOMPARE(h->message(), expected);
        }
    }

    void names_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("styles");
        QTest::addColumn<QStringList>("phases"); // idle, recording, transcribing, editing

        // Compared by position with allCases<Page>(), so a page that is added or moved needs the
        // same change in the English and the Czech list.
        const QStringList titlesEn{"Overview",   "Dictation",    "History",
                                   "Vocabulary", "AI providers", "Shortcuts",
                                   "Appearance", "Privacy",      "Settings"};
        // Follows the order of allCases<Style>() in the same way.
        const QStringList stylesEn{"Raw",   "Standard", "Professional", "Casual",
                                   "Email", "Coding",   "Custom"};
        // These follow the order in which one dictation passes through the phases, not an enum, so
        // names() has to collect them in that sequence.
        const QStringList phasesEn{"Ready", "Recording", "Transcribing…", "Editing text…"};
        QTest::newRow("en") << "en" << titlesEn << stylesEn << phasesEn;
        QTest::newRow("other languages read English") << "de" << titlesEn << stylesEn << phasesEn;
        QTest::newRow("cs") << "cs" << QStringList{"Přehled", "Diktování",        "Historie",
                                                   "Slovník", "AI poskytovatelé", "Zkratky",
                                                   "Vzhled",  "Soukromí",         "Nastavení"}
                            << QStringList{"Bez úprav",  "Standardní", "Profesionální",
                                           "Neformální", "Email",      "Programování",
                                           "Vlastní"}
                            << QStringList{"Připraveno", "Nahrávání", "Přepisuji řeč…",
                                           "Upravuji text…"};
    }

    void names() {
        QFETCH(QString, language);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, styles);
        QFETCH(QStringList, phases);
        Harness h;
        studioIn(h, language);

        QStringList shownTitles;
        for (const Page page : allCases<Page>())
            shownTitles << h->title(page);
        QCOMPARE(shownTitles, titles);
        QStringList shownStyles;
        for (const Style style : allCases<Style>())
            shownStyles << h->styleName(style);
        QCOMPARE(shownStyles, styles);

        ScriptedProvider& openai = h.provider(AIProvider::openai);
        // Taken before anything has run, which gives the idle name.
        QStringList shownPhases{h->phaseName()};
        h.connect();
        // Must come after connect(), whose verification would otherwise stay pending and leave no
        // usable provider for the recording.
        openai.hold = true;
        h.record();
        shownPhases << h->phaseName();
        h->finish();
        shownPhases << h->phaseName();
        // Ends the transcription only. The hold is still on and enhancement was left enabled, so
        // the editing request that follows waits in turn and its phase name can be read.
        openai.release();
        shownPhases << h->phaseName();
        // Lets the editing finish, so that the dictation ends and leaves the entry that is
        // reprocessed below.
        openai.release();
        QCOMPARE(shownPhases, phases);

        // Re-editing reads like editing.
        h->reprocess(h->entries().first());
        // The provider is still on hold, so the new editing request stays pending and the phase
        // can be checked.
        QCOMPARE(h->phase(), Phase::reprocessing);
        QCOMPARE(h->phaseName(), phases.last());
    }

    void shownMessagesStayInTheirLanguage() {
        Harness h;
        studioIn(h, "en");
        // No provider is connected, so the start is refused with a message. That makes it a quick
        // way to get a text in the current language.
        h->startRecording();
        const QString english = h->message();
        QCOMPARE(english, "Verify the key and choose an available model in AI providers.");
        h.change([](Preferences& p) { p.language = "cs"; });
        // The message is kept as finished text, not as something translated on display, so
        // switching the language leaves it alone.
        QCOMPARE(h->message(), english);
        // The same refusal again, now worded in Czech: the language is looked up when the message
        // is made.
        h->startRecording();
        QCOMPARE(h->message(), "V AI poskytovatelích ověřte klíč a zvolte dostupný model.");
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TextsTest)
#include "tst_studio_texts.moc"
