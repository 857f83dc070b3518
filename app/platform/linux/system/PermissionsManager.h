#pragma once

#include <QString>

// The permissions dictation needs, as a Linux desktop has them, and the desktop's own settings
// pages. Nothing is cached: every check asks the system again.
namespace PermissionsManager {

// Opens the desktop's settings page for the pane ("Microphone", "Accessibility", "LoginItems")
// where the desktop (GNOME, KDE) has one; does nothing otherwise.
void settings(const QString& pane);

// A plain desktop has no microphone permission: recording works when a default input device
// exists.
bool microphoneAuthorized();
// Whether recording can start; without an input device the desktop's sound settings open.
bool requestMicrophone();

// The accessibility bus is on (org.a11y.Status.IsEnabled), so applications expose their text
// fields for direct insertion.
bool accessibilityEnabled();
// Switches the accessibility bus on, and keeps it on at the next login where the desktop stores
// that choice; opens the accessibility settings when it is still off. Returns whether it is on.
bool requestAccessibility();

} // namespace PermissionsManager
