#include "ui/SoundFeedback.h"

SoundFeedback::SoundFeedback() {
    m_start.setSource(QUrl(QStringLiteral("qrc:/sounds/start.wav")));
    m_finish.setSource(QUrl(QStringLiteral("qrc:/sounds/stop.wav")));
    for (QSoundEffect* effect : {&m_start, &m_finish})
        effect->setVolume(0.6f);
}

void SoundFeedback::play(Sound sound) {
    // Without an output device the effect simply stays silent.
    (sound == Sound::start ? m_start : m_finish).play();
}
