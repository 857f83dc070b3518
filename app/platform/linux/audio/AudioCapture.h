#pragma once

#include "platform/RecordingDevice.h"
#include "platform/linux/audio/CaptureError.h"

#include <QAudio>
#include <QObject>
#include <QString>

#include <memory>

class QAudioDevice;

// The microphone recorder: the chosen or the default input device, encoded while recording into
// one "<UUID>.m4a" file per recording in a private temporary folder. Main thread only; needs a
// running Qt event loop to receive audio.
class AudioCapture : public QObject, public RecordingDevice {
    Q_OBJECT

public:
    using CaptureError = ::CaptureError;

    // The folder is AudioDirectory::defaultPath(); clearOrphans() creates it.
    explicit AudioCapture(QObject* parent = nullptr);
    // Releases a running recording without finishing or deleting its file.
    ~AudioCapture() override;

    QString directory() const { return m_directory; }

    // Whether the system has a default audio input; asked afresh on every read.
    bool authorized() const override;
    // False once the input stopped by itself (device or sound server gone); end() still hands
    // over what was recorded until then.
    bool isRecording() const override;
    // Seconds of audio recorded so far, the length the file will have.
    double currentTime() const override;
    double level() const override;

    bool start(const QString& input) override; // throws CaptureError, FileError
    std::optional<Recording> end() override;
    void cancel() override;
    void clearOrphans() override; // throws FileError

    // Average power in dBFS to 0…1, linear from -54 dB to 0 dB.
    static double levelForPower(double decibels);

private:
    struct Session;

    // A session recording from the device; throws CaptureError or FileError.
    std::unique_ptr<Session> open(const QAudioDevice& device);
    void receive();
    void stateChanged(QAudio::State state);

    QString m_directory;
    std::unique_ptr<Session> m_session;
};
