#pragma once

// Xlib is included only by the backend's sources: its macros (None, Bool, Status, …) clash with
// Qt's names.
#include <X11/Xlib.h>

#include <memory>

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Collects the X errors of one display while it lives, instead of Xlib's default handler, which
// ends the process. Xlib's handler is process-wide, so the trap lasts for one synchronous
// exchange on the main thread and then restores the previous handler.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; returns the code of the
    // first error among them, 0 when there was none.
    int sync();

private:
    static int handle(Display* display, XErrorEvent* event);

    Display* display;
    int (*previous)(Display*, XErrorEvent*);
    int error = 0;
};

// The X modifier masks the stored modifiers stand for, read from the current modifier map.
struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned numLock = Mod2Mask;

    static ModifierMasks read(Display* display);
};
