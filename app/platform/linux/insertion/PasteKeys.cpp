/*
 * Sends paste shortcuts as synthetic XTest key events. chordKeys() turns a chord into keycodes,
 * finding the V key through pasteKeycode(), and both canSend() and send() go through it. Call
 * canSend() first, since send() relies on each key having a keycode, and
 * waitForModifiersReleased() before send(), because a modifier the user still holds would join the
 * chord and change its meaning.
 */
#include "platform/linux/insertion/PasteKeys.h"

#include "platform/linux/x11/SyntheticInput.h"
#include "platform/linux/x11/XSupport.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>
#include <vector>

namespace Insertion {
namespace {

struct ModifierMapFree {
    void operator()(XModifierKeymap* map) const {
        if (map)
            XFreeModifiermap(map);
    }
};

struct KeyboardFree {
    void operator()(XkbDescPtr keyboard) const {
        if (keyboard)
            XkbFreeKeyboard(keyboard, 0, True);
    }
};

unsigned keycodeOf(Display* display, KeySym symbol) {
    return XKeysymToKeycode(display, symbol);
}

// Modifiers first, then the key; released in reverse order.
std::vector<unsigned> chordKeys(Display* display, PasteChord chord) {
    switch (chord) {
    case PasteChord::ctrlV:
        return {keycodeOf(display, XK_Control_L), pasteKeycode(display)};
    case PasteChord::ctrlShiftV:
        return {keycodeOf(display, XK_Control_L), keycodeOf(display, XK_Shift_L),
                pasteKeycode(display)};
    case PasteChord::shiftInsert:
        return {keycodeOf(display, XK_Shift_L), keycodeOf(display, XK_Insert)};
    }
    return {};
}

bool modifierHeld(Display* display) {
    const std::unique_ptr<XModifierKeymap, ModifierMapFree> map(XGetModifierMapping(display));
    if (!map)
        return false;
    char keys[32];
    // This reads which keys are physically down, so a Caps Lock that is merely switched on does
    // not count as held.
    XQueryKeymap(display, keys);
    // The map has eight modifiers with max_keypermod slots each; unused slots hold 0.
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[i];
        // One bit per keycode: keycode 37 is bit 5 of byte 4.
        if (code && (keys[code / 8] & (1 << (code % 8))))
            return true;
    }
    return false;
}

} // namespace

unsigned pasteKeycode(Display* display) {
    const std::unique_ptr<XkbDescRec, KeyboardFree> keyboard(
        XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd));
    XkbStateRec state{};
    if (keyboard && XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        // Translating with the group applies the keyboard's group wrapping to each key.
        const unsigned modifiers = XkbBuildCoreState(0, state.group);
        // The counter is an int because a KeyCode is one byte: with a maximum of 255 it would wrap
        // to 0 and the loop would not end.
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
            KeySym symbol = NoSymbol;
            unsigned consumed = 0;
            // No Shift or Lock is passed in, so the key must give a lower-case v when pressed by
            // itself.
            if (XkbTranslateKeyCode(keyboard.get(), KeyCode(code), modifiers, &consumed, &symbol) &&
                symbol == XK_v)
                return unsigned(code);
        }
    }
    // Reached when the current group has no Latin v, as on a Cyrillic layout, or when the keyboard
    // could not be read.
    return keycodeOf(display, XK_v);
}

bool waitForModifiersReleased(Display* display) {
    const auto deadline = std::chrono::steady_clock::now() + modifierReleaseWait;
    // The keys are looked at before the clock, so nothing held means no wait, and there is one
    // more look after the last sleep.
    while (modifierHeld(display)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(modifierPollInterval);
    }
    return true;
}

bool canSend(Display* display, PasteChord chord) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return false;
    // XKeysymToKeycode() gives 0 for a symbol that no key carries.
    for (unsigned code : chordKeys(display, chord))
        if (!code)
            return false;
    return true;
}

bool send(Display* display, PasteChord chord) {
    const std::vector<unsigned> keys = chordKeys(display, chord);
    // A side modifier used alone as the shortcut must not take these Ctrl and Shift for the
    // user's.
    const SyntheticInput::Span own(display);
    XErrorTrap trap(display);
    // For Ctrl+Shift+V this is Control, Shift and V down, then V, Shift and Control up, so V goes
    // down and up while both modifiers are held.
    for (unsigned code : keys)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    return !trap.failed();
}

} // namespace Insertion
