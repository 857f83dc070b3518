// The overview: the welcome card's next step, the figures of the saved history, the latest
// transcript, and both languages.
#include "PageTest.h"

#include "ui/pages/Dashboard.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/ClampedText.h"
#include "ui/widgets/SectionBox.h"
#include "ui/widgets/StatTile.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using PageTest::child;

namespace {

// Joins count copies of "word" with single spaces, so words(3) is "word word word" and words(0) is
// an empty string. The result holds no line breaks, which the clamping test relies on too.
QString words(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word");
    return list.join(' ');
}

// One saved dictation as a table row gives it: the edited text and the seconds spent speaking. It
// stays a plain aggregate so that rows can be written as {words(20), 10}.
struct Dictated {
    QString output;
    double seconds;
};

} // namespace

// Lets the list travel through QTest's data columns, which go through Qt's meta-type system. The
// macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<Dictated>)

class DashboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Not owned here: the frame's layout makes the page a child of the frame's window, so
    // frame.reset() deletes it and the pointer is stale until the next init().
    Dashboard* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    // A missing tile ends the whole program through qFatal in child(), so callers need no null
    // check.
    QString tile(const char* name) { return child<StatTile>(page, name)->value(); }

    // Replaces the whole history rather than adding to it. QVERIFY returns from this helper alone:
    // after a failure the test is marked failed, but the caller carries on.
    void keep(const QList<Entry>& entries) { QVERIFY(h->studio->replace(entries)); }

