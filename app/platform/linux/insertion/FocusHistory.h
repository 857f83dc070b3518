#pragma once

#include "platform/linux/insertion/Accessibility.h"

// Remembers which element last gained the keyboard focus, and in which window.
//
// Holding the dictation shortcut keeps a keyboard grab in place, and GTK treats a grab as the
// focus moving to the grabbing window: for as long as the keys are down, a GTK application
// (and anything built on it) reports no focused element at all. The element that gained the
// focus last, while the same window was active, is the one the user is dictating into.
namespace Insertion {

// Starts listening to focus changes on the accessibility bus, once; false when the bus cannot
// be reached. Events arrive through the GLib main context, which Qt's event loop runs.
bool followFocus();

// The element that last gained the focus, provided the given window was the active one when it
// did, it belongs to the given process and it is still on screen.
Accessible lastFocused(unsigned long window, qint64 pid);

} // namespace Insertion
