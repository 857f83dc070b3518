// The shortcuts page: capturing a combination or a side modifier from key events with their
// physical keycodes, Escape, leaving the window, the presets, the behaviour and its interval,
// the switches, a refused registration, the desktop's own bindings and names, and both
// languages.
#include "PageTest.h"

#include "ui/pages/ShortcutsView.h"
#include "ui/views/ShortcutPicker.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/SectionBox.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using PageTest::child;

namespace {

// X keycodes of the keys the tests press (evdev + 8).
enum Keycode : quint32 {
    escape = 9,
    controlLeft = 37,
    letterA = 38,
    letterK = 45,
    shiftLeft = 50,
    // The keycode tells the left Alt from the right one (108). Qt's key cannot be relied on for
    // that: a test below sends the right key as Qt::Key_Alt too.
    altLeft = 64,
    space = 65,
    f5 = 71,
    altRight = 108,
    superLeft = 133,
};

// One press or release. `held` is the state before the event, as Qt gives it: pressing Alt comes
// with no modifier, the key pressed next comes with Alt, and the release of Alt can still carry
// it.
struct Stroke {
    bool down;
    quint32 keycode;
    Qt::Key key;
    Qt::KeyboardModifiers held; // as Qt reports them with this event
};

} // namespace

// Lets the strokes be a column of test data. It has to stand outside every namespace, so it comes
// after the unnamed one has closed.
Q_DECLARE_METATYPE(QList<Stroke>)

class ShortcutsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Made by init and shown in the frame; not to be used after cleanup.
    ShortcutsView* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    ShortcutPicker* picker() { return page->picker(); }
    QPushButton* change() { return child<QPushButton>(page, "changeShortcut"); }
    // The text of the error only while it can be seen, so a hidden label with an old text counts
    // as no error.
    QString error() {
        auto* label = child<QLabel>(page, "shortcutError");
        return label->isVisible() ? label->text() : QString();
    }

    // A key event as the window gets it, sent to whatever has the focus.
    void send(const Stroke& stroke) {
        // The keycode goes in as the native scan code, which QTest's key functions do not let a
        // test choose. The event carries no text.
        QKeyEvent event(stroke.down ? QEvent::KeyPress : QEvent::KeyRelease, stroke.key,
                        stroke.held, stroke.keycode, 0, 0);
        // Without a focused widget the page gets the event itself, so a stroke is never lost.
        // sendEvent delivers at once, and the effect can be checked on the next line.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page;
        QApplication::sendEvent(target, &event);
    }
    void type(const QList<Stroke>& strokes) {
        // Goes on to the end even when a stroke in the middle finishes the capture, so the
        // releases that follow must do no harm.
        for (const Stroke& stroke : strokes)
            send(stroke);
    }

