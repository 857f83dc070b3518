#pragma once

#include <QString>

#include <chrono>
#include <thread>
#include <vector>

struct _XDisplay;

// What the tests do to the headless desktop around the target applications.
namespace Desktop {

_XDisplay* display();

unsigned long activeWindow();
// The managed top-level window of the process, once the window manager lists it.
unsigned long windowOfProcess(qint64 pid, int timeoutMs = 5000);
// Asks the window manager to activate the window, as a pager would, and waits for it.
bool activate(unsigned long window);

void setUtf8Property(unsigned long window, const char* name, const QByteArray& value);
void setWindowClass(unsigned long window, const QByteArray& instance, const QByteArray& wmClass);

// Switches the accessibility bus on or off, as the desktop's settings would.
bool setAccessibilityEnabled(bool enabled);

// Core keyboard mapping of one keycode: lower and upper case of group 1, then group 2.
using KeySyms = std::vector<unsigned long>;
KeySyms keySyms(unsigned keycode);
void setKeySyms(unsigned keycode, const KeySyms& symbols);
void lockGroup(unsigned group);

// Takes the keyboard as a held global shortcut does, or lets it go.
void grabKeyboard(bool grab);

// Presses or releases a key as if typed, through XTest.
void fakeKey(const char* keysym, bool down);
// Releases the key from another thread after the delay, while this one may be blocked.
std::thread releaseLater(const char* keysym, std::chrono::milliseconds delay);

} // namespace Desktop
