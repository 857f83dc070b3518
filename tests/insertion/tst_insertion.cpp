// Delivers dictated text into real applications on a headless desktop (Xvfb, openbox, the
// AT-SPI bus) and reads back what arrived.
#include "Desktop.h"
#include "Targets.h"
#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/PasteKeys.h"
#include "platform/linux/insertion/TextInsertion.h"
#include "platform/linux/insertion/WindowTree.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

using namespace Insertion;

namespace {

// Runs real target applications, captures the focused place with TextInsertion::capture(),
// delivers text to it and compares both the reported outcome and what the target holds afterwards.
// The outcomes form a ladder: inserted changes the field directly and leaves the clipboard as it
// was, pasted goes through the clipboard and paste keys, and copied only leaves the text on the
// clipboard. Tests share one X server, keyboard map and accessibility switch, so those that alter
// them restore them through scope guards, which also run when a failed check returns early. Most
// steps cross process boundaries, hence the waits for a visible effect before going on.
constexpr int settleTimeoutMs = 10000;

// Desktop entries to install: path under the applications folder → StartupWMClass (or none).
using Entries = QMap<QString, QString>;

// The target's focused element, once the application has registered its tree.
Accessible waitForFocusedElement(qint64 pid) {
    // Filled in by the lambda, so the result of the wait itself can be dropped: on a timeout this
    // is still null, and callers check for that.
    Accessible found;
    (void)QTest::qWaitFor(
        [&] {
            if (Accessible application = applicationOfProcess(pid))
                found = focusedElement(application.get());
            return bool(found);
        },
        settleTimeoutMs);
    return found;
}

// The focused element in the active window, found as a capture finds it.
Accessible focusInActiveWindow() {
    const ActiveWindow window = activeWindow(Desktop::display());
    // Our own process id is passed along with the window. No tree for the window is reported as no
    // focus.
    const auto tree = windowTree(window, QCoreApplication::applicationPid());
    if (!tree)
        return nullptr;
    // A known frame narrows the search to that one window; otherwise the whole application is
    // searched.
    return tree->frame ? focusedInWindow(tree->frame.get())
                       : focusedElement(tree->application.get());
}

Accessible waitForFocusInActiveWindow() {
    // The lambda stores and tests in one step, so the element returned is the very one that ended
    // the wait.
    Accessible found;
    (void)QTest::qWaitFor([&] { return bool(found = focusInActiveWindow()); }, settleTimeoutMs);
    return found;
}

// Puts the caret at `from`, or selects [from, to), in the focused element of the process.
bool arrange(qint64 pid, int from, int to) {
    const Accessible field = waitForFocusedElement(pid);
    // Null both when no element was found in time and when the element has no text interface, and
    // either one makes the arrangement fail.
    const GRef<AtspiText> text(field ? atspi_accessible_get_text_iface(field.get()) : nullptr);
    if (!text)
        return false;
    GErrorSlot error;
    // An empty range is a caret position, set by a call of its own.
    if (from == to)
        return atspi_text_set_caret_offset(text.get(), from, error.out()) && !error;
    return atspi_text_set_selection(text.get(), 0, from, to, error.out()) && !error;
}

// Reads the X selection as this test process sees it; tests that must know what another
// application would paste ask the target instead.
QString ownClipboard(QClipboard::Mode mode = QClipboard::Clipboard) {
    return QGuiApplication::clipboard()->text(mode);
}

} // namespace

