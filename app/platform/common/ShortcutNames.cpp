/*
 * Builds the shortcut names shown to the user from the key table and, for a modifier used alone,
 * from the side modifier list.
 */
#include "platform/common/ShortcutNames.h"

#include "platform/common/KeyTable.h"
#include "platform/common/SideModifier.h"

namespace ShortcutNames {

std::optional<QString> keyName(quint32 code) {
    const auto key = KeyTable::byCode(code);
    // Modifier rows exist in the table but carry a null name, so finding the row is not enough.
    if (!key || !key->name)
        return std::nullopt;
    return QString::fromLatin1(key->name);
}

QString modifierPrefix(quint32 modifiers) {
    struct Part {
        quint32 mask;
        const char* text;
    };
    static constexpr Part parts[] = {
        {0x1000, "Ctrl+"}, {0x800, "Alt+"}, {0x200, "Shift+"}, {0x100, "Super+"}};
    QString prefix;
    for (const Part& part : parts) {
        if (modifiers & part.mask)
            prefix += QLatin1String(part.text);
    }
    return prefix;
}

// Code 49 with mask 0xA00 gives "Alt+Shift+Space"; with mask 0 it gives nothing.
std::optional<QString> name(quint32 code, quint32 modifiers) {
    if (modifiers == 0) {
        const auto side = SideModifier::matching(code);
        if (!side)
            return std::nullopt;
        return side->label;
    }
    const auto key = keyName(code);
    if (!key)
        return std::nullopt;
    return modifierPrefix(modifiers) + *key;
}

} // namespace ShortcutNames
