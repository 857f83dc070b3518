#include "platform/linux/audio/AudioCapture.h"

#include "platform/linux/audio/AacEncoder.h"
#include "platform/linux/audio/AudioDirectory.h"
#include "platform/linux/audio/EncoderModule.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QUuid>

#include <cmath>
#include <span>
#include <utility>

namespace {

// Time constant of the power average behind the level: short enough to follow syllables, long
// enough that the meter does not jump with the size of the device's buffers.
constexpr double levelSmoothingSeconds = 0.06;

// The sound server hands over audio in blocks of this length. Qt's default of 50 ms makes the
// first sample arrive about 50 ms after start() and leaves up to a block unread when the
// recording ends; 20 ms costs a few more wake-ups a second.
constexpr int blockMicroseconds = 20000;

QAudioFormat captureFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(AacEncoder::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format))
        return format;
    // The encoder resamples whatever rate and channel count the device insists on.
    format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format))
        return format;
    throw CaptureError(QStringLiteral("The audio input \"%1\" does not deliver 16-bit samples")
                           .arg(device.description()));
}

} // namespace

struct AudioCapture::Session {
    QString file;
    int rate = 0;
    int channels = 1;
    std::unique_ptr<AudioEncoder> encoder; // absent while the encoder module is still loading
    std::unique_ptr<QAudioSource> source;  // declared after the encoder: stops before it closes
    QPointer<QIODevice> input;             // owned by source, which drops it when the stream fails
    QByteArray partial;                    // the start of a frame that was cut between reads
    QByteArray backlog;                    // what was recorded before the encoder was there
    qint64 frames = 0;                     // encoded so far
    double power = 0;                      // smoothed mean square of channel 0, full scale 1
    bool running = true;

    // Encodes the samples, or keeps them until the encoder module has loaded unless `wait`.
    // Throws CaptureError.
    void encode(std::span<const std::int16_t> samples, bool wait) {
        if (!encoder) {
            if (!wait && !EncoderModule::ready()) {
                backlog.append(reinterpret_cast<const char*>(samples.data()),
                               qsizetype(samples.size_bytes()));
                return;
            }
            encoder = EncoderModule::createAac(file, rate, channels);
            const QByteArray kept = std::exchange(backlog, QByteArray());
            encoder->write(std::span(reinterpret_cast<const std::int16_t*>(kept.constData()),
                                     std::size_t(kept.size()) / sizeof(std::int16_t)));
        }
        if (!samples.empty())
            encoder->write(samples);
    }

    // Stops the input without our own slots hearing about it.
    void stop(QObject* receiver) {
        if (input)
            input->disconnect(receiver);
        if (source) {
            source->disconnect(receiver);
            source->stop();
        }
        running = false;
    }
};

AudioCapture::AudioCapture(QObject* parent)
    : QObject(parent), m_directory(AudioDirectory::defaultPath()) {}

AudioCapture::~AudioCapture() {
    if (m_session)
        m_session->stop(this);
}

bool AudioCapture::authorized() const {
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool AudioCapture::isRecording() const {
    return m_session && m_session->running;
}

double AudioCapture::currentTime() const {
    return m_session ? double(m_session->frames) / m_session->rate : 0;
}

double AudioCapture::level() const {
    if (!m_session || !m_session->running)
        return 0;
    return levelForPower(10 * std::log10(m_session->power));
}

double AudioCapture::levelForPower(double decibels) {
    const double level = (decibels + 54) / 54;
    if (!(level > 0)) // also NaN
        return 0;
    return level >= 1 ? 1 : level;
}

bool AudioCapture::start(const QString& input) {
    if (m_session)
        throw CaptureError(QStringLiteral("A recording is already running"));

    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    QAudioDevice chosen;
    if (!input.isEmpty()) {
        const QByteArray id = input.toUtf8();
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == id) {
                chosen = device;
                break;
            }
    }
    if (chosen.isNull() && fallback.isNull()) {
        // Without a server Qt sees no devices at all; a server always has at least an output.
        if (QMediaDevices::audioInputs().isEmpty() && QMediaDevices::audioOutputs().isEmpty())
            throw CaptureError(QStringLiteral("No sound server (PulseAudio or PipeWire) answers"));
        throw CaptureError(QStringLiteral("The sound server has no audio input device"));
    }
    AudioDirectory::verify(m_directory);

    if (!chosen.isNull()) {
        try {
            m_session = open(chosen);
            return true;
        } catch (const CaptureError&) {
            // A device that went away after it was listed fails here; the default may still work.
            if (fallback.isNull() || fallback.id() == chosen.id())
                throw;
        }
    }
    m_session = open(fallback);
    return input.isEmpty();
}

