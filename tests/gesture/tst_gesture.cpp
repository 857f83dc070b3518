/*
 * Feeds key presses, releases and timer expiries to a ShortcutGesture and checks the action
 * returned and, in some tests, the state left behind. The table in sequences_data supplies scripts
 * that sequences plays on a fresh gesture, so a step depends on the steps before it but never on
 * another row. The other tests read or set the state directly, for timer behaviour and for mode
 * changes that a script with one fixed mode can't express. Times are plain numbers handed in, so
 * no test waits.
 */
#include "ShortcutGesture.h"

#include <QTest>

using Action = ShortcutGesture::Action;
using State = ShortcutGesture::State;

// One step of a scripted gesture: a press ('d'), a release ('u') or the timer ('x').
struct Step {
    // A kind other than 'x' or 'd' is played as a release, since sequences compares with those two
    // alone.
    char kind;
    // Seconds on a made-up clock. It is not used for 'x', because expire() takes no time.
    double time;
    Action expected;
};
using Script = QList<Step>;
// Lets a whole script be one column of the test table. The macro specialises a Qt template, so it
// stays outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

namespace {
const char* name(Action action) {
    // The enumerator's value is the index, so the order must follow Action, and a new action needs
    // its name here before a message can print it.
    static const char* names[] = {"start", "finish", "discard", "arm", "lock", "none"};
    return names[static_cast<int>(action)];
}
} // namespace

class GestureTest : public QObject {
    Q_OBJECT

private slots:
    // Mode and interval hold for every step of a row.
    void sequences_data() {
        QTest::addColumn<ShortcutMode>("mode");
        QTest::addColumn<double>("interval");
        QTest::addColumn<Script>("script");
        using A = Action;
        const auto hold = ShortcutMode::hold;
        const auto free = ShortcutMode::handsFree;
        const auto toggle = ShortcutMode::toggle;

        QTest::newRow("hold") << hold << 0.4
                              << Script{{'d', 10.0, A::start}, {'u', 12.5, A::finish}};
        // The length of a press plays no part in hold mode: 0.05 s finishes, while a 0.1 s press
        // in hands-free mode arms.
        QTest::newRow("hold, quick tap still finishes")
            << hold << 0.4 << Script{{'d', 10.0, A::start}, {'u', 10.05, A::finish}};
        // Repeated presses without a release are swallowed. The second release finds the gesture
        // idle again and does nothing.
        QTest::newRow("auto-repeat while holding") << hold << 0.4
                                                   << Script{{'d', 10.0, A::start},
                                                             {'d', 10.5, A::none},
                                                             {'d', 10.6, A::none},
                                                             {'u', 11.0, A::finish},
                                                             {'u', 11.1, A::none}};
        QTest::newRow("hands-free hold")
            << free << 0.4 << Script{{'d', 10.0, A::start}, {'u', 11.0, A::finish}};
        // The 0.1 s tap arms, and the press at 10.3 comes 0.2 s after the release, within 0.4, so
        // it locks. The release at 10.4 leaves the recording running. The press at 15.0 finishes
        // it, and the repeat at 15.05 is ignored until the release at 15.1 allows a new start.
        QTest::newRow("hands-free double tap")
            << free << 0.4
            << Script{{'d', 10.0, A::start}, {'u', 10.1, A::arm},    {'d', 10.3, A::lock},
                      {'u', 10.4, A::none},  {'d', 15.0, A::finish}, {'d', 15.05, A::none},
                      {'u', 15.1, A::none},  {'d', 20.0, A::start}};
        // Only the first expiry discards. The second finds the gesture idle, and the next press
        // starts afresh.
        QTest::newRow("hands-free single tap expires") << free << 0.4
                                                       << Script{{'d', 10.0, A::start},
                                                                 {'u', 10.1, A::arm},
                                                                 {'x', 10.5, A::discard},
                                                                 {'x', 10.6, A::none},
                                                                 {'d', 11.0, A::start}};
        // The tap limit is exclusive. As doubles, 0.5 - 0.3 equals 0.2, whereas 10.2 - 10.0 falls
        // just below it, so moving these times could change the result.
        QTest::newRow("hands-free: 0.2 s is not a tap")
            << free << 0.4 << Script{{'d', 0.3, A::start}, {'u', 0.5, A::finish}};
        // The interval is inclusive: 0.5 - 0.1 equals 0.4 as doubles, while 10.5 - 10.1 would come
        // out slightly above.
        QTest::newRow("hands-free: second press exactly at the interval locks")
            << free << 0.4 << Script{{'d', 0.0, A::start}, {'u', 0.1, A::arm}, {'d', 0.5, A::lock}};
        // The press at 10.6 is 0.5 s after the release, past the interval, so it starts a
        // recording even though no expiry came first.
        QTest::newRow("hands-free: late second press starts a new hold")
            << free << 0.4
            << Script{{'d', 10.0, A::start},
                      {'u', 10.1, A::arm},
                      {'d', 10.6, A::start},
                      {'d', 11.0, A::none},
                      {'u', 11.5, A::finish}};
        // A tap must be shorter than both 0.2 s and the interval. With 0.1, a press of 0.15 s
        // finishes and one of 0.05 s arms.
        QTest::newRow("hands-free: interval below the tap limit is the limit")
            << free << 0.1
            << Script{{'d', 10.0, A::start},
                      {'u', 10.15, A::finish},
                      {'d', 11.0, A::start},
                      {'u', 11.05, A::arm}};
        QTest::newRow("toggle") << toggle << 0.4
                                << Script{{'d', 10.0, A::start},
                                          {'u', 10.1, A::none},
                                          {'d', 20.0, A::finish},
                                          {'u', 20.1, A::none},
                                          {'d', 21.0, A::start}};
        // The interval has no say in toggle mode, and the second press needs no release before it.
        QTest::newRow("toggle: a quick second press still finishes")
            << toggle << 5.0 << Script{{'d', 10.0, A::start}, {'d', 10.1, A::finish}};
        QTest::newRow("release while idle") << hold << 0.4 << Script{{'u', 1.0, A::none}};
        // After the finishing press, only the release at 2.3 makes the gesture ready again. The
        // press at 2.1 and the expiry at 2.2 change nothing.
        QTest::newRow("stopping ignores presses")
            << toggle << 0.4
            << Script{{'d', 1.0, A::start}, {'d', 2.0, A::finish}, {'d', 2.1, A::none},
                      {'x', 2.2, A::none},  {'u', 2.3, A::none},   {'d', 3.0, A::start}};
    }