// Data-driven and single tests over the same fixture: accessibility is switched on once, and the
// clipboard is reset before each test function and each data row.
class InsertionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qgetenv("DISPLAY").size() > 0, "run under scripts/with-desktop");
        // The user's "Allow": switches the accessibility bus on.
        QVERIFY(Desktop::setAccessibilityEnabled(true));
        // Started before any target runs, and required to succeed, as the later captures depend on
        // it.
        QVERIFY(TextInsertion::followFocus());
    }

    // A known marker: a test that still finds "before" afterwards knows that the delivery did not
    // touch the clipboard.
    void init() { QGuiApplication::clipboard()->setText("before"); }

    void directInsertion_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("initial");
        // Caret (from == to) or selection, in characters; -1 puts the caret at the end.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Each is one dictation, captured anew.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");

        QTest::newRow("Qt line edit, Czech")
            << "qt:line"
            << "" << -1 << -1 << QStringList{"Příliš žluťoučký kůň"} << "Příliš žluťoučký kůň";
        QTest::newRow("Qt line edit, emoji twice")
            << "qt:line"
            << "Ahoj" << -1 << -1 << QStringList{" světe 👋🏽", " a zase ✓"}
            << "Ahoj světe 👋🏽 a zase ✓";
        // Characters 6 to 11, end excluded, are "world", so the exclamation mark must survive.
        QTest::newRow("Qt line edit, selection replaced")
            << "qt:line"
            << "Hello world!" << 6 << 11 << QStringList{"čtenáři 😀"} << "Hello čtenáři 😀!";
        // "Začátek " has 8 characters, which puts the caret right before "konec". The second text
        // has to follow the first, so the caret must end up behind the inserted emoji, which takes
        // two UTF-16 units but is one character.
        QTest::newRow("Qt text edit, caret in the middle")
            << "qt:text"
            << "Začátek konec" << 8 << 8 << QStringList{"🎉 střed ", "a dál "}
            << "Začátek 🎉 střed a dál konec";
        QTest::newRow("GTK entry, emoji twice")
            << "gtk:entry"
            << "" << -1 << -1 << QStringList{"Ťuk 😀", " ěščřžýáíé"} << "Ťuk 😀 ěščřžýáíé";
        // The range 10 to 13 is "kůň" when counted in characters. Counted in UTF-8 bytes it would
        // begin earlier in the text, inside the first word.
        QTest::newRow("GTK entry, selection after diacritics")
            << "gtk:entry"
            << "Žluťoučký kůň běží" << 10 << 13 << QStringList{"pes 🐕"} << "Žluťoučký pes 🐕 běží";
        QTest::newRow("GTK text view")
            << "gtk:text"
            << "" << -1 << -1 << QStringList{"Dobrý den 😀", ", úterý"} << "Dobrý den 😀, úterý";
    }

    void directInsertion() {
        QFETCH(QString, target);
        QFETCH(QString, initial);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        const QString toolkit = target.section(':', 0, 0), field = target.section(':', 1);
        // The size is in UTF-16 units, which equals the character count for the initial texts used
        // with -1: "Ahoj" gives 4.
        if (from < 0)
            from = to = int(initial.size());

        QtTarget qt;
        YadForm gtk;
        qint64 pid = 0;
        if (toolkit == "qt") {
            QVERIFY(qt.start());
            QVERIFY(qt.focus(field));
            qt.command(QString("set %1 %2").arg(field, initial));
            // Commands are handled by another process, so the text has to be there before the
            // capture relies on it.
            QVERIFY(qt.waitForField(field, initial));
            // The target takes a start and a length, so the range 6 to 11 is sent as "6 5"; a
            // caret is sent with length 0.
            qt.command(QString("select %1 %2 %3").arg(field).arg(from).arg(to - from));
            pid = qt.pid();
        } else {
            QVERIFY(gtk.start(field == "entry" ? 1 : 2, initial));
            pid = gtk.pid();
            QVERIFY(arrange(pid, from, to));
        }
        QVERIFY(waitForFocusedElement(pid));

        // No repositioning between the texts: the second capture has to find the caret where the
        // first delivery left it.
        for (const QString& text : texts) {
            const auto destination = TextInsertion::capture();
            QCOMPARE(destination->deliver(text), Outcome::inserted);
        }
        if (toolkit == "qt")
            QVERIFY2(qt.waitForField(field, expected), qPrintable(qt.field(field)));
        else
            QCOMPARE(gtk.finish().value(field == "entry" ? 0 : 1), expected);
        // Direct insertion leaves the clipboard alone.
        QCOMPARE(ownClipboard(), "before");
    }

    // A held shortcut grabs the keyboard, and GTK then reports no focused element until the
    // grab ends; the field it gives the focus back to is the one captured.
    void focusHiddenByGrab_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("moveAfterGrab");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("GTK entry") << "gtk" << false << Outcome::inserted;
        QTest::newRow("Qt line edit") << "qt" << false << Outcome::inserted;
        QTest::newRow("GTK focus moved on after the grab") << "gtk" << true << Outcome::copied;
    }

    void focusHiddenByGrab() {
        QFETCH(QString, target);
        QFETCH(bool, moveAfterGrab);
        QFETCH(Outcome, outcome);
        const QString text = "Pod zámkem klávesnice 😀";
        QtTarget qt;
        YadForm gtk;
        if (target == "qt") {
            QVERIFY(qt.start());
            QVERIFY(qt.focus("line"));
        } else {
            QVERIFY(gtk.start(1));
        }
        // Kept as the reference for the comparisons after the grab.
        const Accessible before = waitForFocusInActiveWindow();
        QVERIFY(before);

        // Releases the keyboard even if a check fails in between; otherwise the grab would go on
        // into the next test.
        const auto ungrab = qScopeGuard([] { Desktop::grabKeyboard(false); });
        Desktop::grabKeyboard(true);
        // Only the GTK row waits for the focus to vanish. It proves that the capture below really
        // happens while the field is hidden.
        if (target == "gtk")
            QVERIFY(QTest::qWaitFor([] { return !focusInActiveWindow(); }, settleTimeoutMs));
        const auto destination = TextInsertion::capture();
        Desktop::grabKeyboard(false);
        // The grab has ended and the focus is back on the same element, so the capture should
        // resolve to it.
        QVERIFY(sameElement(waitForFocusInActiveWindow().get(), before.get()));
        // Tab moves the focus on before delivery. The wait demands a different element, not merely
        // some focus, since the key takes effect at some later time.
        if (moveAfterGrab) {
            Desktop::fakeKey("Tab", true);
            Desktop::fakeKey("Tab", false);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const Accessible now = focusInActiveWindow();
                    return now && !sameElement(now.get(), before.get());
                },
                settleTimeoutMs));
        }

        QCOMPARE(destination->deliver(text), outcome);
        const QString expected = outcome == Outcome::inserted ? text : QString();
        if (target == "qt")
            QVERIFY2(qt.waitForField("line", expected), qPrintable(qt.field("line")));
        else
            QCOMPARE(gtk.finish().mid(0, 2), QStringList({expected, ""}));
    }

    // A sandboxed application names process ids of its own namespace; its window is found on
    // the bus all the same, and its password field is still never typed into.
    void sandboxed_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("line edit") << "line" << Outcome::inserted;
        QTest::newRow("password field") << "password" << Outcome::copied;
    }

    void sandboxed() {
        QFETCH(QString, field);
        QFETCH(Outcome, outcome);
        QtTarget qt;
        QVERIFY(qt.start(true, QtTarget::Sandbox::pidNamespace));
        QVERIFY(qt.focus(field));
        // Looks through the active window instead of by process id, since the id seen inside the
        // namespace does not match the one outside.
        QVERIFY(waitForFocusInActiveWindow());

        const QString text = "Z pískoviště 🔒";
        QCOMPARE(TextInsertion::capture()->deliver(text), outcome);
        // Asked of the target: the untouched marker after a direct insertion, the text itself when
        // it was only copied.
        QCOMPARE(qt.selection("clipboard"), outcome == Outcome::inserted ? "before" : text);
        QTest::qWait(200); // a stray paste would arrive by now
        QCOMPARE(qt.field(field), outcome == Outcome::inserted ? text : QString());
    }

    // A field that cannot take the text (here: it is at its length limit, and Qt cuts the end
    // off whatever is written into it) keeps the user's text and selection.
    void refusedKeepsSelection() {
        QtTarget qt;
        QVERIFY(qt.start());
        QVERIFY(qt.focus("line"));
        qt.command("set line Hello world!");
        // "Hello world!" has exactly 12 characters. Replacing the 5 of "world" with the 7 of
        // "čtenáři" would need 14, so the end would be cut off.
        qt.command("limit line 12");
        qt.command("select line 6 5");
        QVERIFY(qt.waitForField("line", "Hello world!"));
        QVERIFY(waitForFocusedElement(qt.pid()));

        QCOMPARE(TextInsertion::capture()->deliver("čtenáři"), Outcome::copied);
        // The selection counts as much as the text: a failed attempt that was undone but lost the
        // selection would fail here.
        QCOMPARE(qt.selectedLine(), "world");
        QCOMPARE(qt.field("line"), "Hello world!");
        QCOMPARE(ownClipboard(), "čtenáři");
    }

    // A field made read-only after the capture gets no paste keys, which it would swallow.
    void readOnlyAtDelivery() {
        QtTarget qt;
        QVERIFY(qt.start());
        QVERIFY(qt.focus("line"));
        qt.command("set line Hello world!");
        qt.command("select line 6 5");
        QVERIFY(qt.waitForField("line", "Hello world!"));
        QVERIFY(waitForFocusedElement(qt.pid()));

        const auto destination = TextInsertion::capture();
        qt.command("readonly line 1");
        // Waits for the target's confirmation, so that the field is certainly read-only when
        // delivery starts and was still editable at the capture.
        QVERIFY(qt.waitForField("readonly", "1"));
        QCOMPARE(destination->deliver("čtenáři"), Outcome::copied);
        QCOMPARE(qt.selection("clipboard"), "čtenáři");
        QTest::qWait(200); // a stray paste would arrive by now
        // A paste into a read-only field would change nothing visible, so the selection is checked
        // along with the text.
        QCOMPARE(qt.selectedLine(), "world");
        QCOMPARE(qt.field("line"), "Hello world!");
    }

    void passwordField_data() {
        QTest::addColumn<bool>("gtk");
        QTest::newRow("Qt") << false;
        QTest::newRow("GTK") << true;
    }

    void passwordField() {
        QFETCH(bool, gtk);
        const QString secret = "tajné heslo 🔑";
        QtTarget qt;
        YadForm form;
        if (gtk) {
            QVERIFY(form.start(3));
            QVERIFY(waitForFocusedElement(form.pid()));
        } else {
            QVERIFY(qt.start());
            QVERIFY(qt.focus("password"));
            QVERIFY(waitForFocusedElement(qt.pid()));
        }

        QCOMPARE(TextInsertion::capture()->deliver(secret), Outcome::copied);
        QCOMPARE(ownClipboard(), secret);
        if (gtk) {
            // All three form fields must be empty, so the text went neither into the password
            // field nor into a neighbour.
            QCOMPARE(form.finish(), QStringList({"", "", ""}));
        } else {
            QCOMPARE(qt.selection("clipboard"), secret);
            QTest::qWait(200); // a stray paste would arrive by now
            QCOMPARE(qt.field("password"), "");
        }
    }

    void focusMoved_data() {
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QString>("movedTo");
        QTest::newRow("another field") << "qt"
                                       << "field";
        QTest::newRow("another window") << "qt"
                                        << "window";
        QTest::newRow("xterm lost the focus") << "xterm"
                                              << "window";
    }

    void focusMoved() {
        QFETCH(QString, captured);
        QFETCH(QString, movedTo);
        const QString text = "Nemá kam dojít 😀";
        QtTarget qt;
        Xterm terminal;
        QVERIFY(qt.start());
        QVERIFY(qt.focus("line"));
        // The terminal starts after the Qt window and takes the focus from it, which makes it the
        // window captured below.
        if (captured == "xterm")
            QVERIFY(terminal.start());
        else
            QVERIFY(waitForFocusedElement(qt.pid()));

        const auto destination = TextInsertion::capture();
        // Three ways to lose the captured place: another field in the same window, a return to the
        // Qt window, or a new terminal window on top.
        if (movedTo == "field") {
            QVERIFY(qt.focus("text"));
        } else if (captured == "xterm") {
            QVERIFY(Desktop::activate(qt.window()));
        } else {
            QVERIFY(terminal.start());
        }
        QCOMPARE(destination->deliver(text), Outcome::copied);

        QCOMPARE(qt.selection("clipboard"), text);
        QCOMPARE(qt.field("line"), "");
        QCOMPARE(qt.field("text"), "");
        // In the row that stays within one window no terminal was started, and this is empty
        // anyway.
        QCOMPARE(terminal.received(), "");
    }

    void pasteWithoutTree_data() {
        QTest::addColumn<Desktop::KeySyms>("v"); // keycode 55, the V key of a US layout
        QTest::addColumn<Desktop::KeySyms>("b"); // keycode 56
        QTest::addColumn<unsigned>("group");
        QTest::addColumn<unsigned>("keycode");

        const unsigned long v = 'v', V = 'V', b = 'b', B = 'B', x = 'x', X = 'X';
        const unsigned long em = 0x6cd, EM = 0x6ed; // Cyrillic_em, Cyrillic_EM
        // The key symbols are listed as plain and shifted for the first group, then the same for
        // the second. Group 0 is the first.
        QTest::newRow("US layout") << Desktop::KeySyms{v, V} << Desktop::KeySyms{b, B} << 0u << 55u;
        // With group 1 locked, keycode 55 types x and keycode 56 types v, so the key must be
        // looked up in the active group.
        QTest::newRow("second group types v on another key")
            << Desktop::KeySyms{v, V, x, X} << Desktop::KeySyms{b, B, v, V} << 1u << 56u;
        // Group 1 has only Cyrillic on keycode 55 and no v elsewhere, so the lookup falls back to
        // the key that types v in the first group.
        QTest::newRow("no key types v in the current group")
            << Desktop::KeySyms{v, V, em, EM} << Desktop::KeySyms{b, B} << 1u << 55u;
    }

    void pasteWithoutTree() {
        QFETCH(Desktop::KeySyms, v);
        QFETCH(Desktop::KeySyms, b);
        QFETCH(unsigned, group);
        QFETCH(unsigned, keycode);
        // The keyboard map belongs to the X server and outlives this test, so the old symbols are
        // saved before they are replaced.
        const Desktop::KeySyms savedV = Desktop::keySyms(55), savedB = Desktop::keySyms(56);
        const auto restore = qScopeGuard([&] {
            Desktop::lockGroup(0);
            Desktop::setKeySyms(55, savedV);
            Desktop::setKeySyms(56, savedB);
        });
        Desktop::setKeySyms(55, v);
        Desktop::setKeySyms(56, b);
        Desktop::lockGroup(group);
        // Checks the lookup by itself first, so that a wrong key is told apart from a failed paste
        // further down.
        QCOMPARE(pasteKeycode(Desktop::display()), keycode);

        QtTarget qt;
        QVERIFY(qt.start(false));
        QVERIFY(qt.focus("line"));
        const QString text = "Vloženo bez stromu 😀";
        QCOMPARE(TextInsertion::capture()->deliver(text), Outcome::pasted);
        QVERIFY2(qt.waitForField("line", text), qPrintable(qt.field("line")));
        // A paste needs the clipboard, and the text stays there afterwards: "before" is not put
        // back.
        QCOMPARE(ownClipboard(), text);
    }

    // A field that takes no direct insertion gets the paste keys its kind understands. A
    // sandboxed application whose frame tells no place on the screen (GTK 4's) is still known
    // by its active frame: no blind paste into a password field or a button.
    void pasteIntoField_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<Sandbox>("sandbox");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("chord");
        // The chord expected tells the kinds apart: terminals take ctrl+shift+v, as plain ctrl+v
        // usually goes to the program running inside them.
        QTest::newRow("entry") << "entry" << Sandbox::none << Outcome::pasted << "ctrl+v";
        QTest::newRow("terminal") << "terminal" << Sandbox::none << Outcome::pasted
                                  << "ctrl+shift+v";
        QTest::newRow("button") << "button" << Sandbox::none << Outcome::copied << "";
        QTest::newRow("password field") << "password" << Sandbox::none << Outcome::copied << "";
        QTest::newRow("sandboxed entry")
            << "entry" << Sandbox::pidNamespace << Outcome::pasted << "ctrl+v";
        QTest::newRow("sandboxed terminal")
            << "terminal" << Sandbox::pidNamespace << Outcome::pasted << "ctrl+shift+v";
        QTest::newRow("sandboxed button")
            << "button" << Sandbox::pidNamespace << Outcome::copied << "";
        QTest::newRow("sandboxed password field")
            << "password" << Sandbox::pidNamespace << Outcome::copied << "";
    }

    void pasteIntoField() {
        QFETCH(QString, role);
        QFETCH(Sandbox, sandbox);
        QFETCH(Outcome, outcome);
        QFETCH(QString, chord);
        FakeAccessibleApp app;
        // Its tree is registered once it has started.
        QVERIFY(app.start("standin", "StandIn", 1, role, {}, {}, sandbox));

        const QString text = "Přes schránku 😀";
        QCOMPARE(TextInsertion::capture()->deliver(text), outcome);
        // A paste that should come gets the full timeout. For one that should not, 300 ms is how
        // long the test watches for a stray one.
        const QJsonObject paste = app.nextPaste(outcome == Outcome::pasted ? settleTimeoutMs : 300);
        // With no paste the object is empty and the missing chord reads as "", which is what the
        // copied rows expect.
        QCOMPARE(paste.value("chord").toString(), chord);
        if (outcome == Outcome::pasted)
            QCOMPARE(paste.value("text").toString(), text);
        QCOMPARE(ownClipboard(), text);
    }

    void modifiersHeld_data() {
        QTest::addColumn<int>("releaseAfterMs"); // negative: never
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("released while waiting") << 150 << Outcome::pasted;
        QTest::newRow("still held") << -1 << Outcome::copied;
    }

    // The shortcut's Alt may still be down when the text is ready.
    void modifiersHeld() {
        QFETCH(int, releaseAfterMs);
        QFETCH(Outcome, outcome);
        QtTarget qt;
        QVERIFY(qt.start(false));
        QVERIFY(qt.focus("line"));
        const auto release = qScopeGuard([] { Desktop::fakeKey("Alt_L", false); });
        // Held down before the capture, so the paste keys would reach the target as a different
        // chord if they were sent now.
        Desktop::fakeKey("Alt_L", true);
        std::thread later;
        // deliver() runs on this thread, so the release during its wait has to come from another
        // one.
        if (releaseAfterMs >= 0)
            later = Desktop::releaseLater("Alt_L", std::chrono::milliseconds(releaseAfterMs));

        const QString text = "Po uvolnění Alt";
        QCOMPARE(TextInsertion::capture()->deliver(text), outcome);
        if (later.joinable())
            later.join();
        if (outcome == Outcome::pasted)
            QVERIFY2(qt.waitForField("line", text), qPrintable(qt.field("line")));
        else
            QCOMPARE(qt.field("line"), "");
        QCOMPARE(ownClipboard(), text);
    }

    void xterm() {
        Xterm terminal;
        QVERIFY(terminal.start());
        const auto destination = TextInsertion::capture();
        // The id differs from the window class, which ties this test to an xterm installed with
        // Debian's desktop entry.
        QCOMPARE(destination->bundleIdentifier(), "debian-xterm");
        const QString text = "echo Příliš žluťoučký 😀";
        QCOMPARE(destination->deliver(text), Outcome::pasted);
        QVERIFY(QTest::qWaitFor([&] { return terminal.received() == text; }, settleTimeoutMs));
        QCOMPARE(ownClipboard(), text);
        // By default xterm pastes from the primary selection, so the text has to be in both
        // places.
        QCOMPARE(ownClipboard(QClipboard::Selection), text);
    }

    void accessibilityOff() {
        QVERIFY(Desktop::setAccessibilityEnabled(false));
        // Later tests need the bus switched on again.
        const auto restore = qScopeGuard([] { Desktop::setAccessibilityEnabled(true); });
        QtTarget qt;
        QVERIFY(qt.start());
        QVERIFY(qt.focus("line"));
        // The tree can still be read here, so the copied outcome below comes from the switch and
        // not from a missing element.
        QVERIFY(waitForFocusedElement(qt.pid()));
        QCOMPARE(TextInsertion::capture()->deliver("Bez přístupnosti"), Outcome::copied);
        QCOMPARE(qt.selection("clipboard"), "Bez přístupnosti");
        QCOMPARE(qt.field("line"), "");
    }

    void ownWindow() {
        QWindow window;
        window.resize(200, 100);
        window.show();
        const unsigned long id = window.winId();
        // Confirms that the lookup by process finds this very window, so the activation and
        // capture that follow concern our own process.
        QVERIFY(Desktop::windowOfProcess(QCoreApplication::applicationPid()) == id);
        QVERIFY(Desktop::activate(id));
        // Our own window is no destination for text, and the delivery ends at the clipboard.
        QCOMPARE(TextInsertion::capture()->deliver("Sám sobě"), Outcome::copied);
        QCOMPARE(ownClipboard(), "Sám sobě");
    }

    void applicationId_data() {
        QTest::addColumn<QByteArray>("gtkId");
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QByteArray>("wmClass");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<std::optional<QString>>("expected");

        // The property on the window wins over the desktop entry, although "notes.desktop" would
        // match the class.
        QTest::newRow("GTK application id")
            << QByteArray("org.example.Notes") << QByteArray("notes") << QByteArray("Notes")
            << Entries{{"notes.desktop", ""}} << std::optional<QString>("org.example.Notes");
        // Both entries fit: one by its file name, the other by its StartupWMClass. The explicit
        // claim has to win.
        QTest::newRow("entry claiming the class")
            << QByteArray() << QByteArray("pad") << QByteArray("Notepad")
            << Entries{{"notepad.desktop", ""}, {"org.example.Pad.desktop", "Notepad"}}
            << std::optional<QString>("org.example.Pad");
        // The class is "Notes-app" and the file "notes-app.desktop", so the match ignores case and
        // the id takes the spelling of the file.
        QTest::newRow("entry named after the class")
            << QByteArray() << QByteArray("notes-app") << QByteArray("Notes-app")
            << Entries{{"notes-app.desktop", ""}} << std::optional<QString>("notes-app");
        // The folder becomes part of the id, joined with a dash: "vendor/tool.desktop" gives
        // "vendor-tool".
        QTest::newRow("entry in a subfolder")
            << QByteArray() << QByteArray("tool") << QByteArray("VendorTool")
            << Entries{{"vendor/tool.desktop", "VendorTool"}}
            << std::optional<QString>("vendor-tool");
        QTest::newRow("class only") << QByteArray() << QByteArray("yonder") << QByteArray("Yonder")
                                    << Entries{} << std::optional<QString>("Yonder");
        // An empty optional, as opposed to an empty string, says that no id is known.
        QTest::newRow("nothing known") << QByteArray() << QByteArray() << QByteArray() << Entries{}
                                       << std::optional<QString>();
    }

    void applicationId() {
        QFETCH(QByteArray, gtkId);
        QFETCH(QByteArray, instance);
        QFETCH(QByteArray, wmClass);
        QFETCH(Entries, entries);
        QFETCH(std::optional<QString>, expected);

        const QDir folder(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
        const auto cleanup = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // "vendor/tool.desktop" needs the folder "vendor"; for a plain file name the path is
            // ".", which creates just the applications folder.
            QVERIFY(folder.mkpath(QFileInfo(it.key()).path()));
            // Closed, and thereby flushed, at the end of each pass, so the entries are complete on
            // disk before the capture reads them.
            QFile file(folder.filePath(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true\n");
            if (!it.value().isEmpty())
                file.write("StartupWMClass=" + it.value().toUtf8() + "\n");
        }

        QtTarget qt;
        QVERIFY(qt.start());
        // Replaces the class Qt gave the window at start. The row without any id relies on this,
        // since its empty strings wipe out Qt's own.
        Desktop::setWindowClass(qt.window(), instance, wmClass);
        if (!gtkId.isEmpty())
            Desktop::setUtf8Property(qt.window(), "_GTK_APPLICATION_ID", gtkId);
        QCOMPARE(TextInsertion::capture()->bundleIdentifier(), expected);
    }
};

QTEST_MAIN(InsertionTest)
#include "tst_insertion.moc"