std::unique_ptr<AudioCapture::Session> AudioCapture::open(const QAudioDevice& device) {
    const QAudioFormat format = captureFormat(device);
    auto session = std::make_unique<Session>();
    session->file = QDir(m_directory)
                        .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                  QStringLiteral(".m4a"));
    session->rate = format.sampleRate();
    session->channels = format.channelCount();
    try {
        // Once the module is loaded the file is made here, so that a failure refuses the start.
        // The first recording does not wait for it: the device records while it loads, and what
        // arrives meanwhile is kept in memory.
        EncoderModule::prepare();
        if (EncoderModule::ready())
            session->encoder =
                EncoderModule::createAac(session->file, session->rate, session->channels);
        session->source = std::make_unique<QAudioSource>(device, format);
        session->source->setBufferSize(format.bytesForDuration(blockMicroseconds));
        connect(session->source.get(), &QAudioSource::stateChanged, this,
                &AudioCapture::stateChanged);
        session->input = session->source->start();
        if (!session->input || session->source->error() != QAudio::NoError)
            throw CaptureError(QStringLiteral("The audio input \"%1\" could not be opened")
                                   .arg(device.description()));
        connect(session->input.data(), &QIODevice::readyRead, this, &AudioCapture::receive);
    } catch (...) {
        session->stop(this);
        const QString file = session->file;
        session.reset(); // closes the file before it is removed
        QFile::remove(file);
        throw;
    }
    return session;
}

std::optional<RecordingDevice::Recording> AudioCapture::end() {
    if (!m_session)
        return std::nullopt;
    receive(); // what the device has delivered up to now belongs to the recording
    const double duration = currentTime();
    const std::unique_ptr<Session> session = std::move(m_session);
    session->stop(this);
    try {
        session->encode({}, true);
        session->encoder->finish();
    } catch (const CaptureError&) {
        // The caller still gets the file: its transcription fails visibly and it is kept for a
        // retry, while a refused end would leave the caller waiting for a recording that is over.
    }
    return Recording{session->file, duration};
}

void AudioCapture::cancel() {
    if (!m_session)
        return;
    std::unique_ptr<Session> session = std::move(m_session);
    session->stop(this);
    const QString file = session->file;
    session.reset();
    QFile::remove(file);
}

void AudioCapture::clearOrphans() {
    AudioDirectory::prepare(m_directory);
    AudioDirectory::sweep(m_directory);
}

void AudioCapture::receive() {
    if (!m_session || !m_session->running || !m_session->input)
        return;
    Session& s = *m_session;
    const QByteArray bytes = s.partial + s.input->readAll();
    const qsizetype frameBytes = qsizetype(sizeof(std::int16_t)) * s.channels;
    const qsizetype whole = bytes.size() - bytes.size() % frameBytes;
    s.partial = bytes.sliced(whole);
    if (whole == 0)
        return;

    const std::span samples(reinterpret_cast<const std::int16_t*>(bytes.constData()),
                            std::size_t(whole) / sizeof(std::int16_t));
    try {
        s.encode(samples, false);
    } catch (const CaptureError&) {
        // A full disk, say: the recording ends here like one whose device went away.
        s.stop(this);
        return;
    }
    const qint64 frames = whole / frameBytes;
    s.frames += frames;

    double sum = 0;
    for (std::size_t i = 0; i < samples.size(); i += std::size_t(s.channels)) {
        const double value = samples[i] / 32768.0;
        sum += value * value;
    }
    const double weight = 1 - std::exp(-double(frames) / (s.rate * levelSmoothingSeconds));
    s.power += weight * (sum / double(frames) - s.power);
}

void AudioCapture::stateChanged(QAudio::State state) {
    // Our own stops disconnect first, so a stop seen here is the stream ending by itself.
    if (m_session && state == QAudio::StoppedState)
        m_session->running = false;
}
