#pragma once

#include <cstdint>
#include <span>

// An encoder that writes a recording's file while it is being recorded. Throws CaptureError.
class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;

    // Whole frames only: samples.size() is a multiple of the input channel count.
    virtual void write(std::span<const std::int16_t> samples) = 0;
    // Encodes what is left, writes the index and closes the file. Call at most once.
    virtual void finish() = 0;
};
