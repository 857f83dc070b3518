#include "platform/linux/wayland/WaylandWindowSystem.h"

#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/Clipboard.h"
#include "platform/linux/insertion/DesktopEntries.h"
#include "platform/linux/wayland/DataControlClipboard.h"
#include "platform/linux/wayland/KWinActiveWindow.h"
#include "platform/linux/wayland/PasteKeysWayland.h"
#include "platform/linux/wayland/SwayTree.h"

namespace WaylandWindowSystem {
namespace {

using namespace Insertion;

// Stands for a window found through the accessibility bus, which has no window ids.
constexpr unsigned long accessibleWindow = 1;

// The first application on the bus whose top-level element is active, as a window.
ActiveWindow activeFrame() {
    if (!accessibilityEnabled() || !connectAccessibility())
        return {};
    for (Accessible& application : applications()) {
        for (Accessible& frame : childrenOf(application.get())) {
            if (!hasState(frame.get(), ATSPI_STATE_ACTIVE))
                continue;
            ActiveWindow window;
            window.window = accessibleWindow;
            window.pid = processOf(application.get());
            window.title = nameOf(frame.get());
            // Toolkits register under the program's name, which the desktop entry usually bears.
            const QString name = nameOf(application.get());
            window.instance = name;
            window.applicationId = desktopIdForWindowClass(name, name);
            if (!window.applicationId && !name.isEmpty())
                window.applicationId = name;
            return window;
        }
    }
    return {};
}

class WaylandSession : public WindowSystem {
public:
    ActiveWindow activeWindow() override {
        if (SwayTree::running())
            return SwayTree::focusedWindow().value_or(ActiveWindow{});
        if (auto window = KWinActiveWindow::current())
            return *window;
        return activeFrame();
    }

    bool stillActive(const ActiveWindow& window) override {
        const ActiveWindow now = activeWindow();
        // The compositors name each window, so a changed title is still the same window.
        if (SwayTree::running() || KWinActiveWindow::current())
            return now.window == window.window;
        return now.window && now.pid == window.pid && now.title == window.title;
    }

    bool putOnClipboard(const QString& text, bool primaryToo) override {
        if (auto* clipboard = ::Wayland::DataControlClipboard::instance())
            return clipboard->setText(text);
        // GNOME offers no data control: Qt's clipboard reaches others only while a window of
        // this process has the focus.
        return Insertion::putOnClipboard(text, primaryToo);
    }

    bool canSend(PasteChord) override { return PasteKeysWayland::available(); }

    // No client may read the keyboard's state on Wayland. wlroots sends the virtual keyboard's
    // own modifiers with its keys; KDE merges them with keys the user still holds.
    bool waitForModifiersReleased() override { return true; }

    bool send(PasteChord chord) override { return PasteKeysWayland::send(chord); }
};

} // namespace

std::shared_ptr<WindowSystem> make() {
    if (!SwayTree::running())
        KWinActiveWindow::start();
    return std::make_shared<WaylandSession>();
}

} // namespace WaylandWindowSystem
