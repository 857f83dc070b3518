#include "platform/linux/x11/ShortcutManager.h"

#include "platform/common/KeyTable.h"
#include "platform/common/SideModifier.h"
#include "platform/linux/x11/SyntheticInput.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

// Xlib after Qt: its macros would break Qt's headers.
#include "platform/linux/x11/XSupport.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <array>

namespace {

// Stored modifier masks.
constexpr quint32 command = 0x100, shift = 0x200, option = 0x800, control = 0x1000;

// The X mask for a stored mask; nothing when it holds no modifier or one X has no name for.
std::optional<unsigned> xModifiers(quint32 stored, const ModifierMasks& masks) {
    if (stored == 0 || (stored & ~(command | shift | option | control)) != 0)
        return std::nullopt;
    unsigned mask = 0;
    if (stored & command)
        mask |= masks.super;
    if (stored & shift)
        mask |= ShiftMask;
    if (stored & option)
        mask |= masks.alt;
    if (stored & control)
        mask |= ControlMask;
    return mask;
}

// A grab matches only the exact modifier state, so every combination of the lock modifiers that
// may be on is grabbed too.
std::array<unsigned, 4> lockVariants(unsigned numLock) {
    return {0, LockMask, numLock, numLock | LockMask};
}

// Frees the data of an XInput2 event when it goes out of scope.
class EventData {
public:
    EventData(Display* d, XGenericEventCookie* c) : display(d), cookie(c) {
        loaded = XGetEventData(display, cookie);
    }
    ~EventData() {
        if (loaded)
            XFreeEventData(display, cookie);
    }
    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;
    const XIRawEvent* raw() const {
        return loaded ? static_cast<XIRawEvent*>(cookie->data) : nullptr;
    }

private:
    Display* display;
    XGenericEventCookie* cookie;
    bool loaded = false;
};

} // namespace

void ShortcutManager::DisplayDeleter::operator()(_XDisplay* d) const {
    XCloseDisplay(d);
}

ShortcutManager::ShortcutManager(QObject* parent) : QObject(parent) {
    // Without DISPLAY (a Wayland session without X, a console) there is nothing to grab.
    display.reset(XOpenDisplay(nullptr));
    if (!display)
        return;
    Display* d = display.get();
    {
        XErrorTrap trap(d);
        // The server then sends no release between the repeated presses of a held key.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(d, True, &detectable);
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) {
            // 2.1 delivers raw events even while another client grabs the keyboard.
            int major = 2, minor = 2;
            if (XIQueryVersion(d, &major, &minor) == Success && (major > 2 || minor >= 1))
                xinputOpcode = opcode;
        }
        trap.sync();
    }
    notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &ShortcutManager::dispatch);
}

ShortcutManager::~ShortcutManager() {
    // Closing the connection releases its grabs and selections.
    notifier.reset();
    display.reset();
}

void ShortcutManager::setChange(std::function<void(bool down)> callback) {
    change = std::move(callback);
}

bool ShortcutManager::registerShortcut(quint32 newCode, quint32 newModifiers) {
    if (!display)
        return false;
    const bool registered = newModifiers == 0 ? registerSideModifier(newCode)
                                              : registerCombination(newCode, newModifiers);
    // Synchronous exchanges may have read events into Xlib's queue, where the socket notifier
    // cannot see them.
    QTimer::singleShot(0, this, &ShortcutManager::dispatch);
    return registered;
}

bool ShortcutManager::registerCombination(quint32 newCode, quint32 newModifiers) {
    const auto key = KeyTable::byCode(newCode);
    if (!key)
        return false;
    const ModifierMasks masks = ModifierMasks::read(display.get());
    const auto mask = xModifiers(newModifiers, masks);
    if (!mask)
        return false;
    const Grab combination{key->keycode, *mask, masks.numLock};
    const bool same =
        grabbed && grabbed->keycode == combination.keycode && grabbed->mask == combination.mask;
    // Grabbing what this connection already holds succeeds; ungrabbing the "previous" one after
    // it would then release the new one.
    if (!same) {
        if (!grab(combination))
            return false;
        if (grabbed)
            ungrab(*grabbed);
        if (watchedKey)
            watchRawKeys(false);
    }
    grabbed = combination;
    watchedKey.reset();
    code = newCode;
    modifiers = newModifiers;
    pressed = false;
    return true;
}

