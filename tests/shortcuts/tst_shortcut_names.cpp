/*
 * Checks how a stored shortcut, a key code with a modifier mask, is turned into desktop key
 * strings and readable names, and that the tables behind this agree with each other. The
 * conversions return optionals, and the tests turn a missing result into an empty string, so an
 * empty expected string in a row means that no result is wanted. The tests share no state and need
 * neither a display nor an event loop.
 */
#include "platform/common/KeySymbols.h"
#include "platform/common/KeyTable.h"
#include "platform/common/ShortcutNames.h"
#include "platform/common/SideModifier.h"

#include <QSet>
#include <QTest>

class ShortcutNamesTest : public QObject {
    Q_OBJECT

private slots:
    // Wayland desktops take keysym names of the key's US-layout position, whatever the layout.
    void keysymNames_data() {
        // The rows show the mask bits: 0x100 is Super, 0x200 Shift, 0x800 Alt and 0x1000 Ctrl.
        // Ctrl+Alt is therefore 0x1800, and 0x1b00 is all four together.
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<QString>("sway");
        QTest::newRow("Alt+Space") << 49u << 0x800u << "ALT+space"
                                   << "Mod1+space";
        QTest::newRow("Ctrl+Alt+D") << 2u << 0x1800u << "CTRL+ALT+d"
                                    << "Ctrl+Mod1+d";
        QTest::newRow("Ctrl+Shift+Space") << 49u << 0x1200u << "CTRL+SHIFT+space"
                                          << "Ctrl+Shift+space";
        QTest::newRow("Super+H") << 4u << 0x100u << "LOGO+h"
                                 << "Mod4+h";
        // Modifiers come out in a fixed order that is not the order of their bits: Super has the
        // lowest bit here but is written last.
        QTest::newRow("all four") << 96u << 0x1b00u << "CTRL+ALT+SHIFT+LOGO+F5"
                                  << "Ctrl+Mod1+Shift+Mod4+F5";
        // With an empty mask the key name stands alone, with no leading plus sign.
        QTest::newRow("F9 alone") << 101u << 0u << "F9"
                                  << "F9";
        QTest::newRow("Enter") << 36u << 0x1000u << "CTRL+Return"
                               << "Ctrl+Return";
        // A side modifier used as the shortcut is named by the keysym of its side, not by the LOGO
        // or Mod4 that Super gets as a modifier.
        QTest::newRow("Right Super") << 54u << 0u << "Super_R"
                                     << "Super_R";
        QTest::newRow("Left Ctrl") << 59u << 0u << "Control_L"
                                   << "Control_L";
        QTest::newRow("Right Alt") << 61u << 0u << "Alt_R"
                                   << "Alt_R";
        // A valid modifier does not rescue an unknown code: there is no result at all, rather than
        // a lone "ALT+".
        QTest::newRow("no such key") << 200u << 0x800u << ""
                                     << "";
    }
    void keysymNames() {
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QFETCH(QString, portal);
        QFETCH(QString, sway);
        QCOMPARE(KeySymbols::portalTrigger(code, modifiers).value_or(QString()), portal);
        QCOMPARE(KeySymbols::swayKeys(code, modifiers).value_or(QString()), sway);
    }

