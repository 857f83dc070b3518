#pragma once

#include "Preferences.h"
#include "Style.h"
#include "Term.h"

#include <QString>

// The fixed English texts that steer the editing and transcription models.
namespace Instructions {

QString editing(Style style, const Preferences& prefs);

// The vocabulary's spellings, comma separated, cut to 1000 characters.
QString spellingHints(const QList<Term>& terms);

QString transcription(const QList<Term>& terms);

} // namespace Instructions
