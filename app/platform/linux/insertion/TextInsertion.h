#pragma once

#include "platform/InsertionTarget.h"

#include <memory>

namespace Insertion {
class WindowSystem;
}

// Delivers a dictation into the window and field that had the keyboard focus when the
// recording started: through the accessibility bus, by a synthetic paste, or by leaving the
// text on the clipboard when neither is safe.
class TextInsertion : public InsertionTarget {
public:
    // The destination factory on X11: captures the active window, its process and application id
    // and, with the accessibility bus on, its focused element. Windows of this process are never a
    // target for insertion.
    static std::unique_ptr<InsertionTarget> capture();
    // The same on another display server (Wayland), through what it offers.
    static std::unique_ptr<InsertionTarget>
    capture(std::shared_ptr<Insertion::WindowSystem> system);
    // Starts remembering which element has the keyboard focus, so that a field is still found
    // while the held shortcut's keyboard grab hides it; call once at start-up.
    static bool followFocus();

    ~TextInsertion() override;

    bool isGmail() const override;
    std::optional<QString> bundleIdentifier() const override;
    Outcome deliver(const QString& text) override;

private:
    struct Captured;
    explicit TextInsertion(std::unique_ptr<Captured> captured);

    Outcome paste(const QString& text, bool viaAccessibility);

    std::unique_ptr<Captured> m_captured;
};
