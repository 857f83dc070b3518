#pragma once

#include "RawValue.h"

// The editing style applied to a transcript.
enum class Style { raw, standard, professional, casual, email, coding, custom };

template <> struct RawValues<Style> {
    static constexpr std::array names{"raw",   "standard", "professional", "casual",
                                      "email", "coding",   "custom"};
};

// How the global shortcut drives recording.
enum class ShortcutMode { hold, handsFree, toggle };

template <> struct RawValues<ShortcutMode> {
    static constexpr std::array names{"hold", "handsFree", "toggle"};
};
