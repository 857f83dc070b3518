#pragma once

#include <QtGlobal>

#include <optional>
#include <span>

// The keys a shortcut can use. Settings store macOS virtual key codes so that they stay portable;
// on Linux a key is found by its physical position: its XKB keycode (evdev code + 8), which X11
// and Wayland compositors share. Names follow the US layout of that position.
struct KeyInfo {
    quint32 code;     // stored virtual key code
    quint32 keycode;  // XKB keycode at the same position
    const char* name; // display name; null for modifiers and lock keys
};

namespace KeyTable {

std::span<const KeyInfo> all();
std::optional<KeyInfo> byCode(quint32 code);
std::optional<KeyInfo> byKeycode(quint32 keycode);

} // namespace KeyTable
