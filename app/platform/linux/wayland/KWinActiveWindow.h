#pragma once

#include "platform/linux/insertion/ActiveWindow.h"

#include <optional>

// KWin tells no Wayland client which window is active. A script loaded into KWin reports every
// activation over D-Bus to an object of ours, served on a thread of its own so that reports
// keep arriving while the main thread is busy delivering a dictation.
namespace KWinActiveWindow {

// Loads the script when the session's compositor is KWin; false when KWin cannot be asked.
// Its first report follows at once. Later calls return the first one's answer.
bool start();

// The window KWin reported active last, with window 0 when none is; nothing before start(),
// before KWin's first report, or without KWin. window is a number standing for KWin's own id of the
// window.
std::optional<Insertion::ActiveWindow> current();

} // namespace KWinActiveWindow
