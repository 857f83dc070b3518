#pragma once

struct _XDisplay;

// Window-manager hints for a small floating panel that shows over everything the user works in
// and never takes the keyboard focus (the recording overlay).
namespace FloatingPanel {

// Sets the hints on the top-level window before it is mapped, where window managers read them
// when they take the window on.
void prepare(_XDisplay* display, unsigned long window);

// Asks the window manager again once the window is mapped. A window manager erases the hints of
// a window it has seen unmapped, and may do so only after they were set for the next mapping:
// hiding and at once showing again would lose them.
void request(_XDisplay* display, unsigned long window);

} // namespace FloatingPanel
