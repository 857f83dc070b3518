// The dictation page: the record button through a dictation's phases, the failed recording,
// the last text, the writing style with its instructions, the rules per application, and both
// languages.
#include "PageTest.h"

#include "ui/pages/DictationView.h"
#include "ui/views/StyleCombo.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/GrowingTextEdit.h"
#include "ui/widgets/SectionBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using PageTest::child;

namespace {
using Reply = ScriptedProvider::Reply;
} // namespace

// Each test works the page from two sides: through its controls, checking what reaches the studio,
// and through the studio and its preferences, checking what the page then shows. Replies come from
// a scripted provider, so a test decides whether a request succeeds, fails or waits.
class DictationPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Belongs to the frame's window once the frame is built, so it must not be deleted here and is
    // stale after cleanup().
    DictationView* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    // Looks the control up by object name on each call; a wrong name or type ends the program in
    // child() rather than returning null.
    QPushButton* button(const char* name) { return child<QPushButton>(page, name); }
    QLineEdit* identifier() { return child<QLineEdit>(page, "newRuleIdentifier"); }
    StyleCombo* ruleStyle() { return child<StyleCombo>(page, "newRuleStyle"); }

    // The rules as the page lists them, top to bottom: identifier and style name.
    QStringList listedRules() {
        // isHidden() tells whether a row itself was hidden, whatever its parents' state, so rows
        // that the page has put away are left out. findChildren follows the order of the child
        // list and not screen positions, so the order tested is that of the row widgets.
        QStringList rows;
        for (QWidget* row : page->findChildren<QWidget*>("ruleRow"))
            if (!row->isHidden())
                rows << child<QLabel>(row, "ruleIdentifier")->text() + " " +
                            child<QLabel>(row, "ruleStyle")->text();
        return rows;
    }

    // The match is exact, including case. Without a matching row the result is null, and handing
    // that to child() ends the program with "no parent to look for".
    QWidget* ruleRow(const QString& identifier) {
        for (QWidget* row : page->findChildren<QWidget*>("ruleRow"))
            if (!row->isHidden() && child<QLabel>(row, "ruleIdentifier")->text() == identifier)
                return row;
        return nullptr;
    }

    // Goes through the form as a user would, so the page's own checks apply: click() does nothing
    // while the button is disabled, and an unacceptable identifier then adds no rule. The combo's
    // item data is the style as an int, which is why the lookup casts it.
    void addRule(const QString& id, Style style) {
        identifier()->setText(id);
        ruleStyle()->setCurrentIndex(ruleStyle()->findData(int(style)));
        button("saveRule")->click();
    }

    // Goes past the form and replaces the whole rule map, defaults included, to give a test a
    // known starting list.
    void setRules(const QMap<QString, Style>& rules) {
        h->change([&](Preferences& prefs) { prefs.rules = rules; });
    }

