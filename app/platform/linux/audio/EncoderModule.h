#pragma once

#include "platform/linux/audio/AudioEncoder.h"

#include <QString>

#include <memory>

// The AAC encoder lives in a module of its own, loaded on a worker thread when first asked for.
namespace EncoderModule {

// Starts loading the module unless it is loaded or loading; returns at once.
void prepare();
// Whether create() would return without waiting for the module.
bool ready();
// Waits for the module, then creates the file and writes its header. Throws CaptureError.
std::unique_ptr<AudioEncoder> createAac(const QString& path, int inputRate, int inputChannels);

} // namespace EncoderModule
