#pragma once

// The sounds (and, where the hardware has them, haptics) that mark the start and the end of a
// recording. Missing sounds or devices are skipped silently.
class FeedbackDevice {
public:
    enum class Sound { start, finish };

    virtual ~FeedbackDevice() = default;

    virtual void play(Sound sound) = 0;
    virtual void haptic() = 0;
};
