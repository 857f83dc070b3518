// The history page: searching, the empty states, one card per entry with copy, reprocess and
// delete, deleting everything after a confirmation, cards made as they scroll into view, and
// both languages.
#include "PageTest.h"

#include "ui/pages/HistoryView.h"
#include "ui/views/HistoryCard.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/LazyColumn.h"

#include "DateText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using PageTest::child;

// Runs a real HistoryView on the studio of a Harness. Tests put entries in with keep(), act on
// child widgets looked up by object name, and read the outcome from the made cards, the studio's
// entries or history.json. Qt Test calls init() and cleanup() around each test, so each one starts
// with a new harness, page and frame; helpers go through the page pointer, so they follow
// whichever page it is set to.
class HistoryPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Not deleted through this pointer. init() hands the page to the frame, and the long history
    // test gives a second one to a local scroll area, which destroys it when the test returns; the
    // pointer is then stale until the next init().
    HistoryView* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    QLineEdit* search() { return child<QLineEdit>(page, "searchTranscripts"); }

    // Replaces the whole history instead of adding to it, so a test that wants to keep old entries
    // passes them again. A failed QVERIFY here returns from this helper alone: the test is marked
    // as failed but runs on.
    void keep(const QList<Entry>& entries) { QVERIFY(h->studio->replace(entries)); }

    // The cards on the page, top to bottom.
    QList<HistoryCard*> cards() {
        // Counts the rows made so far, not the entries, so with a long history the list is shorter
        // than the history. Call it again after a change or a search instead of keeping the
        // result.
        QList<HistoryCard*> shown;
        for (qsizetype i = 0; i < page->cards()->madeCount(); ++i)
            shown << static_cast<HistoryCard*>(page->cards()->row(i));
        return shown;
    }
    // Comparing this whole list checks in one step which entries are shown, their order and that
    // there are no extra cards.
    QStringList outputs() {
        QStringList texts;
        for (HistoryCard* card : cards())
            texts << child<QLabel>(card, "transcriptOutput")->text();
        return texts;
    }
    // Gives an empty string while the panel is hidden, so one comparison covers both the title and
    // the visibility. isVisible() also needs every parent to be shown, so this works for a page
    // that is on screen.
    QString emptyTitle() {
        auto* empty = child<QWidget>(page, "historyEmpty");
        return empty->isVisible() ? child<QLabel>(empty, "historyEmptyTitle")->text() : QString();
    }
    // Waits because the box may not be up yet when the click returns. On a timeout qFatal() ends
    // the program, since callers use the pointer at once and a null one would crash them with no
    // message.
    QMessageBox* confirmation() {
        if (!QTest::qWaitFor(
                [this] { return page->confirmation() && page->confirmation()->isVisible(); }))
            qFatal("the confirmation did not open");
        return page->confirmation();
    }

