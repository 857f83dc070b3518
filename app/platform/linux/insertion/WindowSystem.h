#pragma once

#include "platform/linux/insertion/ActiveWindow.h"
#include "platform/linux/insertion/PasteKeys.h"

#include <QString>

#include <memory>

namespace Insertion {

// What delivering a dictation needs from the display server: which window is active, the
// clipboard other applications paste from, and the paste keys. X11 and Wayland each have one.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The active top-level window; window 0 when none is known.
    virtual ActiveWindow activeWindow() = 0;
    // Whether a window read by activeWindow() earlier is still the active one.
    virtual bool stillActive(const ActiveWindow& window) = 0;
    // The text on the clipboard (and on PRIMARY when asked and the system has it), for other
    // applications to paste; false when the clipboard did not take it.
    virtual bool putOnClipboard(const QString& text, bool primaryToo) = 0;
    // Whether the chord can be typed at all.
    virtual bool canSend(PasteChord chord) = 0;
    // Whether the user's own modifiers are up, waiting a moment for them.
    virtual bool waitForModifiersReleased() = 0;
    // Types the chord into the focused window.
    virtual bool send(PasteChord chord) = 0;
};

// The X server of DISPLAY, through a connection of its own.
std::shared_ptr<WindowSystem> x11WindowSystem();

} // namespace Insertion
