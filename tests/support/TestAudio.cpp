/*
 * Runs ffmpeg synchronously to synthesise a sine wave into a file, and loads that file for tests
 * that need its bytes. Failure travels as an empty path from tone() to make(), which turns it into
 * false.
 */
#include "TestAudio.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace TestAudio {

QString tone(const QString& path, double seconds, int frequency) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                  QStringLiteral("48k"), QStringLiteral("-ar"), QStringLiteral("24000"),
                  QStringLiteral("-ac"), QStringLiteral("1"), path});
    // A missing ffmpeg also ends here, since waitForFinished() returns false when the process
    // never started. A missing output file has size 0.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0 || QFileInfo(path).size() == 0)
        return {};
    return path;
}

bool Tone::make() {
    if (!dir.isValid())
        return false;
    // The file lives only as long as `dir`, which removes its directory when the Tone is
    // destroyed.
    path = tone(dir.filePath(QStringLiteral("tone.m4a")));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace TestAudio
