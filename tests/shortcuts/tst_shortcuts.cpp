/*
 * Drives ShortcutManager on a real X server with key events from xdotool and checks the presses
 * and releases it reports. Each test gets a fresh manager whose callback appends to one list, true
 * for down and false for up; the test registers a shortcut, plays keys, lets the event loop run in
 * waitForChanges and compares the whole list. Expected lists therefore grow within a test, and a
 * missing, extra or misplaced report shows up. Lock keys switched on are remembered so that
 * cleanup can switch them off again.
 */
#include "platform/linux/insertion/PasteKeys.h"
#include "platform/linux/x11/ShortcutManager.h"

#include <QProcess>
#include <QTest>

#include <memory>

// Xlib last: its macros break Qt's headers. The test's own connection plays "another client".
#include "platform/linux/x11/XSupport.h"

namespace {

// XKB keycodes (evdev + 8) of the keys pressed here.
enum Key : int {
    // Space, for example, is evdev 57 + 8 = 65. These numbers go to xdotool and XGrabKey, while
    // registerShortcut takes stored codes, where Space is 49.
    altL = 64,
    altR = 108,
    ctrlL = 37,
    ctrlR = 105,
    shiftL = 50,
    shiftR = 62,
    superL = 133,
    superR = 134,
    space = 65,
    v = 55,
    capsLock = 66,
    numLock = 77,
};
using Keys = QList<int>;

// Stored masks.
constexpr quint32 alt = 0x800, ctrlShift = 0x1200, ctrl = 0x1000;

// Blocks until xdotool has ended, without running the test's event loop, so reports arrive only in
// a later wait. A failed start, a crash, a non-zero exit code or more than 5 seconds gives false.
bool xdotool(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The action is repeated before each key, so that the list forms a chain of xdotool commands in
// one call: "keydown 64 keydown 65".
QStringList keyArgs(const char* action, const Keys& keys) {
    QStringList args;
    for (const int key : keys)
        args << QString::fromLatin1(action) << QString::number(key);
    return args;
}

// Presses the keys in order, then releases them in reverse order.
bool press(const Keys& keys) {
    // Alt then Space becomes keydown 64, keydown 65, keyup 65, keyup 64: the modifier is still
    // held when the main key goes up.
    Keys reversed(keys.rbegin(), keys.rend());
    return xdotool(keyArgs("keydown", keys) + keyArgs("keyup", reversed));
}

// An xdotool script: "d64" presses key 64, "u64" releases it, "s400" waits 400 ms.
bool play(const QStringList& script) {
    QStringList args;
    for (const QString& step : script) {
        // The first letter picks the command and the rest is its number. Any letter other than d
        // or u counts as a wait: "s400" becomes "sleep 0.4", as xdotool takes seconds.
        const QString value = step.mid(1);
        if (step.startsWith(u'd'))
            args << QStringLiteral("keydown") << value;
        else if (step.startsWith(u'u'))
            args << QStringLiteral("keyup") << value;
        else
            args << QStringLiteral("sleep") << QString::number(value.toDouble() / 1000);
    }
    return xdotool(args);
}

} // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ShortcutManager> keys;
    QList<bool> changes;
    // Keycodes of the locks that toggleLock has left on. It starts empty, so the locks are taken
    // to be off when the tests begin.
    Keys locksOn;

    // Waits until `count` changes arrived, then a little longer so that an extra one would show.
    void waitForChanges(qsizetype count) {
        (void)QTest::qWaitFor([&] { return changes.size() >= count; }, 3000);
        // The result of the wait above is dropped: if too few changes arrive within 3 seconds, the
        // caller's comparison of the list fails.
        QTest::qWait(100);
    }

    bool toggleLock(int key) {
        if (!press({key}))
            return false;
        // A lock key flips on each press, so a key already listed has just been switched off and
        // is removed; otherwise it is now on and is added.
        if (!locksOn.removeOne(key))
            locksOn << key;
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run inside scripts/with-desktop");
        // Repeats start soon, so a short hold auto-repeats.
        QVERIFY(QProcess::execute(QStringLiteral("xset"), {"r", "rate", "100", "40"}) == 0);
    }

