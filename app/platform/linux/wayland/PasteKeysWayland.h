#pragma once

#include "platform/linux/insertion/PasteKeys.h"

// The paste chord on Wayland, by what the compositor offers: a virtual keyboard (wlroots),
// else the RemoteDesktop portal (KDE Plasma, GNOME).
namespace PasteKeysWayland {

bool available();
// Presses and releases the chord; it goes to the surface with the keyboard focus.
bool send(Insertion::PasteChord chord);

} // namespace PasteKeysWayland
