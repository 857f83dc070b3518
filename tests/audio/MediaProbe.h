/*
 * Runs ffprobe and ffmpeg on a finished audio file so that tests can check it with a decoder
 * independent of the recorder. of() reads the container and stream data from ffprobe's JSON;
 * decode() runs the whole file through ffmpeg and extracts the peak level and the complaints from
 * its log. Both block until the tool ends.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

// What ffprobe and ffmpeg say about an audio file.
struct MediaProbe {
    QString format; // container names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    QString brand;  // major_brand
    QString codec;
    QString profile;
    int sampleRate = 0;
    int channels = 0;
    int bitRate = 0; // the audio stream's, in bit/s: its data over its duration
    // Stays negative when ffprobe reports no duration, so it cannot pass for an empty recording.
    double duration = -1;
    int audioStreams = 0;

    static MediaProbe of(const QString& file) {
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"),
                      {"-v", "error", "-of", "json", "-show_entries",
                       "stream=codec_type,codec_name,profile,sample_rate,channels,bit_rate:"
                       "format=format_name,duration:format_tags=major_brand",
                       file});
        // If ffprobe cannot run or rejects the file there is no usable JSON, and the fields end up
        // empty, 0 or, for the duration, -1. Callers notice this by comparing values.
        ffprobe.waitForFinished();
        const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
        MediaProbe probe;
        const QJsonObject format = root["format"].toObject();
        probe.format = format["format_name"].toString();
        probe.brand = format["tags"].toObject()["major_brand"].toString();
        probe.duration = format["duration"].toString(QStringLiteral("-1")).toDouble();
        for (const QJsonValue& value : root["streams"].toArray()) {
            const QJsonObject stream = value.toObject();
            if (stream["codec_type"].toString() != QLatin1String("audio"))
                continue;
            // With several audio streams the last one's values remain, so check that the count is
            // 1 before relying on them.
            ++probe.audioStreams;
            probe.codec = stream["codec_name"].toString();
            probe.profile = stream["profile"].toString();
            // ffprobe writes the sample rate and bit rate as JSON strings but the channels as a
            // number. toInt() on a JSON string would give 0, hence the step through toString().
            probe.sampleRate = stream["sample_rate"].toString().toInt();
            probe.channels = stream["channels"].toInt();
            probe.bitRate = stream["bit_rate"].toString().toInt();
        }
        return probe;
    }

    // Decodes the whole file. Returns ffmpeg's warnings and errors (empty when clean) and sets the
    // loudest sample in dBFS.
    static QString decode(const QString& file, double* maxVolume) {
        QProcess ffmpeg;
        // "level+" puts a tag such as [warning] on the log lines, which the search for complaints
        // relies on. Info level is needed because volumedetect reports its result there. The null
        // muxer throws the decoded audio away.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "level+info", "-i", file,
                      "-af", "volumedetect", "-f", "null", "-"});
        ffmpeg.waitForFinished();
        const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
        // "max_volume: -12.3 dB" gives -12.3. A log without such a line gives -1000, the same as
        // silence.
        static const QRegularExpression max(QStringLiteral("max_volume: (-?[0-9.]+|-inf) dB"));
        const auto match = max.match(log);
        // "-inf" is digital silence, which toDouble() would read as 0 dB.
        *maxVolume = match.hasMatch() && match.captured(1) != QLatin1String("-inf")
                         ? match.captured(1).toDouble()
                         : -1000;
        static const QRegularExpression complaint(
            QStringLiteral("^.*\\[(warning|error|fatal|panic)\\].*$"),
            QRegularExpression::MultilineOption);
        QStringList complaints;
        for (const auto& line : complaint.globalMatch(log))
            complaints << line.captured(0);
        // A failed run counts as a complaint even if the log holds no tagged line, so an empty
        // result also means that ffmpeg exited with 0.
        if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
            complaints << QStringLiteral("ffmpeg exit code %1").arg(ffmpeg.exitCode());
        return complaints.join('\n');
    }
};
