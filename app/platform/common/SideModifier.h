#pragma once

#include <QString>

#include <array>
#include <optional>

// One left- or right-hand modifier key that can serve alone as the dictation shortcut.
struct SideModifier {
    int code;    // stored virtual key code of the key
    quint32 bit; // the key's device-dependent bit in the stored modifier flags
    QString label;

    bool operator==(const SideModifier&) const = default;

    // The eight side modifiers, right before left: Super, Alt, Ctrl, Shift.
    static const std::array<SideModifier, 8> keys;

    // The entry whose code equals `code`; nothing for every other key, Caps Lock included.
    static std::optional<SideModifier> matching(quint32 code);
};
