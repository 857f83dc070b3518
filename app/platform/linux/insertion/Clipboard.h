#pragma once

#include <QString>

namespace Insertion {

// Puts the text on the CLIPBOARD selection, and on PRIMARY too when asked; this process stays
// the owner, so the text lasts as long as it runs. False when the clipboard did not take it.
bool putOnClipboard(const QString& text, bool primaryToo);

} // namespace Insertion
