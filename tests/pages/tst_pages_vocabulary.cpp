// The vocabulary page: adding a term with trimmed fields, editing one in place, deleting (also
// the one being edited), the order of the list, and both languages.
#include "PageTest.h"

#include "ui/pages/VocabularyView.h"
#include "ui/views/TermRow.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/LazyColumn.h"
#include "ui/widgets/SectionBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using PageTest::child;

// Works the page as a user would, through child widgets looked up by object name, and compares the
// shown rows with the stored preferences. QTest runs init() and cleanup() around each case and
// each data row, so no term carries over from one to the next.
class VocabularyPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Made anew in init() and handed to the frame; nothing here deletes it directly, and it is not
    // to be used between cleanup() and the next init().
    VocabularyView* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    QLineEdit* spelling() { return child<QLineEdit>(page, "termSpellingField"); }
    QLineEdit* heard() { return child<QLineEdit>(page, "termHeardField"); }
    QPushButton* save() { return child<QPushButton>(page, "saveTerm"); }
    QPushButton* cancel() { return child<QPushButton>(page, "cancelTerm"); }
    QString heading() { return child<SectionBox>(page, "termForm")->heading(); }

    // The cast is unchecked: it relies on the column holding TermRow widgets and on the index
    // being that of an existing row.
    TermRow* row(int index) { return static_cast<TermRow*>(page->rows()->row(index)); }
    // The rows as shown: spelling, and the heard form after an arrow when there is one.
    QStringList listed() {
        QStringList rows;
        // Bounded by madeCount(), so row() is asked just for rows the column has made.
        for (qsizetype i = 0; i < page->rows()->madeCount(); ++i) {
            const QString heardText = child<QLabel>(row(int(i)), "termHeard")->text();
            // With "Next.js" and "next jay ess" this gives "Next.js <- next jay ess"; with an
            // empty heard label the arrow is left out and "Kubernetes" stands alone.
            rows << child<QLabel>(row(int(i)), "termSpelling")->text() +
                        (heardText.isEmpty() ? QString() : " <- " + heardText);
        }
        return rows;
    }

    // Sets both fields, so an omitted heard form also clears text left from before. It saves
    // through the button, and Qt ignores click() on a disabled button, so a blank spelling adds
    // nothing.
    void add(const QString& spellingText, const QString& heardText = {}) {
        spelling()->setText(spellingText);
        heard()->setText(heardText);
        save()->click();
    }

