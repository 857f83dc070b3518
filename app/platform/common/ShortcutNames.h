#pragma once

#include <QString>

#include <optional>

// Display names of shortcuts with Linux key names: "Alt+Space", "Ctrl+Shift+Space", "Ctrl+F5",
// "Right Super". Codes and masks are the stored values (Control 0x1000, Option = Alt 0x800,
// Shift 0x200, Command = Super 0x100).
namespace ShortcutNames {

// The key's name ("Space", "Enter", "Left", "F5", "K"); nothing for a key without one.
std::optional<QString> keyName(quint32 code);

// The held modifiers as a prefix, always in the order Ctrl, Alt, Shift, Super: "Ctrl+Alt+".
QString modifierPrefix(quint32 modifiers);

// The whole name; with a mask of 0 the name of the side modifier `code`. Nothing when the key
// has no name or a modifier-only code is not a side modifier.
std::optional<QString> name(quint32 code, quint32 modifiers);

} // namespace ShortcutNames
