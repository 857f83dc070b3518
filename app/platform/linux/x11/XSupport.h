#pragma once

// Xlib owners and helpers shared by the X11 backends. Xlib's macros (None, Bool, Status, …)
// clash with Qt's names: include this after every Qt header, and only from .cpp files.
#include <QByteArray>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display)
            XCloseDisplay(display);
    }
};
// A private connection to the X server.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens the display named by DISPLAY; empty when there is none.
inline DisplayPtr openDisplay() {
    return DisplayPtr(XOpenDisplay(nullptr));
}

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data)
            XFree(data);
    }
};
template <class T> using XData = std::unique_ptr<T, XFreeDeleter>;

// Collects the X errors of one display while it lives, instead of Xlib's default handler, which
// ends the process. Xlib's handler is process-wide: traps nest on the main thread, an inner
// trap's error also counts for the outer one, and the previous handler comes back at the end.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; returns the code of the
    // first error among them, 0 when there was none.
    int sync();
    bool failed() { return sync() != 0; }

private:
    static int handle(Display* display, XErrorEvent* event);

    Display* m_display;
    XErrorTrap* m_outer;
    int (*m_previous)(Display*, XErrorEvent*);
    int m_error = 0;
};

// The X modifier masks the stored modifiers stand for, read from the current modifier map.
struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned numLock = Mod2Mask;

    static ModifierMasks read(Display* display);
};

Atom atom(Display* display, const char* name);

// The 32-bit items of a window property (windows, cardinals); empty when it is absent.
std::vector<unsigned long> longProperty(Display* display, Window window, const char* name,
                                        Atom type);
// The bytes of an 8-bit property of the given type; empty when it is absent.
QByteArray byteProperty(Display* display, Window window, const char* name, Atom type);
