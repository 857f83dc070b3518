// The setup guide over the main window: when it opens, how it moves between its steps and what
// holds it back, the test dictation, closing it, and its texts in both languages.
#include "Harness.h"
#include "ui/MainView.h"
#include "ui/guide/Guide.h"
#include "ui/widgets/Appearance.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Finds a descendant by type and object name, so tests need no access to the widgets' members. A
// null root or a missing name ends the whole run through qFatal, which is why callers use the
// result unchecked. Without a type argument it looks for a QPushButton.
template <typename T = QPushButton> T* child(const QObject* root, const QString& name) {
    T* found = root ? root->findChild<T*>(name) : nullptr;
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

} // namespace

// Each test gets its own studio and window from open(), and cleanup() takes them down again, so no
// test depends on another having run.
class GuideWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Declared after h, so it is destroyed first: the view works on the studio that h owns.
    std::unique_ptr<MainView> view;

    // A first start: the window comes on screen before setup was done.
    Guide* open(const std::function<void(Harness&)>& before = {}) {
        h = std::make_unique<Harness>();
        h->make();
        h->studio->startServices();
        // Fixed to English so that the compared texts do not depend on the machine's locale. The
        // before function runs after this and before the window exists, so it can still choose
        // another language or mark setup as done.
        h->change([](Preferences& prefs) { prefs.language = "en"; });
        if (before)
            before(*h);
        view = std::make_unique<MainView>(*h->studio);
        view->show();
        // The sheet follows once the window is on screen.
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("the window never came on screen");
        // With setup already done there is no guide to wait for, and the result may be null.
        if (!h->studio->prefs().onboarded && !QTest::qWaitFor([&] { return view->guide(); }))
            qFatal("no setup guide");
        // Gives a guide that should not open the chance to show up, so that notAfterSetup would
        // notice it.
        QApplication::processEvents();
        return view->guide();
    }
    QPushButton* next(Guide* guide) { return child(guide, "guideContinue"); }
    // Moves forwards only, one click per step: from step 0 to step 3 it clicks three times. A
    // disabled button ignores click(), so every step on the way must be passable. Going beyond
    // step 1 needs a connected provider first, or the loop does not end.
    void toStep(Guide* guide, int step) {
        while (guide->step() < step)
            next(guide)->click();
        QCOMPARE(guide->step(), step);
    }
    void screenshot(Guide* guide, const QString& name) {
        const QString dir = qEnvironmentVariable("PARLINO_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // Pending layout and paint work is done first, so the picture shows the current step.
        QApplication::processEvents();
        QVERIFY(guide->grab().save(dir + "/guide-" + name + ".png"));
    }

private slots:
    // Qt Test calls this after each test function, also after a failed one. The view goes before
    // the studio it refers to, and the appearance is put back because it applies to the whole
    // application.
    void cleanup() {
        view.reset();
        h.reset();
        Appearance::apply("system");
    }

    void opensAtTheFirstStart() {
        Guide* guide = open();
        QVERIFY(guide && guide->isVisible());
        QCOMPARE(guide->step(), 0);
        auto* progress = child<QProgressBar>(guide, "guideProgress");
        // The first of four steps fills a quarter of the bar. Comparing the ratio leaves the bar
        // free to use another maximum, and the cast avoids an integer division that would give 0.
        QCOMPARE(double(progress->value()) / progress->maximum(), 0.25);
        QVERIFY(!child(guide, "guideBack")->isVisible());
        QCOMPARE(next(guide)->text(), "Continue");
        QVERIFY(next(guide)->isEnabled());
        // The shortcut really in use, which the desktop may have made another than the default.
        QCOMPARE(child<QLabel>(guide, "guideShortcut")->text(), "Your shortcut: Alt+Space");
    }

    void notAfterSetup() {
        open([](Harness& harness) {
            harness.change([](Preferences& prefs) { prefs.onboarded = true; });
        });
        QVERIFY(!view->guide());
    }

    void onlyItsOwnButtonsCloseIt() {
        Guide* guide = open();
        QTest::keyClick(guide, Qt::Key_Escape);
        QVERIFY(guide->isVisible());
        // close() returns false when the widget ignores the close event, so both Escape and a
        // window manager's close request leave the guide open and setup unfinished.
        QVERIFY(!guide->close());
        QVERIFY(guide->isVisible());
        QVERIFY(!h->studio->prefs().onboarded);
    }

    void continueNeedsAVerifiedKey() {
        Guide* guide = open();
        toStep(guide, 1);
        QVERIFY(child(guide, "guideBack")->isVisible());
        QVERIFY(!next(guide)->isEnabled());
        // Return stands for Continue, so it must be held back too while that button is disabled.
        QTest::keyClick(guide, Qt::Key_Return);
        QCOMPARE(guide->step(), 1);

        // The field is looked up below this card, so a field of the same name on another
        // provider's card cannot be picked.
        QWidget* card = child<QWidget>(guide, "providerCard-openai");
        auto* field = child<QLineEdit>(card, "keyField");
        field->setFocus();
        QTest::keyClicks(field, "sk-guide");
        QTest::keyClick(field, Qt::Key_Return); // tests the key, and only that
        QTRY_VERIFY(h->studio->connected());
        QCOMPARE(guide->step(), 1);
        QVERIFY(next(guide)->isEnabled());

        // With the focus off the key field, the same key now reaches the guide and moves it from
        // step 1 to step 2.
        guide->setFocus();
        QTest::keyClick(guide, Qt::Key_Return);
        QCOMPARE(guide->step(), 2);
        child(guide, "guideBack")->click();
        QCOMPARE(guide->step(), 1);
    }

    void failedVerificationShowsUnderTheStep() {
        Guide* guide = open();
        toStep(guide, 1);
        auto* message = child<QLabel>(guide, "guideMessage");
        QVERIFY(!message->isVisible());
        // The failing reply has to be queued before connect(), which sends the request that uses
        // it up.
        h->provider(AIProvider::openai).modelReplies
            << ScriptedProvider::Reply::failing(ConnectionIssue::unauthorized);
        h->connect();
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->text(), h->studio->message());
        QVERIFY(!message->text().isEmpty());
        QVERIFY(!next(guide)->isEnabled());
        screenshot(guide, "providers-error");
    }

    void testDictationAndFinish() {
        // Connected before the window is made, so Continue is enabled at step 1 and toStep can
        // reach the last step.
        Guide* guide = open([](Harness& harness) { harness.connect(); });
        toStep(guide, 3);
        QCOMPARE(next(guide)->text(), "Finish");
        auto* result = child<QLabel>(guide, "guideResult");
        QVERIFY(!result->isVisible());

        h->provider(AIProvider::openai).transcriptReplies
            << ScriptedProvider::Reply::answering("Hello from the guide.");
        child(guide, "recordButton")->click();
        QCOMPARE(h->studio->phase(), Phase::recording);
        // The guide cannot be finished while its test recording runs.
        QVERIFY(!next(guide)->isEnabled());
        h->recorder->time = 1.5;
        child(guide, "recordButton")->click();
        QTRY_VERIFY(h->studio->testCompleted());
        QVERIFY(result->isVisible());
        QCOMPARE(result->text(), "Edited: Hello from the guide."); // as the editing double answers
        QVERIFY(result->textInteractionFlags() & Qt::TextSelectableByMouse);
        screenshot(guide, "test");

        QTRY_VERIFY(next(guide)->isEnabled());
        QTest::keyClick(guide, Qt::Key_Return);
        // The guide goes away through the event loop, so this is polled. The guide pointer must
        // not be used from here on.
        QTRY_VERIFY(!view->guide());
        QVERIFY(h->studio->prefs().onboarded);
    }

    void laterCancelsATestRecording() {
        Guide* guide = open([](Harness& harness) { harness.connect(); });
        toStep(guide, 3);
        child(guide, "recordButton")->click();
        QCOMPARE(h->studio->phase(), Phase::recording);
        QVERIFY(child(guide, "guideLater")->isEnabled());
        // Postponing while recording cancels at once: the phase is checked without waiting. It
        // also counts as onboarded, just as Finish does.
        child(guide, "guideLater")->click();
        QCOMPARE(h->studio->phase(), Phase::idle);
        QVERIFY(h->audioFiles().isEmpty()); // the test recording is gone, not kept
        QVERIFY(h->studio->prefs().onboarded);
        QTRY_VERIFY(!view->guide());
    }

    void reopensAtTheFirstStep() {
        Guide* guide = open([](Harness& harness) { harness.connect(); });
        toStep(guide, 3);
        next(guide)->click();
        QTRY_VERIFY(!view->guide());
        QVERIFY(h->studio->prefs().onboarded);

        // Emitted by hand in place of the menu entry. The window must answer it directly, since
        // the new guide is fetched without processing events, and it starts at step 0 although the
        // last one ended at step 3.
        emit view->guideRequested(); // "Open setup guide"
        guide = view->guide();
        QVERIFY(guide && guide->isVisible());
        QCOMPARE(guide->step(), 0);
        child(guide, "guideLater")->click();
        QVERIFY(h->studio->prefs().onboarded);
    }

    void czech() {
        Guide* guide = open();
        auto* picker = child<QComboBox>(guide, "languagePicker");
        // Chosen by the stored language code, not by the label. The open guide must change its
        // texts in place.
        picker->setCurrentIndex(picker->findData("cs"));
        QCOMPARE(child<QLabel>(guide, "guideTitle")->text(), "Od hlasu k textu");
        QCOMPARE(next(guide)->text(), "Pokračovat");
        QCOMPARE(child(guide, "guideLater")->text(), "Nastavit později");
        QCOMPARE(child<QLabel>(guide, "guideShortcut")->text(), "Vaše zkratka: Alt+Space");
    }

    void screenshots() {
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            for (const QString& language : {QStringLiteral("en"), QStringLiteral("cs")}) {
                // Leaves three sets: light English, light Czech and dark English, with names such
                // as guide-0.png, guide-0-cs.png and guide-0-dark.png.
                if (scheme == "dark" && language == "cs")
                    continue;
                Guide* guide = open([&](Harness& harness) {
                    harness.change([&](Preferences& prefs) {
                        prefs.language = language;
                        prefs.appearance = scheme;
                    });
                });
                const QString suffix = (language == "cs" ? "-cs" : "") +
                                       (scheme == "dark" ? QStringLiteral("-dark") : QString());
                for (int step = 0; step < Guide::steps; ++step) {
                    // Connecting only now keeps the picture of step 0 as a new user sees it and
                    // enables Continue for the later steps.
                    if (step == 1)
                        h->connect();
                    toStep(guide, step);
                    screenshot(guide, QString::number(step) + suffix);
                }
                // Qt Test runs cleanup only after the whole function, so each round takes down its
                // own window before open() replaces the studio.
                cleanup();
            }
        }
    }
};

QTEST_MAIN(GuideWindowTest)
#include "tst_guide.moc"
