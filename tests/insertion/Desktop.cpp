/*
 * Drives the X desktop around the tests: finds, activates and labels windows, remaps keys and
 * fakes key events, plus one D-Bus call that switches accessibility. All X work except the thread
 * in releaseLater shares the one connection that display() opens on first use, so these functions
 * belong on a single thread. Requests are flushed or synced before a function returns, so that
 * another client asked next finds them in effect. Waiting goes through QTest::qWaitFor, which
 * polls while Qt events keep being handled.
 */
#include "Desktop.h"

#include "platform/linux/insertion/ActiveWindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include "platform/linux/x11/XSupport.h"
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace Insertion;

namespace Desktop {

Display* display() {
    // Opened once and kept until the program exits; callers borrow the pointer and must not close
    // it.
    static const DisplayPtr connection = openDisplay();
    return connection.get();
}

unsigned long activeWindow() {
    return activeWindowId(display());
}

unsigned long windowOfProcess(qint64 pid, int timeoutMs) {
    unsigned long found = 0;
    const bool listed = QTest::qWaitFor(
        [&] {
            // Each poll reads the list afresh, since the window may not be managed yet. If the
            // process has several windows, the last one listed wins.
            for (unsigned long window : longProperty(display(), DefaultRootWindow(display()),
                                                     "_NET_CLIENT_LIST", XA_WINDOW)) {
                const auto owner = longProperty(display(), window, "_NET_WM_PID", XA_CARDINAL);
                if (!owner.empty() && qint64(owner.front()) == pid)
                    found = window;
            }
            return found != 0;
        },
        timeoutMs);
    return listed ? found : 0;
}

bool activate(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display(), "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    // Window managers listen on the root window with these substructure masks, so the request goes
    // there and not to the window itself.
    XSendEvent(display(), DefaultRootWindow(display()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display());
    // Sending proves nothing, as the window manager may ignore the request; only the active window
    // changing counts as success.
    return QTest::qWaitFor([&] { return activeWindow() == window; }, 5000);
}

void setUtf8Property(unsigned long window, const char* name, const QByteArray& value) {
    XChangeProperty(display(), window, atom(display(), name), atom(display(), "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.constData()),
                    int(value.size()));
    XSync(display(), False);
}

void setWindowClass(unsigned long window, const QByteArray& instance, const QByteArray& wmClass) {
    // XClassHint wants writable strings, hence the local copies.
    QByteArray name = instance, type = wmClass;
    XClassHint hint{name.data(), type.data()};
    XSetClassHint(display(), window, &hint);
    XSync(display(), False);
}

bool setAccessibilityEnabled(bool enabled) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                       "org.freedesktop.DBus.Properties", "Set");
    // The Set call takes a variant as its third argument; without QDBusVariant a plain boolean
    // would be sent and the signature would not match.
    call << QString("org.a11y.Status") << QString("IsEnabled")
         << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

KeySyms keySyms(unsigned keycode) {
    int perCode = 0;
    const XData<KeySym> symbols(XGetKeyboardMapping(display(), KeyCode(keycode), 1, &perCode));
    return symbols ? KeySyms(symbols.get(), symbols.get() + perCode) : KeySyms();
}

void setKeySyms(unsigned keycode, const KeySyms& symbols) {
    std::vector<KeySym> list(symbols.begin(), symbols.end());
    // The list length is passed as the number of symbols per keycode: four symbols fill two groups
    // of two levels for this one key.
    XChangeKeyboardMapping(display(), int(keycode), int(list.size()), list.data(), 1);
    XSync(display(), False);
}

void grabKeyboard(bool grab) {
    if (grab)
        XGrabKeyboard(display(), DefaultRootWindow(display()), True, GrabModeAsync, GrabModeAsync,
                      CurrentTime);
    else
        XUngrabKeyboard(display(), CurrentTime);
    XSync(display(), False);
}

void fakeKey(const char* keysym, bool down) {
    // The keycode is looked up in the current mapping, so an earlier setKeySyms can change which
    // key is pressed.
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), XStringToKeysym(keysym)), down,
                      CurrentTime);
    XSync(display(), False);
}

std::thread releaseLater(const char* keysym, std::chrono::milliseconds delay) {
    // The thread keeps the bare keysym pointer, so the string must outlive it, as a literal does.
    // The caller has to join the returned thread.
    return std::thread([keysym, delay] {
        // A connection of its own: Xlib connections are not shared between threads here.
        const DisplayPtr own = openDisplay();
        std::this_thread::sleep_for(delay);
        XTestFakeKeyEvent(own.get(), XKeysymToKeycode(own.get(), XStringToKeysym(keysym)), False,
                          CurrentTime);
        XSync(own.get(), False);
    });
}

void lockGroup(unsigned group) {
    // Groups count from 0 here: 1 locks the second group.
    XkbLockGroup(display(), XkbUseCoreKbd, group);
    XSync(display(), False);
}

} // namespace Desktop
