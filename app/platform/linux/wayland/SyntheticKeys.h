#pragma once

#include <chrono>

// The keys this process types itself (the paste chord) on Wayland. The shortcut hears of key
// events over D-Bus or from the compositor, after the keys were sent and without a time it can
// compare, so it asks whether a paste was under way when, or shortly before, it heard one.
namespace SyntheticKeys {

// How long after the last synthetic key its echo may still arrive.
inline constexpr std::chrono::milliseconds echoWait{500};

// Marks the paste keys sent while it lives.
class Span {
public:
    Span();
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
};

// Whether a paste is being typed now or ended less than echoWait ago.
bool inProgress();

} // namespace SyntheticKeys
