#pragma once

#include "platform/linux/insertion/PasteKeys.h"

// Paste keys through the xdg-desktop-portal RemoteDesktop interface (KDE Plasma, GNOME), for
// compositors without a virtual keyboard. KDE starts the session without a dialog and shows a
// notification; the session is kept for the next pastes.
namespace RemoteDesktopKeys {

// Whether the session's portal offers RemoteDesktop.
bool offered();

// Presses and releases the chord; it goes to the surface with the keyboard focus.
bool send(Insertion::PasteChord chord);

} // namespace RemoteDesktopKeys