    void sequences() {
        QFETCH(ShortcutMode, mode);
        QFETCH(double, interval);
        QFETCH(Script, script);
        ShortcutGesture gesture;
        // The first wrong step ends the row, since later steps build on the state it left.
        for (qsizetype i = 0; i < script.size(); ++i) {
            const Step& step = script[i];
            const Action action = step.kind == 'x'
                                      ? gesture.expire()
                                      : gesture.event(step.kind == 'd', step.time, mode, interval);
            QVERIFY2(action == step.expected,
                     qPrintable(QString("step %1 (%2 at %3): got %4, expected %5")
                                    .arg(i)
                                    .arg(step.kind)
                                    .arg(step.time)
                                    .arg(name(action), name(step.expected))));
        }
    }

    void autoRepeatKeepsFirstPressTime() {
        ShortcutGesture gesture;
        gesture.event(true, 10.0, ShortcutMode::handsFree, 0.4);
        // If this repeat moved the start time, the release at 10.25 would measure 0.1 s and arm
        // instead of finishing.
        gesture.event(true, 10.15, ShortcutMode::handsFree, 0.4);
        QVERIFY(gesture.state == State(ShortcutGesture::Holding{10.0}));
        // Measured from the first press, 0.25 s is a hold, not a tap.
        QCOMPARE(gesture.event(false, 10.25, ShortcutMode::handsFree, 0.4), Action::finish);
    }

    // Only Waiting reacts to the timer, so an expiry that arrives after a lock or a new press
    // can't end that recording.
    void expireLeavesOtherStatesAlone() {
        const State states[] = {ShortcutGesture::Idle{}, ShortcutGesture::Holding{1.0},
                                ShortcutGesture::Locked{}, ShortcutGesture::Stopping{}};
        for (const State& state : states) {
            ShortcutGesture gesture;
            gesture.state = state;
            QCOMPARE(gesture.expire(), Action::none);
            QVERIFY(gesture.state == state);
        }
        ShortcutGesture waiting;
        waiting.state = ShortcutGesture::Waiting{3.0};
        QCOMPARE(waiting.expire(), Action::discard);
        QVERIFY(waiting.state == State(ShortcutGesture::Idle{}));
    }

    void modeChangeMidGesture() {
        // Locked by a hands-free double tap, then the user switches to hold: the next press
        // still stops the locked recording.
        ShortcutGesture gesture;
        gesture.state = ShortcutGesture::Locked{};
        // This stands for the release of the second tap, which must not stop a locked recording
        // even in hold mode.
        QCOMPARE(gesture.event(false, 1.0, ShortcutMode::hold, 0.4), Action::none);
        QCOMPARE(gesture.event(true, 2.0, ShortcutMode::hold, 0.4), Action::finish);
        // The release is what takes the gesture from stopping back to idle.
        QCOMPARE(gesture.event(false, 2.1, ShortcutMode::hold, 0.4), Action::none);
        QVERIFY(gesture.state == State(ShortcutGesture::Idle{}));

        // Holding in toggle mode (after a change) finishes on release.
        gesture.state = ShortcutGesture::Holding{5.0};
        QCOMPARE(gesture.event(false, 5.05, ShortcutMode::toggle, 0.4), Action::finish);

        // Waiting in toggle mode (after a change) still locks within the interval.
        gesture.state = ShortcutGesture::Waiting{6.0};
        // 0.3 s after the release is within 0.4, so the pending tap is completed, not replaced by
        // a new start.
        QCOMPARE(gesture.event(true, 6.3, ShortcutMode::toggle, 0.4), Action::lock);

        // The lock above left a recording under way. reset() drops it without a key event.
        gesture.reset();
        QVERIFY(gesture.state == State(ShortcutGesture::Idle{}));
    }
};

QTEST_GUILESS_MAIN(GestureTest)
#include "tst_gesture.moc"
