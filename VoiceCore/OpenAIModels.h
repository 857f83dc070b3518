#pragma once

#include <QStringList>

// The OpenAI model lists live apart from the client so the provider catalogue and the
// client share one definition.
namespace OpenAIModels {
inline QStringList speech() {
    return {"gpt-transcribe", "gpt-4o-transcribe", "gpt-4o-mini-transcribe"};
}
inline QStringList text() {
    return {"gpt-4.1-mini", "gpt-4.1"};
}
} // namespace OpenAIModels
