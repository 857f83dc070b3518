// Microphone capture figures: the time from start() to the first captured sample, the CPU cost of
// encoding one minute of audio, and of a live recording. Needs a sound server with an input:
//   scripts/with-pulse build/bench/bench_audio
#include "platform/linux/audio/AacEncoder.h"
#include "platform/linux/audio/AudioCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// CPU time of the whole process, so work done on other threads is counted too, while time spent
// sleeping is not. Only differences between two readings are used.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Keeps events flowing while time passes; a plain sleep would leave this thread's timers and
// queued signals unserved.
void runEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Voice-like test signal: a gliding harmonic tone, syllable-shaped, over faint noise.
std::vector<std::int16_t> speechLike(int seconds) {
    const int rate = AacEncoder::sampleRate;
    std::vector<std::int16_t> samples(std::size_t(seconds) * rate);
    std::uint32_t noise = 12345;
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        // The pitch swings between 100 and 180 Hz, 0.7 times a second. Adding up the phase step by
        // step keeps the wave continuous while its frequency changes.
        phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        double value = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            value += std::sin(harmonic * phase) / harmonic;
        // Negative half-waves become silence, which leaves three bursts of sound a second.
        value *= 0.25 * std::max(0.0, std::sin(2 * M_PI * 3 * t));
        // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on each
        // run, so encoding figures can be compared.
        noise = noise * 1664525 + 1013904223;
        // The upper 24 bits become a value from 0 to just under 1, so the noise stays within 0.005
        // either side of zero.
        value += 0.01 * (double(noise >> 8) / double(1 << 24) - 0.5);
        // The eight harmonics sum to at most about 2.72, a quarter of which is 0.68, so the clamp
        // matters only if the levels above are raised; without it a louder signal would overflow
        // 16 bits.
        samples[i] = std::int16_t(std::clamp(value, -1.0, 1.0) * 32767);
    }
    return samples;
}

void firstSample(AudioCapture& capture) {
    std::vector<double> times;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        capture.start(QString());
        // The capture's own clock leaves zero once audio has arrived; events are processed
        // meanwhile so that the capture can make progress.
        while (capture.currentTime() == 0 && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        capture.cancel();
        // Lets events left over from the cancelled run be handled before the next timer starts.
        runEvents(100);
    }
    std::sort(times.begin(), times.end());
    // With ten runs this is index 5, the upper of the two middle values, not their average.
    std::printf("start() to first sample: median %.1f ms, min %.1f ms, max %.1f ms (aim: 60 ms)\n",
                times[times.size() / 2], times.front(), times.back());
}

void encodeOneMinute(const QString& folder) {
    // Generated before the first CPU reading, so the cost of making the signal stays out of the
    // figure.
    const std::vector<std::int16_t> samples = speechLike(60);
    const std::size_t chunk = AacEncoder::sampleRate / 20; // 50 ms, as the device delivers
    const QString file = folder + QStringLiteral("/minute.m4a");

    const double cpuBefore = cpuSeconds();
    AacEncoder encoder(file, AacEncoder::sampleRate, 1);
    // The last piece is cut short when the samples do not divide evenly into chunks.
    for (std::size_t at = 0; at < samples.size(); at += chunk)
        encoder.write(std::span(samples).subspan(at, std::min(chunk, samples.size() - at)));
    QElapsedTimer closing;
    closing.start();
    encoder.finish();
    const double closeMs = double(closing.nsecsElapsed()) / 1e6;
    // Read after finish(), so the CPU spent closing the file is included. For example, 0.9 s of
    // CPU prints as 900 ms and 0.9 / 60 * 100 = 1.5 %.
    const double cpu = cpuSeconds() - cpuBefore;

    std::printf("encoding 60 s of audio: %.0f ms of CPU = %.2f %% of one core (aim: under 3 %%); "
                "closing the file %.1f ms; %lld bytes\n",
                cpu * 1000, cpu / 60 * 100, closeMs, QFileInfo(file).size());
}

void liveRecording(AudioCapture& capture) {
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    capture.start(QString());
    runEvents(5000);
    const auto recording = capture.end();
    const double cpu = cpuSeconds() - cpuBefore;
    // The wall time also covers starting and ending the capture, so it can exceed the five seconds
    // of recording; the CPU share is taken over this same span.
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("live recording: %.2f s of audio in %.2f s, %.2f %% of one core (capture and "
                "encoding)\n",
                recording ? recording->duration : 0.0, seconds, cpu / seconds * 100);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // Set before the capture is created, so temporary files placed by TMPDIR go into a folder that
    // is removed when the program ends.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    AudioCapture capture;
    try {
        capture.clearOrphans();
        // Encoding needs no sound input, so its figure is printed even where the check below ends
        // the program.
        encodeOneMinute(temp.path());
        if (!capture.authorized()) {
            std::fprintf(stderr, "No audio input: run under scripts/with-pulse for the rest.\n");
            return 1;
        }
        firstSample(capture);
        liveRecording(capture);
    } catch (const DetailedError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
