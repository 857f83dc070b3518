/*
 * Maps a provider to a freshly built client; OpenAI, Groq and the compatible server share the
 * OpenAI class and differ only in how it is set up.
 */
#include "studio/ProviderClients.h"

#include "Deepgram.h"
#include "Gemini.h"
#include "OpenAI.h"

std::shared_ptr<TranscriptionProvider> ProviderClients::make(AIProvider provider,
                                                             const Preferences& options) {
    switch (provider) {
    case AIProvider::openai:
        return std::make_shared<OpenAI>();
    case AIProvider::gemini:
        return std::make_shared<Gemini>();
    case AIProvider::deepgram:
        return std::make_shared<Deepgram>(options.deepgramLanguageOrAuto());
    // Leaves the switch for the final return, so a value that matches no case also gets the Groq
    // client.
    case AIProvider::groq:
        break;
    case AIProvider::custom:
        return std::make_shared<OpenAI>(OpenAI::compatible(options.customURL.value_or(QString())));
    }
    return std::make_shared<OpenAI>(OpenAI::groq());
}
