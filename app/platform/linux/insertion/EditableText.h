#pragma once

#include <QString>

#include <atspi/atspi.h>

namespace Insertion {

enum class Insert {
    inserted,    // the text is in the field
    refused,     // the field took the call but not the text; it is as it was
    unsupported, // the field offers no way to write text into it
};

// Writes the text into an editable element at its caret, replacing the selection, the way
// typing would. The text goes in before the selection is removed, so that a field that
// refuses it keeps the user's selected text.
Insert insertAtCaret(AtspiAccessible* field, const QString& toolkit, const QString& text);

} // namespace Insertion
