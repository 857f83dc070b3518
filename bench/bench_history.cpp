// The History page of the main window over 10,000 entries: the time from choosing the page to its
// first paint, and the time of one keystroke in the search field up to the repaint. Needs a
// keyring for the controller and a display (offscreen will do):
//   QT_QPA_PLATFORM=offscreen scripts/with-keyring build/bench/bench_history
#include "Harness.h"
#include "Json.h"
#include "ui/MainView.h"
#include "ui/pages/HistoryView.h"
#include "ui/widgets/LazyColumn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int entryCount = 10000;
constexpr int paintRuns = 5;
constexpr int searchRounds = 3;

// A rare word, so one search finds only a few entries.
const QString rareWord = QStringLiteral("Vrchlabí");

QList<Entry> makeEntries() {
    static const QStringList words = {
        QStringLiteral("the"),      QStringLiteral("and"),      QStringLiteral("we"),
        QStringLiteral("need"),     QStringLiteral("to"),       QStringLiteral("send"),
        QStringLiteral("report"),   QStringLiteral("before"),   QStringLiteral("Friday"),
        QStringLiteral("meeting"),  QStringLiteral("customer"), QStringLiteral("budget"),
        QStringLiteral("please"),   QStringLiteral("review"),   QStringLiteral("draft"),
        QStringLiteral("tomorrow"), QStringLiteral("morning"),  QStringLiteral("update"),
        QStringLiteral("release"),  QStringLiteral("notes"),    QStringLiteral("invoice"),
        QStringLiteral("call"),     QStringLiteral("about"),    QStringLiteral("team"),
        QStringLiteral("schedule"), QStringLiteral("question"), QStringLiteral("answer"),
        QStringLiteral("function"), QStringLiteral("returns"),  QStringLiteral("value"),
        QStringLiteral("list"),     QStringLiteral("server"),   QStringLiteral("quickly"),
        QStringLiteral("honestly"), QStringLiteral("probably"), QStringLiteral("really"),
        QStringLiteral("dobrý"),    QStringLiteral("den"),      QStringLiteral("schůzka"),
        QStringLiteral("zítra"),    QStringLiteral("ráno"),     QStringLiteral("prosím"),
        QStringLiteral("pošlete"),  QStringLiteral("zprávu"),   QStringLiteral("děkuji"),
        QStringLiteral("rozpočet"), QStringLiteral("můžeme"),   QStringLiteral("přepis"),
        QStringLiteral("účet"),     QStringLiteral("změna"),    QStringLiteral("týden"),
        QStringLiteral("čtvrtek"),  QStringLiteral("Brno"),     QStringLiteral("Praha"),
        QStringLiteral("kolegové"), QStringLiteral("hotovo"),   QStringLiteral("ještě"),
        QStringLiteral("příští"),   QStringLiteral("návrh"),    QStringLiteral("smlouva"),
    };
    static const QStringList fillers = {QStringLiteral("um"), QStringLiteral("uh"),
                                        QStringLiteral("like"), QStringLiteral("ehm")};
    static constexpr Style styles[] = {Style::raw,    Style::standard, Style::professional,
                                       Style::casual, Style::email,    Style::coding,
                                       Style::custom};

    QRandomGenerator random(2026);
    QList<Entry> entries;
    entries.reserve(entryCount);
    double date = ReferenceDate::now();
    for (int i = 0; i < entryCount; ++i) {
        const int length = 20 + int(random.bounded(61));
        QStringList heard;
        QStringList edited;
        bool sentenceStart = true;
        for (int w = 0; w < length; ++w) {
            QString word =
                random.bounded(20000) == 0 ? rareWord : words[random.bounded(words.size())];
            if (random.bounded(12) == 0)
                heard << fillers[random.bounded(fillers.size())];
            heard << word.toLower();
            if (sentenceStart)
                word[0] = word[0].toUpper();
            sentenceStart = random.bounded(9) == 0 || w == length - 1;
            if (sentenceStart)
                word += random.bounded(5) == 0 ? QLatin1Char('?') : QLatin1Char('.');
            else if (random.bounded(10) == 0)
                word += QLatin1Char(',');
            edited << word;
        }
        Entry entry(heard.join(' '), edited.join(' '), styles[random.bounded(7)],
                    0.4 * length + random.bounded(5.0));
        // Newest first, as the controller keeps them; minutes to hours apart.
        entry.date = date;
        date -= 120 + random.bounded(6.0 * 3600);
        entries.append(entry);
    }
    return entries;
}

double milliseconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// Lets queued work (growth of the lazy column, deferred deletions) run outside any timing.
void settle() {
    QTest::qWait(50);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The search field's keystroke: the text the key types, then its handling and a full repaint.
double keystroke(MainView& view, QLineEdit* field, QChar character) {
    QElapsedTimer timer;
    timer.start();
    // Not QTest::keyClick: it takes Latin-1 only, and the words carry Czech letters.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
    QApplication::processEvents();
    view.grab();
    return milliseconds(timer);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray history = Json::encode(makeEntries());

    std::vector<double> paints;
    qsizetype cardsMade = 0;
    for (int run = 0; run < paintRuns; ++run) {
        Harness h;
        h.writeDataFile(QStringLiteral("history.json"), history);
        h.make();
        MainView view(*h.studio);
        view.resize(960, 680);
        // The window is open on the overview; the user then chooses History.
        view.show();
        view.grab();
        settle();
        QElapsedTimer timer;
        timer.start();
        h->setPage(Page::history);
        QApplication::processEvents();
        view.grab();
        paints.push_back(milliseconds(timer));
        settle();
        cardsMade = view.findChildren<QWidget*>(QStringLiteral("historyCard")).size();
    }
    std::printf("History page, %d entries: first paint median %.1f ms, worst %.1f ms "
                "(goal < 100 ms); cards made: %lld\n",
                entryCount, median(paints), worst(paints), static_cast<long long>(cardsMade));

    Harness h;
    h.writeDataFile(QStringLiteral("history.json"), history);
    h.make();
    MainView view(*h.studio);
    view.resize(960, 680);
    h->setPage(Page::history);
    view.show();
    settle();
    // A person reads the page for a moment before typing; the page uses that idle time to
    // get the search texts ready.
    QTest::qWait(500);
    auto* field = view.findChild<QLineEdit*>(QStringLiteral("searchTranscripts"));
    auto* page = view.findChild<HistoryView*>();
    field->setFocus();

    // Words that find many entries, a few, and none.
    const QStringList searches = {QStringLiteral("report"), rareWord.left(6).toLower(),
                                  QStringLiteral("žirafa")};
    std::vector<double> all;
    for (const QString& word : searches) {
        std::vector<double> times;
        qsizetype matches = 0;
        for (int round = 0; round < searchRounds; ++round) {
            for (const QChar character : word)
                times.push_back(keystroke(view, field, character));
            if (field->text() != word) {
                std::fprintf(stderr, "the field reads \"%s\", not the typed \"%s\"\n",
                             qPrintable(field->text()), qPrintable(word));
                return 1;
            }
            matches = page->cards()->keys().size();
            field->clear();
            settle();
        }
        std::printf("  \"%s\" (%lld matches): median %.1f ms, worst %.1f ms\n", qPrintable(word),
                    static_cast<long long>(matches), median(times), worst(times));
        all.insert(all.end(), times.begin(), times.end());
    }
    std::printf("Search keystroke: median %.1f ms, worst %.1f ms (goal < 30 ms)\n", median(all),
                worst(all));
    return 0;
}
