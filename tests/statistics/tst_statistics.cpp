// The overview's figures from a history, including histories edited by hand into nonsense.
#include "DashboardStatistics.h"

#include <QTest>

#include <limits>

namespace {

struct Dictated {
    int words;
    double seconds;
};

// Joins the given number of copies with single spaces, so the text holds exactly that many words;
// zero gives an empty text.
QString words(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word");
    return list.join(' ');
}

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

Q_DECLARE_METATYPE(QList<Dictated>)

class StatisticsTest : public QObject {
    Q_OBJECT

private slots:
    void figures_data() {
        QTest::addColumn<QList<Dictated>>("history");
        QTest::addColumn<qint64>("words");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("minutesSaved");

        QTest::newRow("empty") << QList<Dictated>{} << qint64(0) << 0.0 << qint64(0);
        // The expected minutes fit typing at 40 words a minute: 100 words take 150 seconds, less
        // 30 spoken leaves 120, which is 2 minutes.
        QTest::newRow("dictating time is subtracted")
            << QList<Dictated>{{100, 30}} << qint64(100) << 30.0 << qint64(2);
        QTest::newRow("never below zero")
            << QList<Dictated>{{10, 60}} << qint64(10) << 60.0 << qint64(0);
        // Summing the raw durations would give -30 seconds. With the negative one at zero, 80
        // words take 120 seconds, less 30 leaves 90, and 1.5 minutes is reported as 2.
        QTest::newRow("negative duration counts as zero")
            << QList<Dictated>{{80, -60}, {0, 30}} << qint64(80) << 30.0 << qint64(2);
        QTest::newRow("absurd negative duration")
            << QList<Dictated>{{40, -6e20}} << qint64(40) << 0.0 << qint64(1);
        QTest::newRow("negative infinity")
            << QList<Dictated>{{40, -infinity}} << qint64(40) << 0.0 << qint64(1);
        // 6e20 seconds are 1e19 minutes, more than a qint64 can hold, so the result must be
        // bounded before it becomes an integer.
        QTest::newRow("absurd positive duration")
            << QList<Dictated>{{40, 6e20}} << qint64(40) << 6e20 << qint64(0);
        QTest::newRow("positive infinity")
            << QList<Dictated>{{40, infinity}} << qint64(40) << infinity << qint64(0);
    }

    void figures() {
        QFETCH(QList<Dictated>, history);
        QList<Entry> entries;
        // The first text is the same single word in each entry, so words counted from it would not
        // match the rows.
        for (const Dictated& dictated : history)
            entries << Entry("original", words(dictated.words), Style::standard, dictated.seconds);

        const DashboardStatistics figures = DashboardStatistics::of(entries);
        QCOMPARE(figures.dictations, qint64(history.size()));
        QTEST(figures.words, "words");
        QTEST(figures.seconds, "seconds");
        QTEST(figures.minutesSaved, "minutesSaved");
    }
};

QTEST_GUILESS_MAIN(StatisticsTest)
#include "tst_statistics.moc"
