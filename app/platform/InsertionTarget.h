#pragma once

#include <QString>

#include <optional>

// How a dictation's text reached the target.
enum class Outcome { inserted, pasted, copied, failed };

// Where the text of one dictation goes: captured when the recording starts.
class InsertionTarget {
public:
    virtual ~InsertionTarget() = default;

    // The target is a supported web browser showing Gmail.
    virtual bool isGmail() const = 0;
    // The application's identifier (e.g. "org.gnome.TextEditor"), when known.
    virtual std::optional<QString> bundleIdentifier() const = 0;
    // Puts the text into the target; called at most once, on the main thread.
    virtual Outcome deliver(const QString& text) = 0;
};