private slots:
    void init() {
        h = std::make_unique<Harness>();
        // The studio has to exist before the page, which is built on it. The language is fixed as
        // well because the cases compare English texts.
        h->make();
        PageTest::setLanguage(*h, "en");
        page = new VocabularyView(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
    }

    void cleanup() {
        // The frame was given the page, and the page was built on the harness's studio, so the
        // frame goes first and the studio outlives what uses it.
        frame.reset();
        h.reset();
    }

    void saveNeedsASpelling_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces and line breaks") << " \n\t " << false;
        QTest::newRow("a word") << "Next.js" << true;
        QTest::newRow("padded word") << "  Next.js " << true;
    }
    void saveNeedsASpelling() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        spelling()->setText(typed);
        QCOMPARE(save()->isEnabled(), enabled);
        // The same click serves both kinds of row: on a disabled button it does nothing and the
        // list stays at 0, on an enabled one it stores 1 term.
        save()->click();
        QCOMPARE(h->studio->prefs().terms.size(), enabled ? 1 : 0);
    }

    void savedTermsAreTrimmedAndAppended() {
        QCOMPARE(heading(), "New term");
        QVERIFY(!cancel()->isVisible());
        // Both fields carry outer whitespace of different kinds; the inner spaces of "next jay
        // ess" must survive the trimming.
        add("  Next.js  ", "\tnext jay ess \n");
        add("Kubernetes");
        add("Kubernetes", "cooper net ease"); // no duplicate check
        QCOMPARE(h->studio->prefs().terms.size(), 3);
        QCOMPARE(h->studio->prefs().terms[0].spelling, "Next.js");
        QCOMPARE(h->studio->prefs().terms[0].heard, "next jay ess");
        QCOMPARE(h->studio->prefs().terms[1].heard, QString());
        QCOMPARE(listed(), QStringList({"Next.js <- next jay ess", "Kubernetes",
                                        "Kubernetes <- cooper net ease"}));
        QCOMPARE(spelling()->text(), QString()); // the form is ready for the next one
        QCOMPARE(heard()->text(), QString());
        // The preferences above are read from memory; this shows that the term also reached the
        // settings file.
        QVERIFY(h->readDataFile("settings.json").contains("next jay ess"));
        frame->screenshot("vocabulary");
    }

    void editKeepsIdAndPlace() {
        add("Alpha");
        add("Bravo", "bravado");
        add("Charlie");
        // Taken before the edit, to tell a change in place from a removal followed by a new term
        // with a new id.
        const QUuid id = h->studio->prefs().terms[1].id;
        child<QPushButton>(row(1), "editTerm")->click();
        QCOMPARE(heading(), "Edit term");
        QVERIFY(cancel()->isVisible());
        QCOMPARE(spelling()->text(), "Bravo");
        QCOMPARE(heard()->text(), "bravado");
        // An edit is trimmed like a new term, and an emptied heard field removes the old form, so
        // the row reads "Bravissimo" without an arrow.
        spelling()->setText(" Bravissimo ");
        heard()->clear();
        save()->click();
        QCOMPARE(h->studio->prefs().terms.size(), 3);
        QCOMPARE(h->studio->prefs().terms[1].id, id);
        QCOMPARE(listed(), QStringList({"Alpha", "Bravissimo", "Charlie"}));
        QCOMPARE(heading(), "New term");
    }

    void cancelLeavesTheListAlone() {
        add("Alpha", "alfa");
        child<QPushButton>(row(0), "editTerm")->click();
        spelling()->setText("Changed");
        cancel()->click();
        // "Changed" was typed but not saved, so the row keeps both of its old texts.
        QCOMPARE(listed(), QStringList{"Alpha <- alfa"});
        QCOMPARE(spelling()->text(), QString());
        QCOMPARE(heading(), "New term");
    }

    void deletingTheEditedTermResetsTheForm() {
        add("Alpha");
        add("Bravo");
        child<QPushButton>(row(0), "editTerm")->click();
        QToolButton* remove = child<QToolButton>(row(0), "deleteTerm");
        QCOMPARE(remove->accessibleName(), "Delete term");
        // The form still holds "Alpha" at this point. It has to let go of the term along with the
        // row, so that heading, field and button return to the state for a new term.
        remove->click();
        QCOMPARE(listed(), QStringList{"Bravo"});
        QCOMPARE(heading(), "New term");
        QCOMPARE(spelling()->text(), QString());
        QVERIFY(!save()->isEnabled()); // nothing left to save
    }

    void deletingAnotherTermKeepsTheEdit() {
        add("Alpha");
        add("Bravo");
        child<QPushButton>(row(0), "editTerm")->click();
        spelling()->setText("Alpha two");
        // The list changes while row 0 is being edited; the unsaved text must outlast that change.
        child<QToolButton>(row(1), "deleteTerm")->click();
        QCOMPARE(spelling()->text(), "Alpha two");
        save()->click();
        // One row, not two: the save still found the term under edit and replaced it instead of
        // appending.
        QCOMPARE(listed(), QStringList{"Alpha two"});
    }

    void anEditedTermDeletedElsewhereIsAddedAgain() {
        add("Alpha");
        child<QPushButton>(row(0), "editTerm")->click();
        h->change([](Preferences& prefs) { prefs.terms.clear(); }); // e.g. erased data
        spelling()->setText("Alpha again");
        // The term under edit is no longer in the list, so there is nothing to replace; saving
        // appends the typed text instead of losing it.
        save()->click();
        QCOMPARE(listed(), QStringList{"Alpha again"});
    }

    void leavingThePageDiscardsTheForm() {
        add("Alpha");
        child<QPushButton>(row(0), "editTerm")->click();
        page->hide();
        page->show();
        QCOMPARE(heading(), "New term");
        QCOMPARE(spelling()->text(), QString());
    }

    void czechAndKeyboard() {
        add("Next.js", "next jay ess");
        add("Parlino");
        // Switched with the page and two rows already built, so the texts must change on existing
        // widgets, not just on new ones.
        PageTest::setLanguage(*h, "cs");
        QCOMPARE(heading(), "Nový výraz");
        QCOMPARE(spelling()->placeholderText(), "Správný zápis (např. Next.js)");
        QCOMPARE(heard()->placeholderText(), "Chybný přepis k nahrazení (volitelné)");
        QCOMPARE(save()->text(), "Uložit výraz");
        QCOMPARE(child<QLabel>(page, "termExplanation")->text(),
                 "Výrazy se při přepisu sdílí s podporovaným poskytovatelem jako kontext. Náhrady "
                 "se použijí při AI úpravě.");
        QCOMPARE(child<QPushButton>(row(0), "editTerm")->text(), "Upravit");
        QCOMPARE(child<QToolButton>(row(0), "deleteTerm")->accessibleName(), "Smazat výraz");
        // Opens the edit so that Cancel is visible too when the names and the tab order are
        // checked below.
        child<QPushButton>(row(0), "editTerm")->click();
        QCOMPARE(heading(), "Upravit výraz");
        QCOMPARE(cancel()->text(), "Zrušit");
        frame->screenshot("vocabulary-cs");
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
        QCOMPARE(PageTest::tabOrderJumps(page), QStringList());
        PageTest::setLanguage(*h, "en");
        Appearance::apply("dark");
        frame->screenshot("vocabulary-dark");
        // Put back here because neither init() nor cleanup() sets the appearance.
        Appearance::apply("system");
    }
};

QTEST_MAIN(VocabularyPageTest)
#include "tst_pages_vocabulary.moc"
