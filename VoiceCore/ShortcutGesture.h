#pragma once

#include "Style.h"

#include <variant>

// Turns presses and releases of the dictation shortcut into recording commands. A pure value:
// the owner supplies the time of each event and runs the double-tap timer.
class ShortcutGesture {
public:
    struct Holding {
        double since; // time of the press that started recording
        bool operator==(const Holding&) const = default;
    };
    struct Waiting {
        double since; // time of the release of a short tap
        bool operator==(const Waiting&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Locked {
        bool operator==(const Locked&) const = default;
    };
    struct Stopping {
        bool operator==(const Stopping&) const = default;
    };
    using State = std::variant<Holding, Waiting, Idle, Locked, Stopping>;

    enum class Action { start, finish, discard, arm, lock, none };

    // The longest press that counts as a tap, in seconds.
    static constexpr double tapLimit = 0.2;

    State state = Idle{};

    Action event(bool down, double time, ShortcutMode mode, double interval);
    // Closes the double-tap window: a recording still waiting for its second press is discarded.
    Action expire();
    void reset() { state = Idle{}; }
};
