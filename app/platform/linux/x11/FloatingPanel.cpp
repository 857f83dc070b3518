#include "platform/linux/x11/FloatingPanel.h"

#include "platform/linux/x11/XSupport.h"
#include <X11/Xatom.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace FloatingPanel {
namespace {

constexpr unsigned long allDesktops = 0xFFFFFFFF;
constexpr const char* states[] = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};

void setAtoms(Display* display, Window window, const char* name,
              const std::vector<unsigned long>& atoms) {
    XChangeProperty(display, window, atom(display, name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

// A request about a mapped window, sent to the window manager through the root window.
void ask(Display* display, Window window, const char* message, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, message);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

void prepare(Display* display, unsigned long window) {
    // A window manager takes the first type it knows, so each gets the one that keeps the panel
    // above full-screen windows without focusing it:
    // - KWin stacks an active full-screen window above notifications and keep-above windows;
    //   only its on-screen-display layer (Plasma's volume popup) is higher.
    // - Mutter stacks notifications with the override-redirect windows, above full-screen ones,
    //   and never focuses them when they are mapped.
    // - openbox knows neither and takes the utility type: a keep-above window that is not
    //   focused when mapped. It keeps a focused full-screen window above every client window.
    setAtoms(display, window, "_NET_WM_WINDOW_TYPE",
             {atom(display, "_KDE_NET_WM_WINDOW_TYPE_ON_SCREEN_DISPLAY"),
              atom(display, "_NET_WM_WINDOW_TYPE_NOTIFICATION"),
              atom(display, "_NET_WM_WINDOW_TYPE_UTILITY")});

    // On every workspace, above normal windows, in no taskbar or pager. Qt adds its own states
    // (above, for the stays-on-top flag) to these when it maps the window.
    std::vector<unsigned long> wanted;
    for (const char* name : states)
        wanted.push_back(atom(display, name));
    setAtoms(display, window, "_NET_WM_STATE", wanted);

    // openbox has no sticky state: it reads "every desktop" from here.
    XChangeProperty(display, window, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    XFlush(display);
}

void request(Display* display, unsigned long window) {
    constexpr long fromApplication = 1;
    constexpr long add = 1;
    ask(display, window, "_NET_WM_DESKTOP", {long(allDesktops), fromApplication});
    for (std::size_t i = 0; i < std::size(states); i += 2)
        ask(display, window, "_NET_WM_STATE",
            {add, long(atom(display, states[i])), long(atom(display, states[i + 1])),
             fromApplication});
    XFlush(display);
}

} // namespace FloatingPanel