    // Each of the eight side keys has a bit of its own, so left and right can be told apart. These
    // are not the stored mask bits: right Alt is 0x40 here, while Alt in a mask is 0x800.
    void sideModifiers_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<quint32>("bit");
        QTest::addColumn<QString>("label");
        QTest::newRow("right Super") << 54u << true << 0x10u << "Right Super";
        QTest::newRow("left Super") << 55u << true << 0x8u << "Left Super";
        QTest::newRow("right Alt") << 61u << true << 0x40u << "Right Alt";
        QTest::newRow("left Alt") << 58u << true << 0x20u << "Left Alt";
        QTest::newRow("right Ctrl") << 62u << true << 0x2000u << "Right Ctrl";
        QTest::newRow("left Ctrl") << 59u << true << 0x1u << "Left Ctrl";
        QTest::newRow("right Shift") << 60u << true << 0x4u << "Right Shift";
        QTest::newRow("left Shift") << 56u << true << 0x2u << "Left Shift";
        QTest::newRow("Caps Lock") << 57u << false << 0u << "";
        QTest::newRow("grave") << 50u << false << 0u << "";
        QTest::newRow("Fn") << 63u << false << 0u << "";
        // Code 0 is an ordinary key, so zero cannot be used to mean "no key".
        QTest::newRow("A") << 0u << false << 0u << "";
    }
    void sideModifiers() {
        QFETCH(quint32, code);
        QFETCH(bool, matches);
        QFETCH(quint32, bit);
        QFETCH(QString, label);
        const auto side = SideModifier::matching(code);
        QCOMPARE(side.has_value(), matches);
        // The comparison above ends the test on a mismatch, so side holds a value whenever this
        // branch is entered. Rows without a match leave their bit and label unchecked.
        if (matches) {
            QCOMPARE(side->bit, bit);
            QCOMPARE(side->label, label);
        }
    }

    // Pins the order of the table: Super, Alt, Ctrl, Shift, with the right key before the left in
    // each pair. The codes are not ascending, so sorting the table by code would fail here.
    void sideModifierOrder() {
        QList<int> codes;
        for (const SideModifier& key : SideModifier::keys)
            codes << key.code;
        QCOMPARE(codes, (QList<int>{54, 55, 61, 58, 62, 59, 60, 56}));
    }

    void names_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("name"); // empty: no name
        QTest::newRow("default") << 49u << 0x800u << "Alt+Space";
        QTest::newRow("Ctrl+Shift preset") << 49u << 0x1200u << "Ctrl+Shift+Space";
        QTest::newRow("Ctrl+Alt preset") << 49u << 0x1800u << "Ctrl+Alt+Space";
        QTest::newRow("all four, fixed order") << 40u << 0x1b00u << "Ctrl+Alt+Shift+Super+K";
        QTest::newRow("function key") << 96u << 0x1000u << "Ctrl+F5";
        QTest::newRow("F13") << 105u << 0x100u << "Super+F13";
        // Return and keypad Enter share one name, so a name cannot be mapped back to a single
        // code. Keypad digits differ: they carry "Num".
        QTest::newRow("Return") << 36u << 0x100u << "Super+Enter";
        QTest::newRow("keypad Enter") << 76u << 0x100u << "Super+Enter";
        QTest::newRow("Tab") << 48u << 0x800u << "Alt+Tab";
        QTest::newRow("backspace") << 51u << 0x1000u << "Ctrl+Backspace";
        QTest::newRow("forward delete") << 117u << 0x1000u << "Ctrl+Delete";
        QTest::newRow("arrows") << 123u << 0x200u << "Shift+Left";
        QTest::newRow("up") << 126u << 0x200u << "Shift+Up";
        QTest::newRow("digit") << 29u << 0x800u << "Alt+0";
        QTest::newRow("keypad digit") << 83u << 0x800u << "Alt+Num 1";
        QTest::newRow("right Super alone") << 54u << 0u << "Right Super";
        QTest::newRow("left Alt alone") << 58u << 0u << "Left Alt";
        QTest::newRow("Caps Lock alone") << 57u << 0u << "";
        // Space has a name with Alt, as in the first row, but none without a modifier.
        QTest::newRow("Space alone") << 49u << 0u << "";
        QTest::newRow("unused code") << 52u << 0x800u << "";
        // Code 55 alone is Left Super, but it cannot be the main key of a combination.
        QTest::newRow("modifier key with modifiers") << 55u << 0x800u << "";
    }
    void names() {
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QFETCH(QString, name);
        QCOMPARE(ShortcutNames::name(code, modifiers).value_or(QString()), name);
    }

    // The X11 backend maps stored codes to keycodes and the shortcut picker maps them back: the
    // table must be one-to-one, cover the side modifiers, and stay in the keycode range.
    void keyTableIsOneToOne() {
        QSet<quint32> codes, keycodes;
        for (const KeyInfo& key : KeyTable::all()) {
            // Looked up before the insertion below, so a hit means an earlier entry has the same
            // code. The message prints the repeated number.
            QVERIFY2(!codes.contains(key.code), qPrintable(QString::number(key.code)));
            QVERIFY2(!keycodes.contains(key.keycode), qPrintable(QString::number(key.keycode)));
            // X11 keycodes lie between 8 and 255.
            QVERIFY(key.keycode >= 8 && key.keycode <= 255);
            codes << key.code;
            keycodes << key.keycode;
            // Looking the keycode up again must lead back to the same entry, which ties byKeycode
            // to the list from all().
            QCOMPARE(KeyTable::byKeycode(key.keycode)->code, key.code);
        }
        for (const SideModifier& side : SideModifier::keys)
            QVERIFY(KeyTable::byCode(static_cast<quint32>(side.code)));
    }
};

QTEST_APPLESS_MAIN(ShortcutNamesTest)
#include "tst_shortcut_names.moc"
