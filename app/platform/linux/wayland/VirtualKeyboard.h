#pragma once

#include "platform/linux/insertion/PasteKeys.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <memory>
#include <optional>

namespace Wayland {

// Paste keys through the virtual-keyboard protocol of wlroots compositors. The keyboard carries
// a "us" layout of its own, so the chord's keys are the same whatever the user's layout is.
class VirtualKeyboard {
public:
    // A keyboard on the shared connection's seat; nullptr when the compositor offers none.
    static VirtualKeyboard* instance();

    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Presses and releases the chord; it goes to the surface with the keyboard focus.
    bool send(Insertion::PasteChord chord);

private:
    struct Layout;
    VirtualKeyboard(Connection& connection, std::unique_ptr<Layout> layout);

    Connection& m_connection;
    std::unique_ptr<Layout> m_layout;
    Owned<zwp_virtual_keyboard_v1> m_keyboard;
};

} // namespace Wayland
