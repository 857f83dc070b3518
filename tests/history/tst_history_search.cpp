// Searching the history, the brief date of a card heading, and counts with their nouns.
#include "DateText.h"
#include "HistorySearch.h"
#include "Localized.h"

#include <QTest>

// Locales and languages are passed in explicitly, so the results don't depend on the machine's
// settings.
class HistorySearchTest : public QObject {
    Q_OBJECT

    static Entry entry(const QString& original, const QString& output) {
        // The style and the last argument are the same for every entry, because these tests tell
        // entries apart by their text alone.
        return Entry(original, output, Style::standard, 1);
    }

private slots:
    // Each row is a history of one entry. Where the original is "x", no search text occurs in it,
    // so a match can only come from the output.
    void finds_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::newRow("letter case is ignored") << "x"
                                                << "hello world"
                                                << "HELLO" << true;
        // Folding removes letter case only. Stripping accents as well would make this row match.
        QTest::newRow("accents are not") << "x"
                                         << "café au lait"
                                         << "cafe" << false;
        QTest::newRow("accented search finds accented text") << "x"
                                                             << "Café"
                                                             << "CAFÉ" << true;
        QTest::newRow("without the accent there is no match") << "x"
                                                              << "přepis"
                                                              << "prepis" << false;
        // The bytes CC 81 are a combining acute accent after a plain e. A raw substring search
        // would find "cafe" in front of it, so the text has to be composed before it is compared.
        QTest::newRow("a decomposed accent is still an accent")
            << "x" << QString::fromUtf8("cafe\xCC\x81") << "cafe" << false;
        // The entry has five characters and the search four. They are equal only once both are
        // brought to the same form.
        QTest::newRow("composed and decomposed forms are one text")
            << "x" << QString::fromUtf8("cafe\xCC\x81") << QString::fromUtf8("café") << true;
        // The output doesn't contain "ten", so this fails if only the output is indexed.
        QTest::newRow("the original alone matches") << "Meeting at ten"
                                                    << "The call moved to Thursday."
                                                    << "ten" << true;
        QTest::newRow("spaces are searched as typed") << "x"
                                                      << "two  spaces"
                                                      << "  " << true;
        // Trimming the search would turn it into "hello" and make it match.
        QTest::newRow("trailing space is not trimmed") << "x"
                                                       << "hello"
                                                       << "hello " << false;
        // Lowering has to cover letters beyond ASCII, such as Ž and Ť.
        QTest::newRow("Czech capitals") << "x"
                                        << "Žluťoučký kůň"
                                        << "ŽLUŤOUČKÝ" << true;
        QTest::newRow("no match") << "abc"
                                  << "def"
                                  << "xyz" << false;
    }

    void finds() {
        QFETCH(QString, original);
        QFETCH(QString, output);
        QFETCH(QString, search);
        QFETCH(bool, found);
        HistorySearch searching(QLocale(QLocale::English));
        searching.index({entry(original, output)});
        // With a single entry, the number of positions found is either 1 or 0.
        QCOMPARE(searching.find(search).size(), found ? 1 : 0);
    }

    // Covers the order of calls: index() takes the list, prepare() may do part of the folding, and
    // find() works whether or not that is complete.
    void keepsTheOrderAndFollowsANewList() {
        HistorySearch searching(QLocale(QLocale::English));
        QList<Entry> entries{entry("a", "Alpha one"), entry("b", "beta"), entry("c", "ALPHA two")};
        searching.index(entries);
        // One step isn't enough for three entries, so prepare() reports that work is left.
        QVERIFY(!searching.prepare(1)); // folded in steps ahead of the search, or by it
        // find() folds what prepare() left over, or the third entry would be missed. The results
        // are positions in the indexed list, in its order.
        QCOMPARE(searching.find("alpha"), (QList<qsizetype>{0, 2}));
        // The search has completed the folding, so nothing is left to prepare.
        QVERIFY(searching.prepare(1));
        // An empty search matches every entry.
        QCOMPARE(searching.find(QString()), (QList<qsizetype>{0, 1, 2}));
        entries.removeFirst(); // a changed list is indexed anew
        searching.index(entries);
        // "ALPHA two" has moved from position 2 to 1. Positions kept from the old list would still
        // read 0 and 2.
        QCOMPARE(searching.find("alpha"), (QList<qsizetype>{1}));
    }

    void lowersTheWayTheLocaleDoes() {
        // Turkish lowers a dotted capital İ to i, so İstanbul is found by "istanbul".
        HistorySearch turkish(QLocale(QLocale::Turkish));
        // Outside Turkic locales, İ lowers to an i followed by a combining dot, and that dot would
        // keep "istanbul" from matching.
        turkish.index({entry("x", "İstanbul")});
        QCOMPARE(turkish.find("istanbul").size(), 1);
    }

    void briefDates_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        // The weekday of the long format is left out, the month name shortened, and the time
        // has no seconds even where the locale's short time carries them (C).
        QTest::newRow("US English")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "Dec 16, 2026 3:07 PM";
        QTest::newRow("Czech") << QLocale(QLocale::Czech) << "16. pro 2026 15:07";
        QTest::newRow("German") << QLocale(QLocale::German) << "16. Dez. 2026 15:07";
        QTest::newRow("French") << QLocale(QLocale::French) << "16 déc. 2026 15:07";
        QTest::newRow("C") << QLocale::c() << "16 Dec 2026 15:07";
    }

    void briefDates() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // An afternoon hour tells the clocks apart, 3:07 PM against 15:07, and the minute 7 shows
        // that the leading zero is kept.
        const QDateTime when(QDate(2026, 12, 16), QTime(15, 7));
        QCOMPARE(DateText::abbreviated(when, locale), expected);
    }

    // English has one form for 1 and another for the rest. Czech has one for 1, one for 2 to 4,
    // and one for 0 and from 5 up. The count 22 shows that the whole number decides, not its last
    // digit.
    void countedNouns_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // The first element spells out the tuple type so that the list's type can be deduced. The
        // bare braces after it rely on that.
        for (const auto& [count, english, czech] : {std::tuple{0, "0 matches", "0 výsledků"},
                                                    {1, "1 match", "1 výsledek"},
                                                    {2, "2 matches", "2 výsledky"},
                                                    {4, "4 matches", "4 výsledky"},
                                                    {5, "5 matches", "5 výsledků"},
                                                    {22, "22 matches", "22 výsledků"}}) {
            // The count in the row name keeps the names distinct within each language.
            QTest::addRow("en %d", count) << "en" << count << english;
            QTest::addRow("cs %d", count) << "cs" << count << QString::fromUtf8(czech);
        }
    }

    void countedNouns() {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // The forms go by position: English singular and plural, then Czech for one, for a few and
        // for many. With "cs" and 4 the fourth is taken, giving "4 výsledky".
        QCOMPARE(counted(language, count, {"match", "matches", "výsledek", "výsledky", "výsledků"}),
                 expected);
    }
};

QTEST_GUILESS_MAIN(HistorySearchTest)
#include "tst_history_search.moc"
