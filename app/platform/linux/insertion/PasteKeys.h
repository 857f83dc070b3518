#pragma once

#include <chrono>

struct _XDisplay;

// Synthetic paste keystrokes through the XTest extension.
namespace Insertion {

enum class PasteChord {
    ctrlV,       // most applications
    ctrlShiftV,  // terminals, where Ctrl+V is a control character
    shiftInsert, // xterm, which pastes the PRIMARY selection
};

// How long the user's own modifiers (the shortcut's Alt, say) may take to be released, and how
// often to look.
inline constexpr std::chrono::milliseconds modifierReleaseWait{500};
inline constexpr std::chrono::milliseconds modifierPollInterval{10};

// The keycode that types "v" in the keyboard's current group; failing that, the key that types
// a Latin "v" in any group; 0 when there is none.
unsigned pasteKeycode(_XDisplay* display);

// Whether every modifier key is up, waiting up to modifierReleaseWait for it.
bool waitForModifiersReleased(_XDisplay* display);

// Whether the server can take synthetic keys and the keyboard has the chord's keys.
bool canSend(_XDisplay* display, PasteChord chord);

// Presses and releases the chord; it goes to the window with the input focus. The keys are
// recorded as this process's own, so that the dictation shortcut ignores them.
bool send(_XDisplay* display, PasteChord chord);

} // namespace Insertion
