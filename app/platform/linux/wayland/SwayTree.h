#pragma once

#include "platform/linux/insertion/ActiveWindow.h"

#include <QJsonObject>

#include <optional>

// The focused window as sway's IPC reports it (`swaymsg -t get_tree`).
namespace SwayTree {

// Whether this session's compositor is sway (it exports SWAYSOCK).
bool running();

// The focused window of the tree; nothing when a workspace or output has the focus, or sway
// cannot be asked. window is sway's container id; the application id is the Wayland app_id,
// else the X11 class of an XWayland window.
std::optional<Insertion::ActiveWindow> focusedWindow(const QJsonObject& tree);
std::optional<Insertion::ActiveWindow> focusedWindow();

} // namespace SwayTree
