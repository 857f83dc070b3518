/*
 * Gathers X errors into scoped, per-display codes and reads window properties and the modifier
 * map. Each property read runs inside a trap of its own, so a window that has vanished gives an
 * empty result instead of ending the process. Traps form a chain from `current` through `m_outer`,
 * which nothing locks, so they must be destroyed in the reverse order of their creation.
 */
#include "platform/linux/x11/XSupport.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace {

// The innermost trap in force.
XErrorTrap* current = nullptr;

// Reads a whole property in one round trip; the properties read here are small.
XData<unsigned char> readProperty(Display* display, Window window, const char* name, Atom type,
                                  int format, unsigned long& count) {
    count = 0;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(display);
    // The length counts 32-bit units, so one read covers at most 65536 * 4 bytes, or 256 KiB.
    const int status =
        XGetWindowProperty(display, window, atom(display, name), 0, 1 << 16, False, type,
                           &actualType, &actualFormat, &count, &remaining, &data);
    XData<unsigned char> owned(data);
    // An absent property raises no X error: the call succeeds and reports type None, which only
    // the comparison with `type` catches. A property of another type or format is refused here
    // too, so callers can rely on the item size.
    if (trap.failed() || status != Success || actualType != type || actualFormat != format) {
        count = 0;
        return nullptr;
    }
    return owned;
}

} // namespace

XErrorTrap::XErrorTrap(Display* display) : m_display(display), m_outer(current) {
    // Errors of requests sent before the trap are not its own.
    XSync(m_display, False);
    m_previous = XSetErrorHandler(&XErrorTrap::handle);
    current = this;
}

XErrorTrap::~XErrorTrap() {
    // Flushes out late errors while this trap is still `current`; after the next lines they would
    // reach the outer handler instead.
    XSync(m_display, False);
    current = m_outer;
    XSetErrorHandler(m_previous);
    if (m_outer && m_outer->m_display == m_display && m_outer->m_error == 0)
        m_outer->m_error = m_error;
}

int XErrorTrap::sync() {
    XSync(m_display, False);
    return m_error;
}

int XErrorTrap::handle(Display* display, XErrorEvent* event) {
    // The innermost trap need not be the right one: with a trap on display A and a later one on B,
    // an error on A skips B's trap and is kept by A's.
    for (XErrorTrap* trap = current; trap; trap = trap->m_outer) {
        if (trap->m_display != display)
            continue;
        if (trap->m_error == 0)
            trap->m_error = event->error_code;
        return 0;
    }
    // Another connection of this process: its owner's handler decides.
    XErrorTrap* outermost = current;
    // An inner trap's `m_previous` is this very function, so calling it would recurse; only the
    // outermost one holds the handler from before the traps.
    while (outermost && outermost->m_outer)
        outermost = outermost->m_outer;
    return outermost && outermost->m_previous ? outermost->m_previous(display, event) : 0;
}

ModifierMasks ModifierMasks::read(Display* display) {
    ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return masks;
    bool alt = false, super = false, numLock = false;
    // The map has eight rows of `max_keypermod` keycodes, padded with zeros. Num Lock in row 4
    // gives 1 << 4 = 16, which is Mod2Mask. The first row with a matching key wins, and a key
    // found nowhere keeps its default mask.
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

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::vector<unsigned long> longProperty(Display* display, Window window, const char* name,
                                        Atom type) {
    unsigned long count = 0;
    const auto data = readProperty(display, window, name, type, 32, count);
    if (!data)
        return {};
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data.get());
    return {items, items + count};
}

QByteArray byteProperty(Display* display, Window window, const char* name, Atom type) {
    unsigned long count = 0;
    const auto data = readProperty(display, window, name, type, 8, count);
    if (!data)
        return {};
    // Copies the bytes, since `data` frees Xlib's buffer on return.
    return QByteArray(reinterpret_cast<const char*>(data.get()), qsizetype(count));
}
