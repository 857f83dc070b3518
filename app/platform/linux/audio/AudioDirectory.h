#pragma once

#include <QString>

// The private folder that holds one temporary "<UUID>.m4a" file per recording.
namespace AudioDirectory {

// $XDG_RUNTIME_DIR/com.kestrune.Parlino.audio, or <temp>/com.kestrune.Parlino.audio-<uid> when
// the session has no runtime folder.
QString defaultPath();

// "<UUID>.m4a" with an extension in exactly that case.
bool isRecordingName(const QString& name);

// Creates the folder (0700, with missing parents), or narrows an existing one of ours to 0700.
// Throws FileError, also when the path is a link or belongs to someone else: the temp folder is
// shared, and the recordings are the user's voice.
void prepare(const QString& path);

// Throws FileError unless the path is a folder of this user that nobody else can enter.
void verify(const QString& path);

// Deletes every recording file left in the folder; stops at and throws the first failure.
void sweep(const QString& path);

} // namespace AudioDirectory