private slots:
    // QTest calls this before each test function and each data row, so no history or preference
    // carries over through the harness. The page is built from *h->studio, so the harness has to
    // be made first; the language is fixed because the tests compare literal English texts.
    void init() {
        h = std::make_unique<Harness>();
        h->make();
        PageTest::setLanguage(*h, "en");
        page = new Dashboard(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
    }

    // The frame goes first because it takes the page with it, and the page was built on the studio
    // reached through h.
    void cleanup() {
        frame.reset();
        h.reset();
    }

    void statistics_data() {
        QTest::addColumn<QList<Dictated>>("history");
        QTest::addColumn<QString>("dictations");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("saved");

        // The expected minutes follow the page's own footnote: words divided by 40, less the time
        // spent dictating, then rounded. With no entries all three figures are zero.
        QTest::newRow("empty history") << QList<Dictated>{} << "0"
                                       << "0"
                                       << "0 min";
        // 20 words take 0.5 min to type; less 10 s (0.17 min) that leaves 0.33, shown as 0.
        QTest::newRow("a third of a minute") << QList<Dictated>{{words(20), 10}} << "1"
                                             << "20"
                                             << "0 min";
        // 100 / 40 = 2.5 min, less 30 s (0.5 min), is exactly 2. Without the subtraction the tile
        // would read 3.
        QTest::newRow("dictating time is subtracted") << QList<Dictated>{{words(100), 30}} << "1"
                                                      << "100"
                                                      << "2 min";
        QTest::newRow("1.25 rounds down") << QList<Dictated>{{words(50), 0}} << "1"
                                          << "50"
                                          << "1 min";
        QTest::newRow("0.75 rounds up") << QList<Dictated>{{words(30), 0}} << "1"
                                        << "30"
                                        << "1 min";
        // 10 / 40 = 0.25 min less a full minute is -0.75, which is shown as 0 rather than as a
        // negative saving.
        QTest::newRow("never below zero") << QList<Dictated>{{words(10), 60}} << "1"
                                          << "10"
                                          << "0 min";
        QTest::newRow("2.25 rounds down") << QList<Dictated>{{words(90), 0}} << "1"
                                          << "90"
                                          << "2 min";
        // 100 / 40 = 2.5 becomes 3. Rounding halves to the nearest even number would give 2, so
        // this row pins the rounding mode.
        QTest::newRow("a half rounds away from zero") << QList<Dictated>{{words(100), 0}} << "1"
                                                      << "100"
                                                      << "3 min";
        // The blank entries add no words but still count as dictations, and the 30 s of the first
        // is subtracted: 2.5 - 0.5 = 2 min. Skipping blank entries would give 1 dictation and 3
        // min.
        QTest::newRow("empty outputs count and take time")
            << QList<Dictated>{{"  \n\t ", 30}, {words(100), 0}, {"", 0}} << "3"
            << "100"
            << "2 min";
        // 1234 / 40 = 30.85, rounded to 31. The word count has to be above 999 for a thousands
        // separator to show up at all.
        QTest::newRow("no digit grouping") << QList<Dictated>{{words(1234), 0}} << "1"
                                           << "1234"
                                           << "31 min";
    }

    void statistics() {
        QFETCH(QList<Dictated>, history);
        QList<Entry> entries;
        // The original transcript has seven words of its own. If the page counted it instead of
        // the output, or as well, the word totals would no longer match the rows.
        for (const Dictated& dictated : history)
            entries << Entry("never counted: the original transcript before editing",
                             dictated.output, Style::standard, dictated.seconds);
        keep(entries);

        // From here on the local words hides the words() helper, so texts have to be built before
        // this point.
        QFETCH(QString, dictations);
        QFETCH(QString, words);
        QFETCH(QString, saved);
        QCOMPARE(tile("dictationsTile"), dictations);
        QCOMPARE(tile("wordsTile"), words);
        QCOMPARE(tile("timeSavedTile"), saved);
    }

    void welcomeFollowsTheConnection() {
        auto* subtitle = child<QLabel>(page, "welcomeSubtitle");
        auto* action = child<QPushButton>(page, "welcomeAction");
        // The spy separates the button's two roles: while there is no connection it emits
        // guideRequested and leaves the studio's page alone.
        QSignalSpy guide(page, &Dashboard::guideRequested);

        QCOMPARE(subtitle->text(), "Connect your API key to turn speech into text.");
        QCOMPARE(action->text(), "Set up dictation");
        action->click();
        QCOMPARE(guide.count(), 1);
        QCOMPARE(h->studio->page(), Page::dashboard);

        // The same button now changes the studio's page instead. The guide count has to stay at 1,
        // which shows that the earlier action was replaced and not merely added to.
        h->connect();
        QCOMPARE(subtitle->text(), "Start in a text field with Alt+Space");
        QCOMPARE(action->text(), "Dictation");
        action->click();
        QCOMPARE(h->studio->page(), Page::dictation);
        QCOMPARE(guide.count(), 1);

        // The subtitle names the shortcut from the preferences and has to follow a change while
        // the page is open.
        h->change([](Preferences& prefs) { prefs.shortcutName = "Right Super"; });
        QCOMPARE(subtitle->text(), "Start in a text field with Right Super");
    }

    void latestTranscript() {
        auto* latest = child<ClampedText>(page, "latestText");
        auto* history = child<QPushButton>(page, "openHistory");
        auto* empty = child<QLabel>(page, "noTranscript");
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), "Your first saved transcript will appear here.");
        QVERIFY(!latest->isVisible());
        QVERIFY(!history->isVisible());

        // Five lines, so that the three-line limit has something to cut.
        const QString newest = "First line\nSecond line\nThird line\nFourth line\nFifth line";
        // The first entry of the list is the one shown as the latest.
        keep({Entry("a", newest, Style::raw, 3), Entry("b", "Older text", Style::raw, 3)});
        frame->fit();
        QVERIFY(!empty->isVisible());
        QVERIFY(latest->isVisible());
        // text() still gives the whole transcript; the cut affects what visibleLines() reports.
        QCOMPARE(latest->text(), newest);
        const QStringList shown = latest->visibleLines();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.first(), "First line");
        QVERIFY(shown.last().startsWith("Third line"));
        // 0x2026 is the ellipsis character, which marks the last shown line as cut.
        QVERIFY(shown.last().endsWith(QChar(0x2026)));
        frame->screenshot("dashboard-en");

        history->click();
        QCOMPARE(h->studio->page(), Page::history);
    }

    void aLongParagraphIsCutAfterThreeLines() {
        // 400 words make 1999 characters without a line break, so here the limit has to apply to
        // wrapped lines rather than to the lines of the text.
        keep({Entry("a", words(400), Style::raw, 3)});
        frame->fit();
        const QStringList shown = child<ClampedText>(page, "latestText")->visibleLines();
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown.last().endsWith(QChar(0x2026)));
    }

    void extraHeightStaysBelowTheCards() {
        // The main window stacks its pages, so a short page is given the tallest one's height.
        page->setMinimumHeight(2000);
        frame->fit();
        QCOMPARE(page->height(), 2000);
        auto* welcome = child<QWidget>(page, "welcome");
        QVERIFY(welcome->hasHeightForWidth()); // its subtitle wraps
        // A card that took a share of the spare height would be taller than its wrapped text needs
        // at this width.
        QCOMPARE(welcome->height(), welcome->heightForWidth(welcome->width()));
        const QWidget* tiles = child<QWidget>(page, "dictationsTile")->parentWidget();
        // QRect::bottom() is top + height - 1, hence the extra 1. A card at y 0 with height 100
        // has its bottom at 99, and tiles at y 124 give 124 - 99 - 1 = 24. Both positions are
        // relative to the parent, so the two widgets have to be siblings.
        QCOMPARE(tiles->y() - welcome->geometry().bottom() - 1, 24);
    }

    void followsTheColourScheme() {
        auto* action = child<QPushButton>(page, "welcomeAction");
        for (const char* scheme : {"dark", "light"}) {
            // The new palette may reach the button only once events have run, so the first
            // comparison retries. The two after it compare at once and rely on that wait.
            Appearance::apply(scheme);
            // The main action keeps the accent fill of the scheme now in force.
            QTRY_COMPARE(action->palette().color(QPalette::Button),
                         QApplication::palette().color(QPalette::Highlight));
            QCOMPARE(action->palette().color(QPalette::ButtonText),
                     QApplication::palette().color(QPalette::HighlightedText));
            QCOMPARE(action->palette().color(QPalette::Window),
                     QApplication::palette().color(QPalette::Window));
        }
        keep({Entry("a", "Meeting moved to Thursday at ten.", Style::raw, 3)});
        Appearance::apply("dark");
        frame->screenshot("dashboard-dark");
        // The scheme applies to the whole application and init() does not reset it, so it is put
        // back for the tests that follow.
        Appearance::apply("system");
    }

    void czech() {
        keep({Entry("a", "Dobrý den, posílám podklady k zítřejší schůzce.", Style::raw, 4)});
        // The language changes after the page was built and filled, so the checks below cover
        // texts being replaced in place.
        PageTest::setLanguage(*h, "cs");
        QCOMPARE(child<QLabel>(page, "welcomeSubtitle")->text(),
                 "Připojte vlastní API klíč a proměňte řeč v text.");
        QCOMPARE(child<QPushButton>(page, "welcomeAction")->text(), "Nastavit diktování");
        // Each tile has a label named "tileLabel", so the search starts from the tile; from the
        // page it would find the same label each time.
        QCOMPARE(child<QLabel>(child<StatTile>(page, "dictationsTile"), "tileLabel")->text(),
                 "Diktování");
        QCOMPARE(child<QLabel>(child<StatTile>(page, "wordsTile"), "tileLabel")->text(), "Slov");
        QCOMPARE(child<QLabel>(child<StatTile>(page, "timeSavedTile"), "tileLabel")->text(),
                 "Úspora času");
        QCOMPARE(child<QLabel>(page, "statisticsFootnote")->text(),
                 "Počítáno z uložené historie. Odhad úspory vychází ze 40 napsaných slov za minutu "
                 "po odečtení času diktování.");
        QCOMPARE(child<SectionBox>(page, "latestTranscript")->heading(), "Poslední přepis");
        QCOMPARE(child<QPushButton>(page, "openHistory")->text(), "Historie");
        h->connect();
        QCOMPARE(child<QLabel>(page, "welcomeSubtitle")->text(),
                 "Začněte v textovém poli pomocí Alt+Space");
        QCOMPARE(child<QPushButton>(page, "welcomeAction")->text(), "Diktování");
        frame->screenshot("dashboard-cs");
        // Both checks skip widgets that are not visible, so they cover the page as it stands here:
        // connected and with a transcript.
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
        QCOMPARE(PageTest::tabOrderJumps(page), QStringList());
    }
};

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(DashboardTest)
#include "tst_pages_dashboard.moc"