    void init() {
        changes.clear();
        keys = std::make_unique<ShortcutManager>();
        keys->setChange([this](bool down) { changes << down; });
    }

    // The manager goes first, so the key events below are reported to nobody. The key releases at
    // the end cover tests that stopped halfway with keys held down, which would otherwise disturb
    // the next test.
    void cleanup() {
        keys.reset();
        // Loops over a copy, because toggleLock removes entries from locksOn while this runs.
        for (const int key : Keys(locksOn))
            toggleLock(key);
        xdotool(
            keyArgs("keyup", {space, altL, altR, ctrlL, ctrlR, shiftL, shiftR, superL, superR}));
    }

    void combination_data() {
        QTest::addColumn<Keys>("locks");
        QTest::addColumn<QStringList>("script");
        const QStringList plain{"d64", "d65", "u65", "u64"};
        QTest::newRow("press and release") << Keys{} << plain;
        // X counts Num Lock and Caps Lock as modifiers, and a key grab matches only the exact
        // modifier state. Each lock state therefore has to be covered for the shortcut to work.
        QTest::newRow("Num Lock on") << Keys{numLock} << plain;
        QTest::newRow("Caps Lock on") << Keys{capsLock} << plain;
        QTest::newRow("both locks on") << Keys{numLock, capsLock} << plain;
        // With repeats after 100 ms at 40 a second, a hold of 500 ms gives about 16 of them. They
        // must still add up to one press and one release.
        QTest::newRow("auto-repeat") << Keys{} << QStringList{"d64", "d65", "s500", "u65", "u64"};
        QTest::newRow("auto-repeat, Num Lock on")
            << Keys{numLock} << QStringList{"d64", "d65", "s500", "u65", "u64"};
    }
    void combination() {
        QFETCH(Keys, locks);
        QFETCH(QStringList, script);
        QVERIFY(keys->registerShortcut(49, alt));
        QCOMPARE(keys->registeredCode(), 49u);
        QCOMPARE(keys->registeredModifiers(), alt);
        for (const int lock : locks)
            QVERIFY(toggleLock(lock));
        QVERIFY(play(script));
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    void releaseWaitsForTheKey() {
        QVERIFY(keys->registerShortcut(49, alt));
        // Alt goes up first while Space stays down. The shortcut counts as held until its main key
        // is released, so only the true has arrived at this point.
        QVERIFY(play({"d64", "d65", "u64"}));
        waitForChanges(1);
        QCOMPARE(changes, QList<bool>{true});
        QVERIFY(play({"u65"}));
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    // A second registration replaces the first: Alt+Space must then report nothing, and
    // Ctrl+Shift+Space gives the only two changes.
    void replacement() {
        QVERIFY(keys->registerShortcut(49, alt));
        QVERIFY(keys->registerShortcut(49, ctrlShift));
        QCOMPARE(keys->registeredModifiers(), ctrlShift);
        // Events arrive in order: once the second combination is seen, the first was not.
        QVERIFY(press({altL, space}));
        QVERIFY(press({ctrlL, shiftL, space}));
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));

        // The same combination again keeps its grab.
        QVERIFY(keys->registerShortcut(49, ctrlShift));
        QVERIFY(press({ctrlL, shiftL, space}));
        waitForChanges(4);
        QCOMPARE(changes, (QList<bool>{true, false, true, false}));
    }

    // The shortcut is replaced while it is held. Neither the repeats nor the release of the old
    // one is reported, so its true stays without a false and the new combination adds true, false.
    void releaseOfThePreviousShortcut() {
        QVERIFY(keys->registerShortcut(49, alt));
        QVERIFY(play({"d64", "d65"}));
        waitForChanges(1);
        QVERIFY(keys->registerShortcut(49, ctrlShift));
        QTest::qWait(300); // Space repeats meanwhile
        QVERIFY(play({"u65", "u64"}));
        QVERIFY(press({ctrlL, shiftL, space}));
        waitForChanges(3);
        QCOMPARE(changes, (QList<bool>{true, true, false}));
    }

