#pragma once

#include "platform/linux/audio/AudioEncoder.h"

#include <QString>

#include <memory>

// Encodes interleaved 16-bit PCM, as it arrives, with FFmpeg's native AAC encoder into an
// MPEG-4 audio file (.m4a): AAC-LC, 24 kHz, mono, 48 kbit/s. Throws CaptureError.
class AacEncoder final : public AudioEncoder {
public:
    static constexpr int sampleRate = 24000;
    static constexpr int bitRate = 48000;

    // Creates the file and writes its header.
    AacEncoder(const QString& path, int inputRate, int inputChannels);
    // Closes the file; one that was not finished stays unplayable.
    ~AacEncoder() override;
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    void write(std::span<const std::int16_t> samples) override;
    void finish() override;

private:
    struct Codec;
    std::unique_ptr<Codec> d;
};