private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->make();
        // Set before the page is built, so that the English texts compared below do not depend on
        // the language of the machine.
        PageTest::setLanguage(*h, "en");
        page = new HistoryView(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
    }

    void cleanup() {
        // The frame goes before the harness, because the page in it was built on the harness's
        // studio.
        frame.reset();
        h.reset();
    }

    void emptyHistory() {
        QCOMPARE(emptyTitle(), "No transcripts yet");
        QVERIFY(!child<QPushButton>(page, "deleteAll")->isEnabled());
        QCOMPARE(search()->placeholderText(), "Search transcripts");
        // A search text outranks the empty history: with no entries at all, typing already changes
        // the title to "No matches".
        search()->setText("anything");
        QCOMPARE(emptyTitle(), "No matches");
        frame->screenshot("history-empty");
    }

    void searchFindsOutputOrOriginal() {
        // The first argument is the original transcript, the second the output shown on the card.
        // They differ in the second entry, so a hit can be traced to one of the two.
        keep({Entry("Hello there", "hello world", Style::standard, 1),
              Entry("meet at ten", "The call moved to Thursday.", Style::standard, 1),
              Entry("x", "café au lait", Style::casual, 1)});
        QCOMPARE(outputs(),
                 QStringList({"hello world", "The call moved to Thursday.", "café au lait"}));
        // Case is ignored: "HELLO" finds "hello world".
        search()->setText("HELLO");
        QCOMPARE(outputs(), QStringList{"hello world"});
        search()->setText("ten"); // only the original still says it
        QCOMPARE(outputs(), QStringList{"The call moved to Thursday."});
        QCOMPARE(child<QLabel>(page, "matchCount")->text(), "1 match");
        // Accents do count, unlike case: "cafe" must not find "café au lait".
        search()->setText("cafe");
        QCOMPARE(outputs(), QStringList());
        QCOMPARE(emptyTitle(), "No matches");
        search()->clear();
        QCOMPARE(outputs().size(), 3);
        QCOMPARE(emptyTitle(), QString());
    }

    void aNewDictationAppearsWhileSearching() {
        keep({Entry("a", "older note", Style::standard, 1)});
        search()->setText("note");
        // The stored entry is passed along behind the new one, as replace() takes the full list.
        // The argument is built before the call, so first() still reads the old history.
        keep({Entry("b", "newest note", Style::standard, 1), h->studio->entries().first()});
        QCOMPARE(outputs(), QStringList({"newest note", "older note"}));
    }

    void cardShowsDateStyleAndOriginal() {
        Entry entry("the original words", "The edited text.", Style::standard, 2);
        keep({entry});
        // value(0) gives a null pointer when there are no cards, which the next check turns into a
        // plain failure; an index operator would assert.
        HistoryCard* card = cards().value(0);
        QVERIFY(card);
        QCOMPARE(card->heading(),
                 DateText::abbreviated(entry.dateTime()) + QStringLiteral(" · Standard"));
        auto* original = child<QLabel>(card, "transcriptOriginal");
        auto* disclosure = child<QToolButton>(card, "originalDisclosure");
        QCOMPARE(disclosure->text(), "Original transcript");
        QVERIFY(!original->isVisible()); // collapsed at first
        disclosure->click();
        QVERIFY(original->isVisible());
        QCOMPARE(original->text(), "the original words");
        QVERIFY(original->textInteractionFlags() & Qt::TextSelectableByMouse);
        frame->screenshot("history");
        // The same card object is asked again, so the new language has to reach cards that already
        // exist. Comparing just the end leaves the form of the date out of it.
        PageTest::setLanguage(*h, "cs");
        QVERIFY(card->heading().endsWith(QStringLiteral(" · Standardní")));
    }

    void aCardReusedForAnotherEntryStartsClosed() {
        QList<Entry> entries;
        for (int i = 0; i < 20; ++i)
            entries << Entry("filler", QStringLiteral("filler %1").arg(i), Style::standard, 1);
        entries << Entry("second original", "beta text", Style::standard, 1); // not made yet
        keep(entries);
        // Rows are made from the top, so fewer cards than entries means the last entry has none
        // yet. If it had one, the search could show that card and reuse would go untested.
        QVERIFY(page->cards()->madeCount() < entries.size());
        for (HistoryCard* card : cards()) // whichever card is reused was open
            child<QToolButton>(card, "originalDisclosure")->click();
        search()->setText("beta");
        HistoryCard* card = cards().value(0);
        QCOMPARE(child<QLabel>(card, "transcriptOutput")->text(), "beta text");
        QCOMPARE(child<QLabel>(card, "transcriptOriginal")->text(), "second original");
        // The button's state and the label's visibility are checked apart, as one could be reset
        // without the other.
        QVERIFY(!child<QToolButton>(card, "originalDisclosure")->isChecked());
        QVERIFY(!child<QLabel>(card, "transcriptOriginal")->isVisible());
    }

    void copyPutsTheOutputOnTheClipboard() {
        keep({Entry("raw words", "Polished words.", Style::standard, 1)});
        // Different text goes in first, so that a leftover from an earlier run cannot make the
        // comparison pass.
        QGuiApplication::clipboard()->setText("something else");
        child<QPushButton>(cards().value(0), "copyTranscript")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), "Polished words.");
    }

    void deleteRemovesExactlyThatEntry() {
        // first and second carry the same words, so a delete that went by text could take both or
        // the wrong one. The click below is on the middle card, and first must survive it.
        const Entry first("same", "Same text.", Style::standard, 1);
        const Entry second("same", "Same text.", Style::standard, 1);
        const Entry third("other", "Other text.", Style::standard, 1);
        keep({first, second, third});
        QToolButton* remove = child<QToolButton>(cards().value(1), "deleteTranscript");
        QCOMPARE(remove->accessibleName(), "Delete transcript");
        remove->click();
        QCOMPARE(h->studio->entries(), (QList<Entry>{first, third}));
        QCOMPARE(outputs(), QStringList({"Same text.", "Other text."}));
        // The file holds ids in upper case without braces, while QUuid writes lower case, hence
        // the conversion before looking for the remaining entry in the raw bytes.
        QVERIFY(h->readDataFile("history.json")
                    .contains(third.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    }

    void deleteAllAsksFirst() {
        keep({Entry("a", "one", Style::standard, 1), Entry("b", "two", Style::standard, 1)});
        auto* deleteAll = child<QPushButton>(page, "deleteAll");
        QVERIFY(deleteAll->isEnabled());
        QCOMPARE(deleteAll->text(), "Delete all");

        deleteAll->click();
        QMessageBox* box = confirmation();
        QCOMPARE(box->text(), "Delete all history?");
        QCOMPARE(child<QPushButton>(box, "confirmDeleteAll")->text(), "Delete history");
        child<QPushButton>(box, "cancelDeleteAll")->click();
        // The pointer has to be null before the second round; otherwise confirmation() could hand
        // back the cancelled box instead of the new one.
        QTRY_VERIFY(!page->confirmation());
        QCOMPARE(h->studio->entries().size(), 2);

        deleteAll->click();
        child<QPushButton>(confirmation(), "confirmDeleteAll")->click();
        QTRY_VERIFY(!page->confirmation());
        QCOMPARE(h->studio->entries(), QList<Entry>());
        // The file stays in place and holds an empty JSON array.
        QCOMPARE(h->readDataFile("history.json"), QByteArray("[]"));
        QCOMPARE(emptyTitle(), "No transcripts yet");
        QVERIFY(!deleteAll->isEnabled());
    }

    void reprocessNeedsIdleAndAnEditingKey() {
        keep({Entry("raw words", "Polished words.", Style::standard, 1)});
        // Looks the button up anew on each call, so the checks do not rely on the same card object
        // surviving a change of preferences or history.
        auto reprocess = [this] {
            return child<QPushButton>(cards().value(0), "reprocessTranscript");
        };
        QCOMPARE(reprocess()->text(), "Reprocess");
        QVERIFY(!reprocess()->isEnabled()); // editing needs the OpenAI key, none yet

        // Two settings work without the key: the raw style, and editing switched off with any
        // other style, tried next. Turning editing on again with the standard style brings the
        // need for the key back.
        h->change([](Preferences& prefs) { prefs.style = Style::raw; });
        QVERIFY(reprocess()->isEnabled());
        h->change([](Preferences& prefs) {
            prefs.style = Style::standard;
            prefs.enhancement = false;
        });
        QVERIFY(reprocess()->isEnabled());
        h->change([](Preferences& prefs) { prefs.enhancement = true; });
        QVERIFY(!reprocess()->isEnabled());

        h->connect();
        QTRY_VERIFY(reprocess()->isEnabled());
        // Must be set before the click: the held answer keeps the studio in the reprocessing phase
        // long enough to check it.
        h->provider(AIProvider::openai).hold = true;
        reprocess()->click();
        QCOMPARE(h->studio->phase(), Phase::reprocessing);
        QVERIFY(!reprocess()->isEnabled()); // nothing else while one runs
        h->provider(AIProvider::openai).release();
        QTRY_COMPARE(h->studio->phase(), Phase::idle);
        // The new output is made from the original "raw words", not from "Polished words.", and it
        // replaces the old output on the one card instead of adding another.
        QCOMPARE(outputs(), QStringList{"Edited: raw words"});
        QVERIFY(reprocess()->isEnabled());
    }

    void leavingThePageClearsTheSearch() {
        keep({Entry("a", "one", Style::standard, 1)});
        // "zzz" matches nothing, so the card coming back after hide and show proves that the
        // filter was dropped along with the text.
        search()->setText("zzz");
        page->hide();
        page->show();
        QCOMPARE(search()->text(), QString());
        QCOMPARE(outputs(), QStringList{"one"});
    }

    void longHistoryMakesOnlyTheCardsInView() {
        QList<Entry> entries;
        for (int i = 0; i < 3000; ++i)
            entries << Entry("x", QStringLiteral("Dictation number %1").arg(i), Style::standard, 1);
        keep(entries);

        // In a scrolling window the size of the main window's page area.
        frame.reset();
        QScrollArea area;
        area.setWidgetResizable(true);
        // From here the helpers see this second page. setWidget() makes the scroll area its owner.
        page = new HistoryView(*h->studio);
        area.setWidget(page);
        area.resize(PageTest::pageWidth + 64, 600);
        area.show();
        QTRY_VERIFY(page->cards()->madeCount() > 0);
        // Gives the column time to go on making rows, so that the count taken next has settled
        // before it is used as the base for scrolling.
        QTest::qWait(50);
        const qsizetype first = page->cards()->madeCount();
        QVERIFY2(first < 40, qPrintable(QString::number(first)));

        // Scrolling to the end of what is made brings more, in order.
        QScrollBar* bar = area.verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(page->cards()->madeCount() > first);
        // Rows count from zero, so the old count is the index of the first new card. If 12 were
        // made before, row 12 must now read "Dictation number 12".
        QCOMPARE(child<QLabel>(page->cards()->row(first), "transcriptOutput")->text(),
                 QStringLiteral("Dictation number %1").arg(first));
        // One scroll brings a further batch, not the rest of the 3000.
        QVERIFY(page->cards()->madeCount() < 200);

        // A search starts from its own first matches.
        child<QLineEdit>(page, "searchTranscripts")->setText("number 2999");
        // The match is the last entry, far below the made cards, so the search has to go through
        // the entries themselves. The count is compared without waiting: the column must be
        // rebuilt by the time setText() returns.
        QCOMPARE(page->cards()->madeCount(), 1);
        QCOMPARE(child<QLabel>(page->cards()->row(0), "transcriptOutput")->text(),
                 "Dictation number 2999");
    }

    void tabFollowsTheCards() {
        keep({Entry("a", "first text", Style::standard, 1),
              Entry("b", "second text", Style::standard, 1)});
        // Both outputs contain "text", so both cards stay and the tab order is checked on a
        // filtered column.
        search()->setText("text");
        frame->fit();
        // Both helpers return a list of offenders, so an empty list is a pass and a failure shows
        // what was found.
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
        QCOMPARE(PageTest::tabOrderJumps(page), QStringList());
    }

    void czechAndDark() {
        keep(
            {Entry("Dobrý den", "Dobrý den, posílám podklady k zítřejší schůzce.", Style::email, 5),
             Entry("poznámka", "Koupit mléko a chleba.", Style::casual, 2)});
        // Switched after the cards are made, so their texts must change in place.
        PageTest::setLanguage(*h, "cs");
        QCOMPARE(search()->placeholderText(), "Hledat v přepisech");
        QCOMPARE(child<QPushButton>(page, "deleteAll")->text(), "Smazat vše");
        HistoryCard* card = cards().value(0);
        QCOMPARE(child<QToolButton>(card, "originalDisclosure")->text(), "Původní přepis");
        QCOMPARE(child<QPushButton>(card, "copyTranscript")->text(), "Kopírovat");
        QCOMPARE(child<QPushButton>(card, "reprocessTranscript")->text(), "Zpracovat znovu");
        QCOMPARE(child<QToolButton>(card, "deleteTranscript")->accessibleName(), "Smazat přepis");
        // The letter occurs in both entries ("Dobrý", "Koupit"), which gives a count of two and so
        // the Czech plural form.
        search()->setText("o");
        QCOMPARE(child<QLabel>(page, "matchCount")->text(), "2 výsledky");
        frame->screenshot("history-cs");
        search()->setText("žádný");
        QCOMPARE(emptyTitle(), "Žádné výsledky");
        search()->clear();
        child<QPushButton>(page, "deleteAll")->click();
        QMessageBox* box = confirmation();
        QCOMPARE(box->text(), "Smazat celou historii?");
        QCOMPARE(child<QPushButton>(box, "confirmDeleteAll")->text(), "Smazat historii");
        QCOMPARE(child<QPushButton>(box, "cancelDeleteAll")->text(), "Zrušit");
        // Closes the box without pressing either button, as Escape does; that must count as a
        // refusal, so both entries remain.
        box->reject();
        QTRY_VERIFY(!page->confirmation());
        QCOMPARE(h->studio->entries().size(), 2);

        PageTest::setLanguage(*h, "en");
        Appearance::apply("dark");
        frame->screenshot("history-dark");
        // init() sets the language but not the appearance, so a test that changes it puts it back
        // itself.
        Appearance::apply("system");
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc file has to be included
// after it; without that the test slots have no meta-object and the program does not link.
QTEST_MAIN(HistoryPageTest)
#include "tst_pages_history.moc"
