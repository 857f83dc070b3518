/*
 * Streams PCM through a chain of FFmpeg stages into an audio file: the resampler converts to mono
 * float at the target rate, a FIFO collects samples until a codec frame is full, and the encoder's
 * packets go to the muxer. The constructor sets up the stages and writes the header, write()
 * pushes samples through, and finish() empties the stages in the same order before it writes the
 * index. FFmpeg errors surface as exceptions, and the owning pointers release whatever was set up
 * by then.
 */
#include "platform/linux/audio/AacEncoder.h"

#include "platform/linux/audio/CaptureError.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <mutex>
#include <vector>

namespace {

// The close does nothing when pb is already null, as after finish() or when the constructor failed
// before opening the file.
struct OutputCloser {
    void operator()(AVFormatContext* format) const {
        avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ResamplerCloser {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

QString describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void fail(const char* step, int code) {
    throw CaptureError(
        QStringLiteral("AAC encoder: %1 failed: %2").arg(QLatin1String(step), describe(code)));
}

void check(int code, const char* step) {
    if (code < 0)
        fail(step, code);
}

// FFmpeg's allocators report failure by null alone, so an out-of-memory code is supplied for the
// message.
template <typename T> T* required(T* pointer, const char* step) {
    if (!pointer)
        fail(step, AVERROR(ENOMEM));
    return pointer;
}

} // namespace

struct AacEncoder::Codec {
    std::unique_ptr<AVFormatContext, OutputCloser> output;
    std::unique_ptr<AVCodecContext, CodecCloser> encoder;
    std::unique_ptr<SwrContext, ResamplerCloser> resampler;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    std::unique_ptr<AVFrame, FrameCloser> frame;
    std::unique_ptr<AVPacket, PacketCloser> packet;
    AVStream* stream = nullptr; // owned by output
    int inputChannels = 1;
    // Counted in samples, the encoder's time base: full frames of 1024 start at 0, 1024, 2048.
    std::int64_t nextPts = 0;
    std::vector<float> converted;
    bool finished = false;

    // Resamples into the FIFO; null input drains the resampler.
    void convert(const std::int16_t* samples, int frames) {
        // An upper bound that includes samples the resampler still holds; the number really
        // produced may be smaller.
        const int room = swr_get_out_samples(resampler.get(), frames);
        check(room, "resampler size");
        converted.resize(std::size_t(room));
        std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(converted.data())};
        const std::uint8_t* in[] = {reinterpret_cast<const std::uint8_t*>(samples)};
        const int produced =
            swr_convert(resampler.get(), out, room, samples ? in : nullptr, frames);
        check(produced, "resampling");
        if (produced > 0)
            check(av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(out), produced),
                  "buffering");
    }

    // Encodes full frames from the FIFO, and the short last one when flushing.
    void encodeBuffered(bool flushing) {
        const int frameSize = encoder->frame_size;
        // Only the last frame of a stream may be short. With 2500 samples buffered and a frame
        // size of 1024, two frames are encoded and 452 samples stay until more arrive or the flush
        // takes them.
        while (av_audio_fifo_size(fifo.get()) >= frameSize ||
               (flushing && av_audio_fifo_size(fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            // The encoder may still hold a reference to the previous frame's data; this gives the
            // frame its own buffer before it is overwritten.
            check(av_frame_make_writable(frame.get()), "frame allocation");
            frame->nb_samples = count;
            check(av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), count),
                  "buffer read");
            frame->pts = nextPts;
            nextPts += count;
            send(frame.get());
        }
    }

