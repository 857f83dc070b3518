// The entry point of the encoder module, which the application loads at its first recording:
// FFmpeg and the hundred libraries it brings cost start-up time and memory that a user who only
// opens the window never needs.
#include "platform/linux/audio/AacEncoder.h"

extern "C" __attribute__((visibility("default"))) AudioEncoder*
parlino_create_aac_encoder(const char* path, int inputRate, int inputChannels) {
    return new AacEncoder(QString::fromUtf8(path), inputRate, inputChannels);
}
