#pragma once

#include "platform/FeedbackDevice.h"

#include <QSoundEffect>

// The start and finish chimes. Linux desktops have no haptic device, so haptics do nothing.
class SoundFeedback : public FeedbackDevice {
public:
    SoundFeedback();

    void play(Sound sound) override;
    void haptic() override {}

private:
    QSoundEffect m_start;
    QSoundEffect m_finish;
};
