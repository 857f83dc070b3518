#pragma once

#include "Instructions.h"
#include "OpenAIModels.h"

// The OpenAI-compatible client (OpenAI and Groq).
class OpenAI {
public:
    static QStringList speechModels() { return OpenAIModels::speech(); }
    static QStringList textModels() { return OpenAIModels::text(); }

    // The instruction sent with every edit; only `custom` is read from the preferences.
    static QString editInstruction(Style style, const Preferences& prefs) {
        return Instructions::editing(style, prefs);
    }
};
