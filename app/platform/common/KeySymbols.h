#pragma once

#include <QString>

#include <optional>

// A shortcut written the way Wayland desktops name keys: XKB keysym names of the US layout at
// the key's position ("space", "d", "F9", "Super_R"). Codes and masks are the stored values.
namespace KeySymbols {

// The keysym the key types without modifiers; nothing for a key outside the key table.
std::optional<QString> keysym(quint32 code);

// As the xdg-desktop-portal GlobalShortcuts interface takes a preferred trigger:
// "CTRL+ALT+d", "LOGO+h", "F9"; a side modifier alone is its keysym ("Control_R").
std::optional<QString> portalTrigger(quint32 code, quint32 modifiers);

// As sway's bindsym takes a key combination: "Ctrl+Mod1+d", "Mod4+h", "F9", "Super_R".
std::optional<QString> swayKeys(quint32 code, quint32 modifiers);

} // namespace KeySymbols
