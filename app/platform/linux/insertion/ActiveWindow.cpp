/*
 * Reads what X11 properties say about the active window. activeWindow() asks the root window for
 * the id first and stops there when it is 0; otherwise it fills in process, class names,
 * application id, title and bounds, each from its own requests. The class names must be read
 * before applicationId() is called, because they are what it falls back on when the window has no
 * GTK id. A property the window lacks leaves its field empty or 0, so a partly filled result is
 * normal.
 */
#include "platform/linux/insertion/ActiveWindow.h"

#include "platform/linux/insertion/DesktopEntries.h"

#include "platform/linux/x11/XSupport.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace Insertion {
namespace {

QString titleOf(Display* display, unsigned long window) {
    const QByteArray name =
        byteProperty(display, window, "_NET_WM_NAME", atom(display, "UTF8_STRING"));
    // _NET_WM_NAME is UTF-8 by definition, while a WM_NAME of type STRING is Latin-1, hence the
    // two decodings.
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    return QString::fromLatin1(byteProperty(display, window, "WM_NAME", XA_STRING));
}

QRect boundsOf(Display* display, unsigned long window) {
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own origin (0, 0) gives its place on the root window; the x and y
    // in the attributes are relative to the parent, often the window manager's frame.
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ||
        trap.sync() != 0)
        return {};
    return QRect(x, y, attributes.width, attributes.height);
}

} // namespace

unsigned long activeWindowId(Display* display) {
    const auto items =
        longProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return items.empty() ? 0 : items.front();
}

ActiveWindow activeWindow(Display* display) {
    ActiveWindow active;
    active.window = activeWindowId(display);
    if (!active.window)
        return active;
    const auto pid = longProperty(display, active.window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty())
        active.pid = qint64(pid.front());

    XClassHint hint{};
    XErrorTrap trap(display);
    if (XGetClassHint(display, active.window, &hint) && !trap.failed()) {
        // XGetClassHint() allocates both strings for the caller to free.
        const XData<char> name(hint.res_name), type(hint.res_class);
        active.instance = QString::fromLatin1(name.get());
        active.wmClass = QString::fromLatin1(type.get());
    }
    active.applicationId = applicationId(display, active.window, active.instance, active.wmClass);
    active.title = titleOf(display, active.window);
    active.bounds = boundsOf(display, active.window);
    return active;
}

std::optional<QString> applicationId(Display* display, unsigned long window,
                                     const QString& instance, const QString& wmClass) {
    const QByteArray gtkId =
        byteProperty(display, window, "_GTK_APPLICATION_ID", atom(display, "UTF8_STRING"));
    if (!gtkId.isEmpty())
        return QString::fromUtf8(gtkId);
    if (const auto desktopId = desktopIdForWindowClass(instance, wmClass))
        return desktopId;
    if (!wmClass.isEmpty())
        return wmClass;
    return std::nullopt;
}

} // namespace Insertion
