#include "XSupport.h"

#include <cassert>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {
// The trap in force. Traps do not nest: each covers one exchange on the main thread.
XErrorTrap* current = nullptr;
} // namespace

XErrorTrap::XErrorTrap(Display* d) : display(d), previous(XSetErrorHandler(&XErrorTrap::handle)) {
    assert(!current);
    current = this;
}

XErrorTrap::~XErrorTrap() {
    current = nullptr;
    XSetErrorHandler(previous);
}

int XErrorTrap::sync() {
    XSync(display, False);
    return error;
}

int XErrorTrap::handle(Display* d, XErrorEvent* event) {
    if (current && current->display == d) {
        if (current->error == 0)
            current->error = event->error_code;
        return 0;
    }
    // Another connection of this process: its owner's handler decides.
    return current && current->previous ? current->previous(d, event) : 0;
}

ModifierMasks ModifierMasks::read(Display* display) {
    ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return masks;
    bool alt = false, super = false, numLock = false;
    for (int index = 0; index < 8; ++index) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode keycode = map->modifiermap[index * map->max_keypermod + k];
            if (keycode == 0)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(display, keycode, 0, 0);
            const unsigned mask = 1u << index;
            if (!alt && (sym == XK_Alt_L || sym == XK_Alt_R)) {
                masks.alt = mask;
                alt = true;
            } else if (!super && (sym == XK_Super_L || sym == XK_Super_R)) {
                masks.super = mask;
                super = true;
            } else if (!numLock && sym == XK_Num_Lock) {
                masks.numLock = mask;
                numLock = true;
            }
        }
    }
    XFreeModifiermap(map);
    return masks;
}
