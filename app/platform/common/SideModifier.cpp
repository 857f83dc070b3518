/*
 * Lists the modifier keys that can be a shortcut by themselves and finds one by its stored code
 * with a linear search.
 */
#include "platform/common/SideModifier.h"

#include <algorithm>

const std::array<SideModifier, 8> SideModifier::keys = {{
    {54, 0x10, QStringLiteral("Right Super")},
    {55, 0x8, QStringLiteral("Left Super")},
    {61, 0x40, QStringLiteral("Right Alt")},
    {58, 0x20, QStringLiteral("Left Alt")},
    {62, 0x2000, QStringLiteral("Right Ctrl")},
    {59, 0x1, QStringLiteral("Left Ctrl")},
    {60, 0x4, QStringLiteral("Right Shift")},
    {56, 0x2, QStringLiteral("Left Shift")},
}};

std::optional<SideModifier> SideModifier::matching(quint32 code) {
    const auto found = std::find_if(keys.begin(), keys.end(), [code](const SideModifier& key) {
        // The field is a signed int; the cast makes both sides of the comparison unsigned.
        return static_cast<quint32>(key.code) == code;
    });
    if (found == keys.end())
        return std::nullopt;
    return *found;
}