bool ShortcutManager::registerSideModifier(quint32 newCode) {
    const auto side = SideModifier::matching(newCode);
    const auto key = KeyTable::byCode(newCode);
    if (!side || !key || xinputOpcode < 0)
        return false;
    if (!watchedKey && !watchRawKeys(true))
        return false;
    if (grabbed) {
        ungrab(*grabbed);
        grabbed.reset();
    }
    watchedKey = key->keycode;
    code = newCode;
    modifiers = 0;
    pressed = false;
    return true;
}

bool ShortcutManager::grab(const Grab& combination) {
    Display* d = display.get();
    const Window root = DefaultRootWindow(d);
    XErrorTrap trap(d);
    for (const unsigned lock : lockVariants(combination.numLock)) {
        XGrabKey(d, static_cast<int>(combination.keycode), combination.mask | lock, root, True,
                 GrabModeAsync, GrabModeAsync);
    }
    // BadAccess: another client holds the combination (in at least one variant).
    if (trap.sync() == 0)
        return true;
    for (const unsigned lock : lockVariants(combination.numLock))
        XUngrabKey(d, static_cast<int>(combination.keycode), combination.mask | lock, root);
    trap.sync();
    return false;
}

void ShortcutManager::ungrab(const Grab& combination) {
    Display* d = display.get();
    XErrorTrap trap(d);
    for (const unsigned lock : lockVariants(combination.numLock))
        XUngrabKey(d, static_cast<int>(combination.keycode), combination.mask | lock,
                   DefaultRootWindow(d));
    trap.sync();
}

bool ShortcutManager::watchRawKeys(bool on) {
    Display* d = display.get();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XErrorTrap trap(d);
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    return trap.sync() == 0;
}

void ShortcutManager::dispatch() {
    if (!display)
        return;
    Display* d = display.get();
    // `change` may replace the shortcut or even delete this object.
    QPointer<ShortcutManager> self(this);
    while (self && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (const auto down = keyChange(event))
            report(*down);
    }
}

std::optional<bool> ShortcutManager::keyChange(XEvent& event) const {
    // The paste keys this process sends are never the user's: their press and release are both
    // dropped, so a dropped press leaves no key held.
    if (grabbed && (event.type == KeyPress || event.type == KeyRelease)) {
        if (event.xkey.keycode != grabbed->keycode || SyntheticInput::contains(event.xkey.time))
            return std::nullopt;
        // The release is matched on the key alone: the modifiers may already be up. A press
        // needs the combination's modifiers, or the repeats of a previous combination on the
        // same key, still held, would count as presses of this one.
        if (event.type == KeyRelease)
            return false;
        const unsigned locks = LockMask | grabbed->numLock;
        if ((event.xkey.state & ~locks) == grabbed->mask)
            return true;
    } else if (watchedKey && event.type == GenericEvent &&
               event.xcookie.extension == xinputOpcode) {
        const EventData data(display.get(), &event.xcookie);
        const XIRawEvent* raw = data.raw();
        if (raw && static_cast<unsigned>(raw->detail) == *watchedKey &&
            (raw->evtype == XI_RawKeyPress || raw->evtype == XI_RawKeyRelease) &&
            !SyntheticInput::contains(raw->time))
            return raw->evtype == XI_RawKeyPress;
    }
    return std::nullopt;
}

void ShortcutManager::report(bool down) {
    // Repeats of a held key, and a release whose press belonged to an earlier shortcut, change
    // nothing.
    if (down == pressed)
        return;
    pressed = down;
    if (change)
        change(down);
}