    void heldByAnotherClient() {
        QVERIFY(keys->registerShortcut(49, ctrlShift));

        DisplayPtr other(XOpenDisplay(nullptr));
        QVERIFY(other);
        // Only the Num Lock variant: a partly successful grab must be undone entirely.
        XGrabKey(other.get(), space, Mod1Mask | Mod2Mask, DefaultRootWindow(other.get()), True,
                 GrabModeAsync, GrabModeAsync);
        // Waits until the server has handled the grab. Requests on different connections have no
        // order between them, so without this the manager could ask first and succeed.
        XSync(other.get(), False);

        // A refused registration must leave the earlier shortcut both reported and working, as the
        // checks and key presses below show.
        QVERIFY(!keys->registerShortcut(49, alt));
        QCOMPARE(keys->registeredCode(), 49u);
        QCOMPARE(keys->registeredModifiers(), ctrlShift);
        // Num Lock is off here, so this would be reported if the variant without it had stayed
        // grabbed.
        QVERIFY(press({altL, space}));
        QVERIFY(press({ctrlL, shiftL, space}));
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));

        // Closing the connection releases its grabs, so the same registration now succeeds.
        other.reset();
        QVERIFY(keys->registerShortcut(49, alt));
        QVERIFY(press({altL, space}));
        waitForChanges(4);
        QCOMPARE(changes, (QList<bool>{true, false, true, false}));
    }

    // Goes from a combination to a lone side modifier and back. After each change the shortcut of
    // the old kind is pressed first and must stay silent, so each round adds just one press and
    // release.
    void switchingKinds() {
        QVERIFY(keys->registerShortcut(49, alt));
        QVERIFY(keys->registerShortcut(54, 0));
        QCOMPARE(keys->registeredCode(), 54u);
        QCOMPARE(keys->registeredModifiers(), 0u);
        QVERIFY(press({altL, space}));
        QVERIFY(press({superL}));
        QVERIFY(press({superR}));
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));

        QVERIFY(keys->registerShortcut(49, alt));
        QVERIFY(press({superR}));
        QVERIFY(press({altL, space}));
        waitForChanges(4);
        QCOMPARE(changes, (QList<bool>{true, false, true, false}));
    }

    // The first column is the stored code to register, the other two are the X keycodes to press.
    void sideModifier_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("otherSide");
        QTest::newRow("right Super") << 54u << int(superR) << int(superL);
        QTest::newRow("left Super") << 55u << int(superL) << int(superR);
        QTest::newRow("right Alt") << 61u << int(altR) << int(altL);
        QTest::newRow("left Alt") << 58u << int(altL) << int(altR);
        QTest::newRow("right Ctrl") << 62u << int(ctrlR) << int(ctrlL);
        QTest::newRow("left Ctrl") << 59u << int(ctrlL) << int(ctrlR);
        QTest::newRow("right Shift") << 60u << int(shiftR) << int(shiftL);
        QTest::newRow("left Shift") << 56u << int(shiftL) << int(shiftR);
    }
    void sideModifier() {
        QFETCH(quint32, code);
        QFETCH(int, key);
        QFETCH(int, otherSide);
        const QString k = QString::number(key), o = QString::number(otherSide);
        QVERIFY(keys->registerShortcut(code, 0));
        // The other side alone gives nothing; held around this one it changes nothing either,
        // and this one's release is seen while the other side is still held.
        QVERIFY(play({"d" + o, "u" + o, "d" + k, "u" + k, "d" + o, "d" + k, "u" + o}));
        waitForChanges(3);
        QCOMPARE(changes, (QList<bool>{true, false, true}));
        // Begins with the key still held: its release gives false, the new press true, and the
        // last release false although the other side is down. That makes six.
        QVERIFY(play({"u" + k, "d" + k, "d" + o, "u" + k}));
        waitForChanges(6);
        QCOMPARE(changes, (QList<bool>{true, false, true, false, true, false}));
        // Lets go of the other side, still held from the script before, and taps the key once more
        // for changes seven and eight.
        QVERIFY(play({"u" + o, "d" + k, "u" + k}));
        waitForChanges(8);
        QCOMPARE(changes, (QList<bool>{true, false, true, false, true, false, true, false}));
    }

    // The paste keys this process sends itself hold the same Ctrl or Shift as a side-modifier
    // shortcut (or are the combination): they are no press of it, even when read well after
    // the paste, with another paste and a key of the user's in between. The user's own press
    // right after them still counts.
    void ownPasteKeys_data() {
        using Insertion::PasteChord;
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<int>("chord");
        QTest::addColumn<Keys>("user");
        QTest::newRow("left Ctrl, Ctrl+V") << 59u << 0u << int(PasteChord::ctrlV) << Keys{ctrlL};
        QTest::newRow("left Ctrl, Ctrl+Shift+V")
            << 59u << 0u << int(PasteChord::ctrlShiftV) << Keys{ctrlL};
        QTest::newRow("left Shift, Ctrl+Shift+V")
            << 56u << 0u << int(PasteChord::ctrlShiftV) << Keys{shiftL};
        QTest::newRow("left Shift, Shift+Insert")
            << 56u << 0u << int(PasteChord::shiftInsert) << Keys{shiftL};
        // Here the paste is the very combination that is registered, so the keys alone cannot tell
        // it from the user's press.
        QTest::newRow("combination Ctrl+V, Ctrl+V")
            << 9u << ctrl << int(PasteChord::ctrlV) << Keys{ctrlL, v};
    }
    void ownPasteKeys() {
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QFETCH(int, chord);
        QFETCH(Keys, user);
        QVERIFY(keys->registerShortcut(code, modifiers));
        const DisplayPtr paster = openDisplay();
        QVERIFY(paster);
        const auto pasteChord = static_cast<Insertion::PasteChord>(chord);
        // Checked first, so that a chord this keyboard cannot send fails here and not as a missing
        // change later.
        QVERIFY(Insertion::canSend(paster.get(), pasteChord));
        // The shortcut's connection is read only once the event loop runs again: after both
        // pastes and a key the user typed between them.
        QVERIFY(Insertion::send(paster.get(), pasteChord));
        QVERIFY(press({space}));
        QVERIFY(Insertion::send(paster.get(), pasteChord));
        QVERIFY(press(user));
        // Only the user's press may count. Either paste taken for a press would put further
        // entries in the list.
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    void refused_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::newRow("Caps Lock alone") << 57u << 0u;
        QTest::newRow("grave alone") << 50u << 0u;
        QTest::newRow("Space alone") << 49u << 0u;
        // Space with Alt is accepted, so it is the mask that gets this row refused.
        QTest::newRow("a modifier X has no name for") << 49u << 0x400u;
        QTest::newRow("a code without a key") << 52u << alt;
        QTest::newRow("Fn") << 63u << alt;
    }
    // Each refused pair is tried over a working Alt+Space, which must stay registered and still
    // report its press and release.
    void refused() {
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QVERIFY(keys->registerShortcut(49, alt));
        QVERIFY(!keys->registerShortcut(code, modifiers));
        QCOMPARE(keys->registeredCode(), 49u);
        QCOMPARE(keys->registeredModifiers(), alt);
        QVERIFY(press({altL, space}));
        waitForChanges(2);
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    void withoutX() {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        ShortcutManager outside;
        // Put back before the first check, since a failing QVERIFY leaves the function at once and
        // later tests need the display. The manager made without it must go on refusing both kinds
        // of shortcut.
        qputenv("DISPLAY", display);
        QVERIFY(!outside.registerShortcut(49, alt));
        QVERIFY(!outside.registerShortcut(54, 0));
        // Nothing registered is nullopt, not zero: 0 is a valid mask for a side modifier and a
        // valid key code.
        QCOMPARE(outside.registeredCode(), std::nullopt);
        QCOMPARE(outside.registeredModifiers(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(ShortcutsTest)
#include "tst_shortcuts.moc"