    // Passes one frame (null: end of stream) and writes every packet it completes.
    void send(const AVFrame* input) {
        check(avcodec_send_frame(encoder.get(), input), "encoding");
        // One frame may complete no packet or several. Reading until the encoder wants more input
        // also leaves it ready to accept the next frame.
        for (;;) {
            const int status = avcodec_receive_packet(encoder.get(), packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            check(status, "encoding");
            // The muxer may replace the stream's time base when it writes the header, so
            // timestamps are converted from the encoder's.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for reuse.
            check(av_interleaved_write_frame(output.get(), packet.get()), "writing");
        }
    }
};

AacEncoder::AacEncoder(const QString& path, int inputRate, int inputChannels)
    : d(std::make_unique<Codec>()) {
    // The library's messages would end up on the application's stderr; errors are reported
    // through exceptions instead.
    static std::once_flag quiet;
    // The log level is global to the process, so setting it once is enough.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    if (inputRate <= 0 || inputChannels <= 0)
        throw CaptureError(QStringLiteral("AAC encoder: unusable input format (%1 Hz, %2 channels)")
                               .arg(inputRate)
                               .arg(inputChannels));
    d->inputChannels = inputChannels;

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        throw CaptureError(QStringLiteral("AAC encoder: FFmpeg has no native AAC encoder"));

    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    check(avformat_alloc_output_context2(&output, nullptr, "ipod", file.constData()),
          "container setup");
    d->output.reset(output);
    d->stream = required(avformat_new_stream(output, nullptr), "stream setup");

    d->encoder.reset(required(avcodec_alloc_context3(aac), "encoder setup"));
    AVCodecContext* encoder = d->encoder.get();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = sampleRate;
    encoder->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    encoder->bit_rate = bitRate;
    encoder->profile = FF_PROFILE_AAC_LOW;
    encoder->time_base = AVRational{1, sampleRate};
    // Such containers keep the codec configuration in their header; the flag only works when set
    // before the encoder is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder, aac, nullptr), "encoder start");
    // Has to follow the opening, which fills in the configuration data that the header needs.
    check(avcodec_parameters_from_context(d->stream->codecpar, encoder), "stream setup");
    d->stream->time_base = encoder->time_base;

    SwrContext* resampler = nullptr;
    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, inputChannels);
    const int made =
        swr_alloc_set_opts2(&resampler, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate,
                            &inputLayout, AV_SAMPLE_FMT_S16, inputRate, 0, nullptr);
    // Released before the check, which may throw.
    av_channel_layout_uninit(&inputLayout);
    check(made, "resampler setup");
    d->resampler.reset(resampler);
    check(swr_init(resampler), "resampler setup");

    // Only the initial capacity; the FIFO grows when a write needs more room.
    d->fifo.reset(required(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, 4 * encoder->frame_size),
                           "buffer setup"));
    d->frame.reset(required(av_frame_alloc(), "frame setup"));
    d->frame->format = AV_SAMPLE_FMT_FLTP;
    d->frame->sample_rate = sampleRate;
    d->frame->nb_samples = encoder->frame_size;
    check(av_channel_layout_copy(&d->frame->ch_layout, &encoder->ch_layout), "frame setup");
    // Sizes the buffer from the format, sample count and layout set above, so those must come
    // first.
    check(av_frame_get_buffer(d->frame.get(), 0), "frame setup");
    d->packet.reset(required(av_packet_alloc(), "packet setup"));

    // The file is opened last, so a failure in the setup above leaves nothing on disk.
    check(avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE), "opening the file");
    check(avformat_write_header(output, nullptr), "writing the header");
}

// Defined here because Codec is an incomplete type in the header.
AacEncoder::~AacEncoder() = default;

void AacEncoder::write(std::span<const std::int16_t> samples) {
    // A frame is one sample per channel: 5 values in stereo make 2 frames, and the odd value is
    // dropped.
    const auto frames = int(samples.size() / std::size_t(d->inputChannels));
    if (frames == 0 || d->finished)
        return;
    d->convert(samples.data(), frames);
    d->encodeBuffered(false);
}

void AacEncoder::finish() {
    if (d->finished)
        return;
    // Set before the work, so a finish() that throws is not run again and later writes are
    // ignored.
    d->finished = true;
    d->convert(nullptr, 0);
    d->encodeBuffered(true);
    d->send(nullptr);
    check(av_write_trailer(d->output.get()), "writing the index");
    // Closing flushes buffered output, so a late write error is reported here; it also nulls pb,
    // which keeps the destructor from closing twice.
    check(avio_closep(&d->output->pb), "closing the file");
}