private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->make();
        // Registers the default shortcut, Alt+Space, so each test starts from one that works.
        h->studio->startServices();
        PageTest::setLanguage(*h, "en");
        page = new ShortcutsView(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
        // Capturing ends when the window is left, so the window should be the active one before a
        // test starts it.
        frame->window()->activateWindow();
    }

    void cleanup() {
        // The page refers to the studio, so it goes before the harness.
        frame.reset();
        h.reset();
    }

    void captures_data() {
        QTest::addColumn<QList<Stroke>>("strokes");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("name");
        const auto alt = Qt::AltModifier;
        const auto ctrl = Qt::ControlModifier;
        // X sends 65 for the space bar, but the preferences keep 49: the page translates the
        // physical key into its own numbering. Alt is kept as 0x800.
        QTest::newRow("Alt+Space")
            << QList<Stroke>{{true, altLeft, Qt::Key_Alt, {}}, {true, space, Qt::Key_Space, alt}}
            << 49u << 0x800u << "Alt+Space";
        // The modifiers add up as bits: 0x1000 for Ctrl, 0x800 for Alt and 0x100 for Super give
        // 0x1900. They are taken from the last stroke, K, whose `held` has all three; Super
        // arrives there as Qt's MetaModifier.
        QTest::newRow("Ctrl+Alt+Super+K")
            << QList<Stroke>{{true, controlLeft, Qt::Key_Control, {}},
                             {true, altLeft, Qt::Key_Alt, ctrl},
                             {true, superLeft, Qt::Key_Super_L, ctrl | alt},
                             {true, letterK, Qt::Key_K, ctrl | alt | Qt::MetaModifier}}
            << 40u << 0x1900u << "Ctrl+Alt+Super+K";
        QTest::newRow("Ctrl+F5") << QList<Stroke>{{true, controlLeft, Qt::Key_Control, {}},
                                                  {true, f5, Qt::Key_F5, ctrl}}
                                 << 96u << 0x1000u << "Ctrl+F5";
        // A side modifier by itself is chosen only on its release, since at the press it could
        // still be the start of a combination. Its own key is the code, so the modifiers stay 0.
        QTest::newRow("Right Alt alone") << QList<Stroke>{{true, altRight, Qt::Key_AltGr, {}},
                                                          {false, altRight, Qt::Key_AltGr, {}}}
                                         << 61u << 0u << "Right Alt";
        // Another key while the modifier is down turns it into a combination, stored as plain Alt
        // without its side. The code 0 is the key A here and does not mean "no key". Both releases
        // arrive after the capture has ended and must not replace Alt+A by Right Alt.
        QTest::newRow("Right Alt then A") << QList<Stroke>{{true, altRight, Qt::Key_Alt, {}},
                                                           {true, letterA, Qt::Key_A, alt},
                                                           {false, letterA, Qt::Key_A, alt},
                                                           {false, altRight, Qt::Key_Alt, alt}}
                                          << 0u << 0x800u << "Alt+A";
    }

    void captures() {
        QFETCH(QList<Stroke>, strokes);
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QFETCH(QString, name);
        // The default is Alt+Space, which is also the first row's result; from there that row
        // would pass even if nothing had been captured.
        QVERIFY(h->studio->assign(49, 0x1200, "Ctrl+Shift+Space")); // every row changes it
        change()->click();
        QVERIFY(h->studio->editingShortcut());
        QCOMPARE(child<QLabel>(page, "shortcutName")->text(), "Press a combination (Esc cancels)");
        type(strokes);
        // The picker and the studio each keep a state for capturing, and both have to end with the
        // choice.
        QVERIFY(!picker()->capturing());
        QVERIFY(!h->studio->editingShortcut());
        QCOMPARE(h->studio->prefs().keyCode, code);
        QCOMPARE(h->studio->prefs().modifiers, modifiers);
        QCOMPARE(h->studio->prefs().shortcutName, name);
        // The new shortcut must also be registered for use, not merely stored.
        QCOMPARE(h->keys->registeredCode(), code);
        QCOMPARE(child<QLabel>(page, "shortcutName")->text(), name);
        QVERIFY(h->readDataFile("settings.json").contains(name.toUtf8()));
    }

    void pendingSideModifierAndTwoModifiers() {
        change()->click();
        // Pressed but not yet released: shown as a candidate, with nothing stored so far.
        send({true, altRight, Qt::Key_AltGr, {}});
        auto* pending = child<QLabel>(page, "pendingModifier");
        QVERIFY(pending->isVisible());
        QCOMPARE(pending->text(), "Right Alt");
        // With two modifiers down it is no longer clear which one is meant, so the candidate is
        // dropped. The releases below then choose nothing, although the last of them is the key
        // that was pending.
        send({true, shiftLeft, Qt::Key_Shift, Qt::AltModifier}); // a second modifier
        QVERIFY(!pending->isVisible());
        send({false, shiftLeft, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier});
        send({false, altRight, Qt::Key_AltGr, Qt::AltModifier});
        QVERIFY(picker()->capturing()); // nothing chosen
        QCOMPARE(h->studio->prefs().shortcutName, "Alt+Space");
    }

    void unusableKeysKeepCapturing() {
        change()->click();
        // A letter alone would take that key away from every program, so it is refused; the
        // capture goes on and the user can try again.
        send({true, letterK, Qt::Key_K, {}});
        QCOMPARE(error(), "Hold Ctrl, Alt, Shift or Super and press another key.");
        QVERIFY(picker()->capturing());
        QCOMPARE(h->studio->prefs().shortcutName, "Alt+Space");

        // The fake's list holds pairs as they are registered, so K is 40 here, not the 45 that X
        // sends.
        h->keys->taken.insert({40, 0x1000}); // Ctrl+K belongs to another program
        type({{true, controlLeft, Qt::Key_Control, {}},
              {true, letterK, Qt::Key_K, Qt::ControlModifier}});
        QCOMPARE(error(), "Could not register this shortcut. Try another combination.");
        QVERIFY(picker()->capturing());
        // The shortcut that worked before stays in force until another one is registered.
        QCOMPARE(h->studio->prefs().shortcutName, "Alt+Space");
        frame->screenshot("shortcuts-capturing");
    }

    void escapeAndLeavingEndCapturing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Escape") << 0;
        QTest::newRow("Escape with modifiers") << 1;
        QTest::newRow("the button") << 2;
        QTest::newRow("another window") << 3;
        QTest::newRow("the page hides") << 4;
        QTest::newRow("ended elsewhere") << 5;
    }

    void escapeAndLeavingEndCapturing() {
        QFETCH(int, how);
        change()->click();
        QCOMPARE(change()->text(), "Cancel");
        // Used by case 3 alone, but declared ahead of the switch, because a jump to a later case
        // may not cross its construction.
        QWidget other;
        switch (how) {
        case 0:
            send({true, escape, Qt::Key_Escape, {}});
            break;
        case 1:
            // Escape cancels whatever is held with it; Ctrl+Shift+Esc can therefore not be
            // captured as a shortcut.
            send({true, escape, Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier});
            break;
        case 2:
            // The same button starts and cancels, as its text says meanwhile.
            change()->click();
            break;
        case 3:
            other.show();
            other.activateWindow();
            // The window system changes the focus in its own time, so the test waits for it before
            // it looks at the result.
            QTRY_COMPARE(QGuiApplication::focusWindow(), other.windowHandle());
            break;
        case 4:
            page->hide();
            break;
        case 5:
            // The studio's flag can be cleared from outside the page, and the picker has to follow
            // it, just as the flag follows the picker in the other cases.
            h->studio->setEditingShortcut(false);
            break;
        }
        QVERIFY(!picker()->capturing());
        QVERIFY(!h->studio->editingShortcut());
        // However the capture ended, the shortcut is the one from before.
        QCOMPARE(h->studio->prefs().shortcutName, "Alt+Space");
        QCOMPARE(change()->text(), "Change shortcut");
        // Keys reach the application's fields again.
        QLineEdit field;
        QTest::keyClick(&field, Qt::Key_A);
        QCOMPARE(field.text(), "a");
    }

    void presets() {
        auto* menu = child<QToolButton>(page, "shortcutPresets")->menu();
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << action->text();
        // The order matters: the tests reach the presets by index, 0 for Right Super and 2 for
        // Ctrl+Shift+Space.
        QCOMPARE(titles,
                 QStringList({"Right Super", "Alt+Space", "Ctrl+Shift+Space", "Ctrl+Alt+Space"}));
        menu->actions().at(0)->trigger();
        QCOMPARE(h->studio->prefs().keyCode, 54u);
        // A preset made of one modifier is stored like a captured one: the key's own code, 54, and
        // no modifiers.
        QCOMPARE(h->studio->prefs().modifiers, 0u);
        QCOMPARE(h->studio->prefs().shortcutName, "Right Super");
        menu->actions().at(2)->trigger();
        QCOMPARE(h->studio->prefs().modifiers, 0x1200u);
        QCOMPARE(h->studio->prefs().shortcutName, "Ctrl+Shift+Space");
    }

    void accessibilityButtonForAModifierOnlyShortcut() {
        auto* allow = child<QPushButton>(page, "allowAccessibility");
        h->permissions->accessibility = false;
        // The page reads the permissions when it is built and on a new revision, so the change
        // above would otherwise go unnoticed.
        h->studio->setPermissionRevision(h->studio->permissionRevision() + 1);
        QVERIFY(!allow->isVisible()); // Alt+Space needs no monitor
        // Right Super alone is a shortcut that needs the permission, so choosing it brings the
        // button out.
        child<QToolButton>(page, "shortcutPresets")->menu()->actions().at(0)->trigger();
        QVERIFY(allow->isVisible());
        QCOMPARE(allow->text(), "Allow Accessibility to dictate in other apps");
        allow->click();
        // One press is one request. The fake grants it, and the button goes as soon as the
        // permission is there.
        QCOMPARE(h->permissions->requests, 1);
        QVERIFY(!allow->isVisible());
    }

    void behaviorIntervalAndSwitches() {
        auto* slider = child<QSlider>(page, "doubleTapInterval");
        auto* handsFree = child<QPushButton>(page, "mode-handsFree");
        QVERIFY(child<QPushButton>(page, "mode-hold")->isChecked()); // unset, hold true
        // The interval matters only for the mode with the double tap, so the slider is hidden in
        // the other two.
        QVERIFY(!slider->isVisible());
        handsFree->click();
        QCOMPARE(h->studio->prefs().shortcutMode, ShortcutMode::handsFree);
        QVERIFY(slider->isVisible());
        QCOMPARE(child<QLabel>(page, "doubleTapMilliseconds")->text(), "400 ms");
        // The slider counts in steps, not in milliseconds: one step up from 400 ms is 450 ms,
        // stored in seconds as 0.45.
        slider->setValue(slider->value() + 1);
        QCOMPARE(h->studio->prefs().doubleTapInterval.value(), 0.45);
        QCOMPARE(child<QLabel>(page, "doubleTapMilliseconds")->text(), "450 ms");
        slider->setValue(slider->maximum());
        // The upper end of the range, 800 ms.
        QCOMPARE(h->studio->prefs().doubleTapInterval.value(), 0.8);
        child<QPushButton>(page, "mode-toggle")->click();
        QCOMPARE(h->studio->prefs().shortcutMode, ShortcutMode::toggle);
        QVERIFY(!slider->isVisible());

        // None of these switches has been touched. Only autoInsert reads an unset preference as
        // on.
        QVERIFY(child<QCheckBox>(page, "autoInsert")->isChecked()); // unset shows on
        QVERIFY(!child<QCheckBox>(page, "soundFeedback")->isChecked());
        QVERIFY(!child<QCheckBox>(page, "copyOnEditFailure")->isChecked());
        QVERIFY(!child<QCheckBox>(page, "haptics")->isEnabled());
        // The switch cannot be used here, and the tooltip has to say something about it.
        QVERIFY(!child<QCheckBox>(page, "haptics")->toolTip().isEmpty());
        child<QCheckBox>(page, "autoInsert")->click();
        child<QCheckBox>(page, "soundFeedback")->click();
        // The clicks turn unset values into explicit ones, the opposite of what each box showed.
        QCOMPARE(h->studio->prefs().autoInsert, std::optional<bool>(false));
        QCOMPARE(h->studio->prefs().soundFeedback, std::optional<bool>(true));
    }

    void failureAndBusy() {
        auto* failure = child<QLabel>(page, "registrationFailure");
        QVERIFY(!failure->isVisible());
        // A second harness, because the one from init has already registered its shortcut.
        // `refuse` is set before startServices, where the registration takes place.
        Harness refused;
        refused.make();
        refused.keys->refuse = true;
        refused->startServices();
        ShortcutsView other(*refused.studio);
        PageTest::Frame otherFrame(&other);
        QVERIFY(child<QLabel>(&other, "registrationFailure")->isVisible());
        QCOMPARE(child<QLabel>(&other, "registrationFailure")->text(),
                 "Shortcut registration failed. Choose another combination.");
        // The view is on the stack, but the frame's window has become its parent and would delete
        // it on closing. Taking it out of the layout and clearing the parent leaves it to be
        // destroyed once, at the end of its scope.
        otherFrame.window()->layout()->removeWidget(&other);
        other.setParent(nullptr);

        h->connect();
        QTRY_VERIFY(h->studio->connected());
        // The shortcut must not change while it may be controlling a recording, so the whole
        // section is disabled.
        h->record();
        QVERIFY(!child<SectionBox>(page, "shortcutSection")->isEnabled());
    }

    // Where the compositor binds the keys, the page gives the lines for the chosen shortcut
    // instead of a failure; where the desktop names what it bound, the page shows that name.
    void desktopBindings_data() {
        QTest::addColumn<bool>("viaDesktop");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<ShortcutMode>("mode");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown"); // the trigger text, else the note
        QTest::addColumn<QString>("lines");
        const QString note = "Your desktop offers no global shortcuts to applications. Bind "
                             "the shortcut to Parlino's commands in your compositor's "
                             "configuration (for sway, ~/.config/sway/config) with these lines, "
                             "then reload it:";
        // Code 2 with 0x1800, which is 0x1000 for Ctrl and 0x800 for Alt, becomes Ctrl+Mod1+d;
        // Mod1 is the name of Alt in these lines. Holding needs two of them, one to start on the
        // press and one to stop on the release. --no-repeat keeps the held key from starting again
        // and again.
        QTest::newRow("sway, Ctrl+Alt+D")
            << true << "" << 2u << 0x1800u << ShortcutMode::hold << "en" << note
            << "bindsym --no-repeat Ctrl+Mod1+d exec parlino --start\n"
               "bindsym --release Ctrl+Mod1+d exec parlino --stop";
        // Toggling acts on the press alone, so one line is enough and no release is bound.
        QTest::newRow("sway, toggle")
            << true << "" << 2u << 0x1800u << ShortcutMode::toggle << "en" << note
            << "bindsym --no-repeat Ctrl+Mod1+d exec parlino --toggle";
        // Without modifiers the line names the key itself, and its side is kept: Super_R. The mode
        // handsFree is bound by press and release, like hold. The lines stay the same in Czech;
        // only the note is translated.
        QTest::newRow("sway, Right Super, Czech")
            << true << "" << 54u << 0u << ShortcutMode::handsFree << "cs"
            << "Vaše prostředí nenabízí aplikacím globální zkratky. Přiřaďte zkratku příkazům "
               "Parlina v konfiguraci kompozitoru (u sway ~/.config/sway/config) těmito řádky a "
               "konfiguraci znovu načtěte:"
            << "bindsym --no-repeat Super_R exec parlino --start\n"
               "bindsym --release Super_R exec parlino --stop";
        // Here the desktop tells what it bound, and the page repeats that text inside a sentence
        // and gives no lines.
        QTest::newRow("portal") << false << "Ctrl+Alt+D" << 2u << 0x1800u << ShortcutMode::hold
                                << "en"
                                << "Your desktop has bound it to Ctrl+Alt+D."
                                << "";
        QTest::newRow("portal, Czech")
            << false << "F9" << 101u << 0u << ShortcutMode::toggle << "cs"
            << "Prostředí ji přiřadilo ke klávesám F9."
            << "";
    }
    void desktopBindings() {
        QFETCH(bool, viaDesktop);
        QFETCH(QString, trigger);
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QFETCH(ShortcutMode, mode);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QFETCH(QString, lines);
        Harness desktop;
        desktop.make();
        desktop.keys->viaDesktop = viaDesktop;
        desktop.keys->trigger = trigger;
        // In place before startServices, so the services start with this row's shortcut, mode and
        // language.
        desktop.change([&](Preferences& prefs) {
            prefs.keyCode = code;
            prefs.modifiers = modifiers;
            prefs.shortcutMode = mode;
            prefs.language = language;
        });
        desktop->startServices();
        // Parlino hears no key where the compositor binds them.
        QCOMPARE(desktop->shortcutOK(), !viaDesktop);
        ShortcutsView view(*desktop.studio);
        PageTest::Frame viewFrame(&view);
        // shortcutOK() alone does not decide this label: where the compositor binds the keys it is
        // false, yet nothing has failed.
        QVERIFY(!child<QLabel>(&view, "registrationFailure")->isVisible());
        auto* note = child<QLabel>(&view, "desktopBindingNote");
        auto* bindings = child<QLabel>(&view, "desktopBindingLines");
        auto* named = child<QLabel>(&view, "desktopTrigger");
        QCOMPARE(note->isVisible(), viaDesktop);
        QCOMPARE(bindings->isVisible(), viaDesktop);
        QCOMPARE(named->isVisible(), !viaDesktop);
        QCOMPARE((viaDesktop ? note : named)->text(), shown);
        if (viaDesktop) {
            QCOMPARE(bindings->text(), lines);
            // The toggle row would write its picture under the same name as the first row and
            // replace it.
            if (mode != ShortcutMode::toggle)
                viewFrame.screenshot(language == "cs" ? "shortcuts-sway-cs" : "shortcuts-sway");
        }
        // As in failureAndBusy, the view leaves the frame before both are destroyed, or the window
        // would delete an object on the stack.
        viewFrame.window()->layout()->removeWidget(&view);
        view.setParent(nullptr);
    }

    void czechAndKeyboard() {
        // The page was built in English, so its texts have to change in place, the items of the
        // preset menu included.
        PageTest::setLanguage(*h, "cs");
        QCOMPARE(child<SectionBox>(page, "shortcutSection")->heading(), "Globální zkratka");
        QCOMPARE(change()->text(), "Změnit zkratku");
        QCOMPARE(child<QPushButton>(page, "mode-handsFree")->text(), "Podržet nebo 2×");
        QCOMPARE(child<QLabel>(page, "shortcutCaption")->text(),
                 "Stiskněte a uvolněte levý nebo pravý modifikátor, případně ho podržte a "
                 "přidejte klávesu.");
        QCOMPARE(child<QToolButton>(page, "shortcutPresets")->menu()->actions().at(0)->text(),
                 "Pravý Super");
        frame->screenshot("shortcuts-cs");
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
        QCOMPARE(PageTest::tabOrderJumps(page), QStringList());
        PageTest::setLanguage(*h, "en");
        frame->screenshot("shortcuts");
        Appearance::apply("dark");
        frame->screenshot("shortcuts-dark");
        // The scheme belongs to the whole application and cleanup does not touch it, so it is put
        // back here. No check stands between the two calls that could leave the test early.
        Appearance::apply("system");
    }
};

// Runs init and cleanup around each test and around each row of its data, so no row sees the
// shortcut left by the one before.
QTEST_MAIN(ShortcutsPageTest)
#include "tst_pages_shortcuts.moc"
