#pragma once

#include "AIProvider.h"
#include "Preferences.h"
#include "TranscriptionProvider.h"

#include <memory>

namespace ProviderClients {
// A new client of a provider's public service, configured from the settings.
std::shared_ptr<TranscriptionProvider> make(AIProvider provider, const Preferences& options);
} // namespace ProviderClients
