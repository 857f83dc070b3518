/*
 * Finds the key for a symbol by asking the compositor for the seat's keymap. Each lookup creates a
 * temporary wl_keyboard, dispatches events until the keymap has come or the wait is over, and
 * searches the compiled map; nothing is cached between calls.
 */
#include "platform/linux/wayland/SeatKeymap.h"

#include "platform/linux/wayland/WaylandConnection.h"

#include <sys/mman.h>

namespace SeatKeymap {
namespace {

using namespace Wayland;

constexpr std::chrono::milliseconds keymapWait{500};
// XKB keycodes are evdev codes plus 8: the V key of a QWERTY layout is 55 in the keymap and is
// returned as 47.
constexpr uint32_t evdevOffset = 8;

struct Received {
    Owned<xkb_keymap> keymap;
    bool done = false;
};

void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* received = static_cast<Received*>(data);
    const Fd file(fd);
    // Set before anything can fail, so that an unusable keymap ends the wait at once instead of
    // after 500 ms.
    received->done = true;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
        return;
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (text == MAP_FAILED)
        return;
    const Owned<xkb_context> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (context)
        received->keymap.reset(
            xkb_keymap_new_from_string(context.get(), static_cast<const char*>(text),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    ::munmap(text, size);
}

// Keys and focus are not ours to follow: our surfaces never take the keyboard.
void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
// Empty handlers are still needed: libwayland aborts when an event arrives for a null listener
// entry.
void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void repeat(void*, wl_keyboard*, int32_t, int32_t) {}

} // namespace

std::optional<uint32_t> evdevCodeOf(xkb_keysym_t symbol) {
    Connection* connection = Connection::instance();
    // Asking a seat that never had a keyboard for one is a protocol error.
    if (!connection || !(connection->seatCapabilities() & WL_SEAT_CAPABILITY_KEYBOARD))
        return std::nullopt;
    static const wl_keyboard_listener listener = {&keymap, &enter,     &leave,
                                                  &key,    &modifiers, &repeat};
    // Declared before the keyboard, so it outlives the proxy whose listener writes to it.
    Received received;
    const Owned<wl_keyboard> keyboard(wl_seat_get_keyboard(connection->seat()));
    wl_keyboard_add_listener(keyboard.get(), &listener, &received);
    connection->dispatchUntil([&] { return received.done; }, keymapWait);
    if (!received.keymap)
        return std::nullopt;
    xkb_keymap* map = received.keymap.get();
    for (xkb_keycode_t code = xkb_keymap_min_keycode(map); code <= xkb_keymap_max_keycode(map);
         ++code) {
        const xkb_keysym_t* symbols = nullptr;
        // Layout 0, level 0 is the symbol typed without modifiers, so "v" is found but "V"
        // normally is not. Keys giving several symbols are passed over, and the lowest matching
        // keycode wins.
        if (xkb_keymap_key_get_syms_by_level(map, code, 0, 0, &symbols) == 1 &&
            symbols[0] == symbol)
            return code - evdevOffset;
    }
    return std::nullopt;
}

} // namespace SeatKeymap
