#pragma once

#include "platform/InsertionTarget.h"

#include <memory>

// Delivers a dictation into the window and field that had the keyboard focus when the
// recording started: through the accessibility bus, by a synthetic paste, or by leaving the
// text on the clipboard when neither is safe.
class TextInsertion : public InsertionTarget {
public:
    // The destination factory: captures the active window, its process and application id and,
    // with the accessibility bus on, its focused element. Windows of this process are never a
    // target for insertion.
    static std::unique_ptr<InsertionTarget> capture();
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
