#pragma once

#include <cstdint>
#include <optional>

#include <xkbcommon/xkbcommon.h>

// The user's keyboard layout as the compositor hands it to its clients.
namespace SeatKeymap {

// The evdev code of the key that types `symbol` in the seat's first layout; nothing without a
// keyboard on the seat, or when no key types it.
std::optional<uint32_t> evdevCodeOf(xkb_keysym_t symbol);

} // namespace SeatKeymap
