#pragma once

#include "RawValue.h"

// The pages of the main window, in sidebar order.
enum class Page {
    dashboard,
    dictation,
    history,
    vocabulary,
    models,
    shortcuts,
    appearance,
    privacy,
    settings
};

template <> struct RawValues<Page> {
    static constexpr std::array names{"dashboard", "dictation",  "history", "vocabulary", "models",
                                      "shortcuts", "appearance", "privacy", "settings"};
};
