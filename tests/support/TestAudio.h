#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Real recordings for tests: a sine tone encoded like the recorder's files (AAC-LC in MPEG-4,
// 24 kHz mono 48 kbit/s) with the ffmpeg command-line tool. Empty on failure.
namespace TestAudio {
QString tone(const QString& path, double seconds = 0.5, int frequency = 440);

// One tone in a temporary directory, with its bytes for comparing uploads.
struct Tone {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    // False when the directory or ffmpeg failed.
    bool make();
};
} // namespace TestAudio
