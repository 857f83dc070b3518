#pragma once

#include <QString>

#include <optional>

namespace Insertion {

// The id of the installed desktop entry (without ".desktop") for a window's WM_CLASS: the
// entry whose StartupWMClass names the class or instance, else the entry whose id equals one of
// them, ignoring case. Searches the XDG application folders in their order of precedence.
std::optional<QString> desktopIdForWindowClass(const QString& instance, const QString& wmClass);

} // namespace Insertion