private slots:
    // Runs before each test and each data row, giving it fresh preferences with the default rules.
    // No key is connected yet; tests that dictate call h->connect() themselves.
    void init() {
        h = std::make_unique<Harness>();
        h->make();
        PageTest::setLanguage(*h, "en");
        page = new DictationView(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
    }

    // The page refers to the studio, so the frame that owns the page has to be destroyed before
    // the harness.
    void cleanup() {
        frame.reset();
        h.reset();
    }

    void recordButtonFollowsThePhase() {
        QPushButton* record = button("recordButton");
        QPushButton* cancel = button("cancelRecording");
        QCOMPARE(child<QLabel>(page, "shortcutHint")->text(), "In another app, use Alt+Space.");
        QCOMPARE(record->text(), "Start recording");
        QVERIFY(!record->isEnabled()); // no verified key
        QVERIFY(!cancel->isVisible());

        h->connect();
        QVERIFY(record->isEnabled());
        record->click();
        QCOMPARE(h->studio->phase(), Phase::recording);
        QCOMPARE(record->text(), "Finish recording");
        QVERIFY(record->isEnabled());
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), "Cancel");

        // Has to be set before the click that finishes the recording. Otherwise the scripted reply
        // could arrive at once and the transcribing phase would be over before it could be
        // checked.
        h->provider(AIProvider::openai).hold = true;
        record->click();
        QCOMPARE(h->studio->phase(), Phase::transcribing);
        QCOMPARE(record->text(), "Transcribing…");
        QVERIFY(!record->isEnabled());
        QVERIFY(cancel->isVisible());

        // Lets one waiting reply through while hold stays set, so the editing request that follows
        // is held in its turn and the phase stops at editing.
        h->provider(AIProvider::openai).release(); // the transcript; editing waits
        QCOMPARE(h->studio->phase(), Phase::editing);
        QCOMPARE(record->text(), "Editing text…");
        QVERIFY(!record->isEnabled());

        // Cancelling with the editing reply still held has to bring the page back to idle without
        // waiting for it.
        cancel->click();
        QCOMPARE(h->studio->phase(), Phase::idle);
        QCOMPARE(record->text(), "Start recording");
        QVERIFY(!cancel->isVisible());
    }

    void aFailedRecordingCanBeRetriedOrDiscarded() {
        h->connect();
        QWidget* retry = button("retryTranscription");
        QWidget* discard = button("discardRecording");
        QVERIFY(!retry->isVisible());

        ScriptedProvider& openai = h->provider(AIProvider::openai);
        // Queues a single failure. Once it is used up the provider goes back to its normal reply,
        // which is why the retry below succeeds without further setup.
        openai.transcriptReplies << Reply::failing(ConnectionIssue::network);
        h->record();
        button("recordButton")->click(); // finish
        // The failed recording is kept as pending audio; the two buttons are visible as long as
        // there is some.
        QVERIFY(h->studio->pendingAudio());
        QVERIFY(retry->isVisible());
        QVERIFY(discard->isVisible());
        QCOMPARE(button("retryTranscription")->text(), "Retry transcription");
        QCOMPARE(button("discardRecording")->text(), "Discard recording");

        button("retryTranscription")->click(); // succeeds this time
        QVERIFY(!h->studio->pendingAudio());
        QVERIFY(!retry->isVisible());
        QCOMPARE(h->studio->lastText(), "Edited: hello world");

        // A second failure, this time finished through the studio instead of the button, sets up
        // the discard path.
        openai.transcriptReplies << Reply::failing(ConnectionIssue::network);
        h->record();
        h->studio->finish();
        QVERIFY(retry->isVisible());
        button("discardRecording")->click();
        QVERIFY(!h->studio->pendingAudio());
        QVERIFY(!discard->isVisible());
        // Discarding has to delete the recording from disk as well, not just drop the studio's
        // reference to it.
        QVERIFY(h->audioFiles().isEmpty());
    }

    void theLastTextCanBeCopied() {
        auto* text = child<QLabel>(page, "lastText");
        QVERIFY(!text->isVisible());
        QVERIFY(!button("copyLastText")->isVisible());

        h->connect();
        h->record();
        h->studio->finish();
        QCOMPARE(text->text(), "Edited: hello world");
        QVERIFY(text->isVisible());
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        // Puts a different text on the clipboard first, so the comparison can pass only if the
        // click itself did the copying.
        QGuiApplication::clipboard()->setText("something else");
        button("copyLastText")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), "Edited: hello world");
    }

    void ruleIdentifiers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("desktop file id") << "code" << true;
        QTest::newRow("window class") << "XTerm" << true;
        QTest::newRow("application id") << "org.gnome.TextEditor" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("inner space") << "my app" << false;
        QTest::newRow("tab") << "a\tb" << false;
        // The identifier is refused and not trimmed: " code" does not become "code".
        QTest::newRow("leading space") << " code" << false;
        QTest::newRow("line break") << "org.gnome\n.TextEditor" << false;
        // A no-break space (U+00A0) looks like an ordinary space but is a different character, so
        // a check for ' ' alone would let it through.
        QTest::newRow("no-break space") << QString("my") + QChar(0x00a0) + "app" << false;
    }

    void ruleIdentifiers() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        identifier()->setText(typed);
        QCOMPARE(button("saveRule")->isEnabled(), accepted);

        // Taken before Enter is pressed, so a refused identifier can be shown to leave the whole
        // map untouched.
        const QMap<QString, Style> before = h->studio->prefs().rules;
        QTest::keyClick(identifier(), Qt::Key_Return); // Enter saves as the button does
        if (accepted) {
            // The fallback, raw, differs from the expected style, so a rule that was not saved
            // fails the comparison. For "code" a Coding rule exists by default, and saving has to
            // overwrite it with the form's initial Standard.
            QCOMPARE(h->studio->prefs().rules.value(typed, Style::raw), Style::standard);
            QCOMPARE(identifier()->text(), QString());
        } else {
            QCOMPARE(h->studio->prefs().rules, before);
        }
    }

    void rulesAreSortedAndReplaced() {
        // The seven default rules of fresh preferences, in sorted order.
        QCOMPARE(listedRules(),
                 (QStringList{"code Coding", "code-oss Coding", "com.visualstudio.code Coding",
                              "cursor Coding", "org.gnome.Evolution Email",
                              "org.mozilla.Thunderbird Email", "thunderbird Email"}));
        setRules({{"com.b.x", Style::casual}, {"Com.a.y", Style::email}});
        // The new rule belongs between the two existing ones, so a list that merely appended it
        // would fail.
        addRule("com.a.z", Style::coding);
        QCOMPARE(listedRules(), (QStringList{"Com.a.y Email", "com.a.z Coding", "com.b.x Casual"}));
        QCOMPARE(identifier()->text(), QString());
        QCOMPARE(ruleStyle()->currentStyle(), Style::coding); // the style stays for the next

        // Saving an identifier that already has a rule changes its style in place: still three
        // rows, with com.b.x now Professional instead of Casual.
        addRule("com.b.x", Style::professional);
        QCOMPARE(listedRules(),
                 (QStringList{"Com.a.y Email", "com.a.z Coding", "com.b.x Professional"}));

        QWidget* row = ruleRow("com.a.z");
        auto* remove = child<QToolButton>(row, "removeRule");
        QCOMPARE(remove->accessibleName(), "Remove rule");
        // The click may take the row away, so neither row nor remove is used after it; the checks
        // read the preferences and look the rows up afresh.
        remove->click();
        QCOMPARE(
            h->studio->prefs().rules,
            (QMap<QString, Style>{{"Com.a.y", Style::email}, {"com.b.x", Style::professional}}));
        QCOMPARE(listedRules(), (QStringList{"Com.a.y Email", "com.b.x Professional"}));
    }

    void customInstructionsShowWhenAStyleIsCustom() {
        auto* custom = child<GrowingTextEdit>(page, "customInstructions");
        QVERIFY(!custom->isVisible());

        // The default style is still Standard here, so one rule with the Custom style is enough to
        // show the field.
        addRule("org.gnome.TextEditor", Style::custom);
        QVERIFY(custom->isVisible());
        QCOMPARE(custom->placeholderText(), "Custom editing instructions");
        custom->setFocus();
        QTest::keyClicks(custom, "Be brief.");
        // Typing reaches the preferences directly, with no separate save step.
        QCOMPARE(h->studio->prefs().custom, "Be brief.");

        QTest::keyClick(custom, Qt::Key_Return);
        QTest::keyClicks(custom, "Keep names.");
        QCOMPARE(custom->shownLines(), 2);
        // The two lines typed so far plus eight more make ten, well past the six at which the
        // field stops growing.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(custom, Qt::Key_Return);
        QCOMPARE(custom->shownLines(), 6); // then it scrolls
        custom->clear();
        // An empty field keeps a height of two lines, so the shown lines range from 2 to 6.
        QCOMPARE(custom->shownLines(), 2);
        QTest::keyClicks(custom, "Be brief.");

        // Removes the one rule that used Custom. With no such rule and another default style the
        // field goes away, but its text stays in the preferences.
        child<QToolButton>(ruleRow("org.gnome.TextEditor"), "removeRule")->click();
        QVERIFY(!custom->isVisible());
        QCOMPARE(h->studio->prefs().custom, "Be brief."); // kept for later

        auto* defaultStyle = child<StyleCombo>(page, "defaultStyle");
        // The other way to bring the field back: Custom as the default style. It has to return
        // with the text stored earlier.
        defaultStyle->setCurrentIndex(defaultStyle->findData(int(Style::custom)));
        QCOMPARE(h->studio->prefs().style, Style::custom);
        QVERIFY(custom->isVisible());
        QCOMPARE(custom->toPlainText(), "Be brief.");
    }

    void styleNamesInTheirOrder() {
        auto* defaultStyle = child<StyleCombo>(page, "defaultStyle");
        QStringList names;
        for (int i = 0; i < defaultStyle->count(); ++i)
            names << defaultStyle->itemText(i);
        QCOMPARE(names, (QStringList{"Raw", "Standard", "Professional", "Casual", "Email", "Coding",
                                     "Custom"}));
        QCOMPARE(defaultStyle->currentText(), "Standard");
        // Changes the preference behind the page's back; the combo has to follow without being
        // touched.
        h->change([](Preferences& prefs) { prefs.style = Style::email; });
        QCOMPARE(defaultStyle->currentText(), "Email");
    }

    void gmailSwitch() {
        auto* gmail = child<QCheckBox>(page, "gmailRule");
        QCOMPARE(gmail->text(), "Use Email style in Gmail");
        QVERIFY(!gmail->isChecked());
        gmail->click();
        QVERIFY(h->studio->prefs().gmail);
        QCOMPARE(child<QLabel>(page, "gmailExplanation")->text(),
                 "When enabled, Firefox, Chromium, Google Chrome and Microsoft Edge document URLs "
                 "are checked locally via accessibility at the start of dictation.");
    }

    void theLastTargetIsSuggested_data() {
        QTest::addColumn<QString>("application");
        QTest::addColumn<bool>("suggested");
        QTest::newRow("an application id") << "org.gnome.TextEditor" << true;
        QTest::newRow("a window class") << "XTerm" << true;
        // Matches ruleIdentifiers(), where an identifier with an inner space cannot be saved: a
        // suggestion that fills the field with one would lead nowhere.
        QTest::newRow("a window class with a space, no rule can hold it")
            << "VirtualBox Manager" << false;
        QTest::newRow("this application") << "com.kestrune.Parlino" << false;
        QTest::newRow("this application without its desktop file")
            << QCoreApplication::applicationName() << false;
    }

    void theLastTargetIsSuggested() {
        QFETCH(QString, application);
        QFETCH(bool, suggested);
        auto* suggestion = child<QToolButton>(page, "ruleSuggestion");
        QVERIFY(!suggestion->isVisible());

        h->connect();
        // Set before record(), so that the dictation started next has this application as its
        // target.
        h->target->bundle = application;
        h->record();
        // A cancelled dictation is enough for its target to be suggested; no transcript is needed.
        h->studio->cancel();
        QCOMPARE(suggestion->isVisible(), suggested);
        if (!suggested)
            return;
        QCOMPARE(suggestion->text(), "Last dictation: " + application);
        // Clicking fills in the identifier without saving a rule. The suggestion then disappears,
        // and the save button is ready for the user to confirm.
        suggestion->click();
        QCOMPARE(identifier()->text(), application);
        QVERIFY(!suggestion->isVisible());
        QVERIFY(button("saveRule")->isEnabled());
    }

    void theDraftIsForgottenWhenLeavingThePage() {
        identifier()->setText("com.example.app");
        // Casual differs from the initial Standard, so the check after reopening shows that the
        // style is reset as well as the identifier.
        ruleStyle()->setCurrentIndex(ruleStyle()->findData(int(Style::casual)));
        page->hide();
        page->show();
        QCOMPARE(identifier()->text(), QString());
        QCOMPARE(ruleStyle()->currentStyle(), Style::standard);
        QVERIFY(!button("saveRule")->isEnabled());
    }

    void czech() {
        // A finished dictation and the Custom style bring the last text and the instructions field
        // onto the page before the language changes, so their texts are covered too.
        h->connect();
        h->record();
        h->studio->finish();
        h->change([](Preferences& prefs) { prefs.style = Style::custom; });
        PageTest::setLanguage(*h, "cs");
        frame->screenshot("dictation-cs");

        QCOMPARE(child<SectionBox>(page, "recordingCard")->heading(), "Nahrávání");
        QCOMPARE(child<SectionBox>(page, "writingStyleCard")->heading(), "Styl psaní");
        QCOMPARE(child<SectionBox>(page, "styleRules")->heading(), "Styl podle aplikace");
        QCOMPARE(child<QLabel>(page, "shortcutHint")->text(),
                 "V jiné aplikaci použijte Alt+Space.");
        QCOMPARE(button("recordButton")->text(), "Začít nahrávat");
        QCOMPARE(button("copyLastText")->text(), "Kopírovat");
        QCOMPARE(child<StyleCombo>(page, "defaultStyle")->currentText(), "Vlastní");
        QCOMPARE(child<GrowingTextEdit>(page, "customInstructions")->placeholderText(),
                 "Vlastní instrukce pro úpravu");
        QCOMPARE(identifier()->placeholderText(), "Identifikátor aplikace");
        QCOMPARE(button("saveRule")->text(), "Uložit");
        // The style name is translated while the identifier and the sort order stay as they were;
        // Email reads the same in both languages.
        QCOMPARE(listedRules().first(), "code Programování");
        QCOMPARE(listedRules().last(), "thunderbird Email");
        QCOMPARE(child<QToolButton>(ruleRow("thunderbird"), "removeRule")->accessibleName(),
                 "Odebrat pravidlo");
        QCOMPARE(child<QCheckBox>(page, "gmailRule")->text(),
                 "Gmail v prohlížeči používá styl Email");
        QCOMPARE(child<QLabel>(page, "gmailExplanation")->text(),
                 "Při zapnutí se na začátku diktování místně ověří adresa dokumentu přes "
                 "zpřístupnění ve Firefoxu, Chromiu, Google Chromu a Microsoft Edge.");

        // The finish and cancel labels show while recording, so a second dictation is started for
        // them and then cancelled.
        h->record();
        QCOMPARE(button("recordButton")->text(), "Dokončit nahrávku");
        QCOMPARE(button("cancelRecording")->text(), "Zrušit");
        h->studio->cancel();

        // Queued after the cancelled recording, so the failure falls to the next one and brings up
        // the retry and discard buttons, which the accessibility check then includes.
        h->provider(AIProvider::openai).transcriptReplies
            << Reply::failing(ConnectionIssue::network);
        h->record();
        h->studio->finish();
        QCOMPARE(button("retryTranscription")->text(), "Zopakovat přepis");
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
        QCOMPARE(button("discardRecording")->text(), "Zahodit nahrávku");
    }

    void screenshotInEnglish() {
        h->connect();
        h->record();
        h->studio->finish();
        // Overwrites the default Email rule for Evolution, which makes the custom instructions
        // visible and so part of the checks and pictures.
        h->change(
            [](Preferences& prefs) { prefs.rules.insert("org.gnome.Evolution", Style::custom); });
        // A target without a rule of its own, so that the page can suggest it once the recording
        // is over.
        h->target->bundle = "org.gnome.TextEditor";
        h->record();
        // Both checks look at visible controls, so they run during the recording and cover the
        // cancel button as well.
        QCOMPARE(PageTest::unnamedControls(page), QStringList()); // Cancel shown too
        QCOMPARE(PageTest::tabOrderJumps(page), QStringList());
        h->studio->cancel();
        frame->screenshot("dictation-en");
        // Nothing but the scheme changes between the two pictures, so they can be compared side by
        // side.
        Appearance::apply("dark");
        frame->screenshot("dictation-dark");
        // The scheme outlives this test's page and harness, so it is reset here by hand.
        Appearance::apply("system");
        // Repeats the check on the idle page, where the set of visible controls differs from that
        // during the recording.
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
    }
};

// Provides the QApplication behind the widgets and the clipboard. The moc file has to follow
// because the test class with Q_OBJECT is defined in this file.
QTEST_MAIN(DictationPageTest)
#include "tst_pages_dictation.moc"
