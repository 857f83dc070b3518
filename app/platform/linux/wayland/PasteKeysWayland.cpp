/*
 * Chooses the route anew on each call: the virtual keyboard if there is one, else the portal. A
 * failed send on the virtual keyboard is not retried through the portal.
 */
#include "platform/linux/wayland/PasteKeysWayland.h"

#include "platform/linux/wayland/RemoteDesktopKeys.h"
#include "platform/linux/wayland/VirtualKeyboard.h"

namespace PasteKeysWayland {

bool available() {
    return Wayland::VirtualKeyboard::instance() || RemoteDesktopKeys::offered();
}

bool send(Insertion::PasteChord chord) {
    if (Wayland::VirtualKeyboard* keyboard = Wayland::VirtualKeyboard::instance())
        return keyboard->send(chord);
    return RemoteDesktopKeys::offered() && RemoteDesktopKeys::send(chord);
}

} // namespace PasteKeysWayland
