/*
 * Adapts the X11 functions for the active window, the clipboard and the paste keys to the
 * WindowSystem interface. Each call except the clipboard one first asks for the shared connection,
 * and gives a default ActiveWindow or false when the display cannot be opened.
 */
#include "platform/linux/insertion/Clipboard.h"
#include "platform/linux/insertion/WindowSystem.h"

#include "platform/linux/x11/XSupport.h"

namespace Insertion {
namespace {

class X11WindowSystem : public WindowSystem {
public:
    ActiveWindow activeWindow() override {
        Display* display = connection();
        return display ? Insertion::activeWindow(display) : ActiveWindow{};
    }
    bool stillActive(const ActiveWindow& window) override {
        Display* display = connection();
        // Compares window ids only, so a title that changed meanwhile still counts as the same
        // window.
        return display && activeWindowId(display) == window.window;
    }
    bool putOnClipboard(const QString& text, bool primaryToo) override {
        return Insertion::putOnClipboard(text, primaryToo);
    }
    bool canSend(PasteChord chord) override {
        Display* display = connection();
        return display && Insertion::canSend(display, chord);
    }
    bool waitForModifiersReleased() override {
        Display* display = connection();
        return display && Insertion::waitForModifiersReleased(display);
    }
    bool send(PasteChord chord) override {
        Display* display = connection();
        return display && Insertion::send(display, chord);
    }

private:
    // Opened on first use and kept for the one dictation the target serves.
    Display* connection() {
        // A failed open leaves the pointer null, so the next call tries again.
        if (!m_display)
            m_display = openDisplay();
        return m_display.get();
    }

    DisplayPtr m_display;
};

} // namespace

std::shared_ptr<WindowSystem> x11WindowSystem() {
    return std::make_shared<X11WindowSystem>();
}

} // namespace Insertion
