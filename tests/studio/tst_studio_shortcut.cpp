// Shortcut events: the three modes, the double-tap window, presses while busy or while the
// shortcuts page captures a new combination; and the clock the real application waits on.
#include "Harness.h"

#include <QTest>

// Feeds presses and releases to the controller and checks its phase after each one, with time
// supplied by the harness's manual clock so that tap windows can be tested to a hundredth of a
// second. The mode tests run scripts of timed steps, which also count how many recordings start
// and how many reach the provider. Holding the provider keeps the controller in the transcribing
// phase, where further presses can be tried. The last test leaves the controller out and checks
// SystemClock in real time.
Q_DECLARE_METATYPE(std::optional<ShortcutMode>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// One step after `wait` seconds: 'd' press, 'u' release, 'w' nothing; 'l' lets the time pass
// without waking the timers, as a busy event loop would.
struct Step {
    char kind;
    // Passes before the event, counted from the previous step: {'u', 1.5, T} releases the key 1.5
    // s after the step before it.
    double wait;
    Phase after;
};
using Script = QList<Step>;
} // namespace
Q_DECLARE_METATYPE(Script)

class ShortcutTest : public QObject {
    Q_OBJECT

private slots:
    void shortcutModes_data() {
        QTest::addColumn<std::optional<ShortcutMode>>("mode");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("starts");
        QTest::addColumn<int>("transcriptions");

        const auto R = Phase::recording;
        const auto T = Phase::transcribing;
        const auto I = Phase::idle;
        using M = std::optional<ShortcutMode>;
        QTest::newRow("hold") << M(ShortcutMode::hold) << false
                              << Script{{'d', 0, R}, {'u', 1.5, T}} << 1 << 1;
        QTest::newRow("no mode, hold on: hold")
            << M() << true << Script{{'d', 0, R}, {'u', 1.5, T}} << 1 << 1;
        // Without a mode the old hold flag decides. Here it is off, so the release at 0.1 s is
        // ignored and the next press ends the recording.
        QTest::newRow("no mode, hold off: toggle")
            << M() << false
            << Script{{'d', 0, R}, {'u', 0.1, R}, {'w', 5, R}, {'d', 0, T}, {'u', 0.1, T}} << 1
            << 1;
        // An explicit mode wins over the flag: hold is true, yet the release does not stop the
        // recording.
        QTest::newRow("toggle") << M(ShortcutMode::toggle) << true
                                << Script{{'d', 0, R}, {'u', 2, R}, {'d', 1, T}} << 1 << 1;
        QTest::newRow("hands-free held")
            << M(ShortcutMode::handsFree) << true << Script{{'d', 0, R}, {'u', 1, T}} << 1 << 1;
        // The second press comes 0.2 s after the release, inside the default 0.4 s window, and
        // locks the recording. Its release is then ignored and the third press ends it.
        QTest::newRow("hands-free double tap locks")
            << M(ShortcutMode::handsFree) << true
            << Script{{'d', 0, R}, {'u', 0.1, R}, {'d', 0.2, R}, {'u', 0.1, R},
                      {'w', 3, R}, {'d', 0, T},   {'u', 0.1, T}}
            << 1 << 1;
        // The window runs from the release, not from the press: 0.39 s later the recording still
        // runs, and at 0.41 s it has been dropped.
        QTest::newRow("hands-free single tap is discarded")
            << M(ShortcutMode::handsFree) << true
            << Script{{'d', 0, R}, {'u', 0.1, R}, {'w', 0.39, R}, {'w', 0.02, I}} << 1 << 0;
        // The lag leaves the expired timer asleep, so the second press itself has to notice that
        // 0.5 s exceeds 0.4 s, drop the first recording and start another, hence two starts. The
        // old timer must not end the new recording during the following second.
        QTest::newRow("hands-free: a late second press starts afresh")
            << M(ShortcutMode::handsFree) << true
            << Script{{'d', 0, R}, {'u', 0.1, R}, {'l', 0.5, R},
                      {'d', 0, R}, {'w', 1, R},   {'u', 0, T}}
            << 2 << 1;
    }

    void shortcutModes() {
        QFETCH(std::optional<ShortcutMode>, mode);
        QFETCH(bool, hold);
        QFETCH(Script, script);
        Harness h;
        h.make();
        h.change([&](Preferences& p) {
            p.shortcutMode = mode;
            p.hold = hold;
            p.enhancement = false;
            p.soundFeedback = true;
        });
        h.connect();
        // Set after connect(), whose own request must complete. From here on transcriptions stay
        // pending, so the scripts can observe the transcribing phase.
        h.provider(AIProvider::openai).hold = true;

        for (const Step& step : script) {
            if (step.kind == 'l')
                h.clock->lag(step.wait);
            else
                h.clock->advance(step.wait);
            if (step.kind == 'd' || step.kind == 'u')
                h->shortcut(step.kind == 'd');
            QCOMPARE(h->phase(), step.after);
        }
        QTEST(h.recorder->starts, "starts");
        QFETCH(int, transcriptions);
        QCOMPARE(h.provider(AIProvider::openai).calls.size(), transcriptions + 1); // + models
        // A discarded recording leaves no file and plays no finish sound.
        if (transcriptions == 0) {
            QVERIFY(h.audioFiles().isEmpty());
            QCOMPARE(h.feedback->sounds, QStringList{"start"});
        } else {
            QCOMPARE(h.audioFiles().size(), 1);
            // Only the last sound is compared because the late second press starts two recordings
            // and so does not give the same list as the other rows.
            QCOMPARE(h.feedback->sounds.last(), "finish");
        }
    }

