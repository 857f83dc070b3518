#pragma once

#include <QtGlobal>

// In a Wayland session (scripts/with-wayland-desktop) the compositor, not an X window manager,
// lists and activates windows: sway through its IPC (swaymsg), KWin through a script it runs.
namespace Compositor {

// Whether the tests run in a Wayland session.
bool wayland();

// Waits for a window of the process and makes it the active one; true once sway reports it
// focused, or KWin has run the script that activates it.
bool activate(qint64 pid, int timeoutMs = 5000);

} // namespace Compositor
