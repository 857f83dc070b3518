#pragma once

#include "platform/linux/insertion/WindowSystem.h"

#include <memory>

// Delivery on Wayland, where no client may ask which window is active: sway answers over its
// IPC socket, KWin through a script of ours; elsewhere the accessibility bus's active frame
// names the application. The
// clipboard is the wlr data-control one and the paste keys come from a virtual keyboard or the
// RemoteDesktop portal.
namespace WaylandWindowSystem {

std::shared_ptr<Insertion::WindowSystem> make();

} // namespace WaylandWindowSystem