    void tapInterval_data() {
        QTest::addColumn<std::optional<double>>("stored");
        QTest::addColumn<double>("tap");
        QTest::addColumn<double>("window");

        QTest::newRow("absent") << std::optional<double>() << 0.1 << 0.4;
        // The 0.15 s tap is longer than the stored 0.1 s but shorter than the clamped 0.2 s. It
        // counts as a tap only if the clamp also applies to the length of the press.
        QTest::newRow("0.1 is used as 0.2") << std::optional<double>(0.1) << 0.15 << 0.2;
        QTest::newRow("1.5 is used as 0.8") << std::optional<double>(1.5) << 0.1 << 0.8;
    }

    void tapInterval() {
        QFETCH(std::optional<double>, stored);
        QFETCH(double, tap);
        QFETCH(double, window);
        Harness h;
        h.make();
        h.change([&](Preferences& p) {
            p.shortcutMode = ShortcutMode::handsFree;
            p.doubleTapInterval = stored;
            p.enhancement = false;
        });
        h.connect();

        h->shortcut(true);
        h.clock->advance(tap);
        h->shortcut(false); // a tap, given the clamped interval
        // Stops 0.01 s short of the window, then steps 0.01 s past it. For a window of 0.2 that
        // means recording at 0.19 s and idle at 0.21 s.
        h.clock->advance(window - 0.01);
        QCOMPARE(h->phase(), Phase::recording);
        h.clock->advance(0.02);
        QCOMPARE(h->phase(), Phase::idle);
        QVERIFY(h.audioFiles().isEmpty());
    }

    void pressesWhileBusyAreSwallowed() {
        Harness h;
        h.make();
        h.change([](Preferences& p) { p.enhancement = false; });
        h.connect();
        h.provider(AIProvider::openai).hold = true;
        h.record();
        h->finish();
        QCOMPARE(h->phase(), Phase::transcribing);

        // Both events are dropped, not queued: once the transcription is released the phase is
        // idle, and only a new press starts recording.
        h->shortcut(true);
        h->shortcut(false);
        QCOMPARE(h->phase(), Phase::transcribing);
        QCOMPARE(h.recorder->starts, 1);

        h.provider(AIProvider::openai).release();
        QCOMPARE(h->phase(), Phase::idle);
        h->shortcut(true);
        QCOMPARE(h->phase(), Phase::recording);
    }

    void shortcutWhileCapturing_data() {
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<bool>("stillCapturing");
        // A press of the registered combination ends the capture, while a side modifier alone
        // leaves it open. Neither starts a recording.
        QTest::newRow("key combination") << quint32(0x800) << false;
        QTest::newRow("side modifier") << quint32(0) << true;
    }

    void shortcutWhileCapturing() {
        QFETCH(quint32, modifiers);
        Harness h;
        h.make();
        h.connect();
        // Registers directly with the fake keys, so the shortcut in force is either key 49 with a
        // modifier or key 54 with none.
        h.keys->registerShortcut(modifiers ? 49 : 54, modifiers);
        h->setEditingShortcut(true);

        h->shortcut(true);
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h.recorder->starts, 0);
        h->shortcut(false);
        QCOMPARE(h->phase(), Phase::idle);
        QTEST(h->editingShortcut(), "stillCapturing");
    }

    void systemClock() {
        SystemClock clock;
        const double start = clock.uptime();
        bool woke = false;
        // Everything is passed as a parameter instead of captured: parameters live in the
        // coroutine's frame, captures only in the lambda object. The flag is a reference and must
        // outlive the sleep.
        const auto sleeper = [](Clock& c, double seconds, CancelToken token,
                                bool& flag) -> QCoro::Task<> {
            co_await c.sleep(seconds, token);
            flag = true;
        };
        sleeper(clock, 0.05, CancelToken(), woke);
        QVERIFY(!woke);
        // Runs the event loop until the sleep is over. The time check after it is only a lower
        // bound, since a busy loop may wake the sleeper late.
        QTRY_VERIFY(woke);
        QVERIFY(clock.uptime() - start >= 0.05);

        // A cancelled sleep ends at once.
        woke = false;
        const CancelToken token;
        sleeper(clock, 60, token, woke);
        // The coroutine holds a copy of the token, so cancelling this one must reach the copy. No
        // event loop runs before the check, which means the sleeper has to resume inside cancel()
        // itself.
        token.cancel();
        QVERIFY(woke);
    }
};

QTEST_GUILESS_MAIN(ShortcutTest)
#include "tst_studio_shortcut.moc"
