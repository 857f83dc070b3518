#pragma once

// Xlib owners and helpers shared by the insertion code. Xlib's macros (None, Bool, Status…)
// clash with Qt's headers: include this after every Qt header, and only from .cpp files.
#include <QByteArray>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace Insertion {

struct DisplayClose {
    void operator()(Display* display) const {
        if (display)
            XCloseDisplay(display);
    }
};

// A private connection to the X server named by DISPLAY.
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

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

// Keeps X errors (a window that vanished, a refused request) from ending the process while it
// lives: Xlib's default handler exits. Handlers are process-wide, so the previous one is put back.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    ~XErrorTrap();

    // Whether a request failed since the trap was set; waits for the server's answers.
    bool failed();

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
    bool m_outerFailed;
};

Atom atom(Display* display, const char* name);

// The 32-bit items of a window property (windows, cardinals); empty when it is absent.
std::vector<unsigned long> longProperty(Display* display, Window window, const char* name,
                                        Atom type);
// The bytes of an 8-bit property of the given type; empty when it is absent.
QByteArray byteProperty(Display* display, Window window, const char* name, Atom type);

} // namespace Insertion
