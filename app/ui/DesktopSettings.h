#pragma once

// The desktop's accessibility preferences that the overlay honours, where the desktop has them.
namespace DesktopSettings {
bool reduceMotion();
bool highContrast();
} // namespace DesktopSettings
