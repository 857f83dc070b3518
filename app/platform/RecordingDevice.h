#pragma once

#include <QString>

#include <optional>

// The microphone recorder as the controller drives it; main thread only.
class RecordingDevice {
public:
    struct Recording {
        QString file; // the caller deletes it when done
        double duration = 0;
    };

    virtual ~RecordingDevice() = default;

    virtual bool authorized() const = 0;
    virtual bool isRecording() const = 0;
    virtual double currentTime() const = 0; // seconds; 0 when idle
    virtual double level() const = 0;       // 0…1; 0 when idle

    // Starts a new recording into a new temporary file from the input device with that id, or
    // from the system default when the id is empty or the device is gone (not listed, or it
    // fails to open). Returns whether the device asked for is the one recording (true for an
    // empty id); throws when nothing can record.
    virtual bool start(const QString& input) = 0;
    // Stops the running recording and hands over its file; nothing when none runs.
    virtual std::optional<Recording> end() = 0;
    // Stops the running recording and deletes its file; nothing when none runs.
    virtual void cancel() = 0;
    // Prepares the audio directory and deletes files left by earlier runs; throws on failure.
    virtual void clearOrphans() = 0;
};
