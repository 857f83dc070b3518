#pragma once

#include <QString>

#include <atspi/atspi.h>

namespace Insertion {

// Writes the text into an editable element at its caret, replacing the selection, the way
// typing would. False when the element does not take text this way or refuses it.
bool insertAtCaret(AtspiAccessible* field, const QString& toolkit, const QString& text);

} // namespace Insertion
