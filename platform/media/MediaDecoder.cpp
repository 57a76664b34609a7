// FFmpeg demuxing, decoding, picture conversion and resampling over a bounded reader.
#include "platform/media/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace plat {

// Owns every FFmpeg object of one open stream. io's opaque pointer is reader.get(), and the
// destructor body frees io before the members are destroyed, so the reader outlives every callback
// that could reach it.
struct MediaDecoderState {
    std::unique_ptr<MediaReader> reader;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    // audioTrack is the position among the sound streams; audioStream is that stream's index in
    // the container; both are -1 when no sound plays.
    int audioTrack = -1;
    int audioStreams = 0;
    int outRate = 44100;
    // The picture size when the movie opened: the caller sizes its pixel buffer by it, so a frame of
    // any other size (a damaged stream can change the decoder's size midway) is never converted.
    int width = 0, height = 0;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Interleaved left/right 16-bit samples that Pump appends and TakeAudio hands out; two entries
    // make one sound frame.
    std::vector<int16_t> samples;
    // readEnd is set once av_read_frame fails; flushed makes the decoders receive their
    // end-of-stream packet only once.
    bool readEnd = false;
    bool flushed = false;

    ~MediaDecoderState() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // AVFMT_FLAG_CUSTOM_IO leaves pb open on close, so io is freed separately below; its
        // buffer is freed through io->buffer because the AVIO context may have replaced the one
        // first allocated.
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

namespace {

// Size of the chunk FFmpeg asks the reader for on each ReadPacket call.
constexpr int kIoBuffer = 32768;

struct KindLists {
    const char* formats;  // FFmpeg demuxer names
    const char* codecs;   // FFmpeg decoder names
};

// Movie gets the AVI and Bink demuxers with their decoders; every other kind gets the Music lists.
KindLists ListsFor(MediaKind kind) {
    if (kind == MediaKind::Movie)
        return {"avi,bink", "mpeg4,binkvideo,binkaudio_dct,binkaudio_rdft,pcm_s16le,pcm_u8"};
    return {"ogg,wav", "vorbis,opus,flac,pcm_u8,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le"};
}

// Maps the reader onto FFmpeg's read callback: a negative result becomes EIO, zero becomes end of
// file, anything else is the byte count.
int ReadPacket(void* opaque, uint8_t* buf, int n) {
    auto* reader = static_cast<MediaReader*>(opaque);
    const int got = reader->Read(buf, n);
    if (got < 0) return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : got;
}

// The AVSEEK_FORCE bit is masked off; AVSEEK_SIZE reports the size without moving. Example: at
// position 100, SEEK_CUR with offset -40 seeks to 60 and returns 60; a refused seek returns -1.
int64_t SeekStream(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<MediaReader*>(opaque);
    int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return reader->Size();
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = reader->Position() + offset; break;
    case SEEK_END: target = reader->Size() + offset; break;
    default: return -1;
    }
    return reader->Seek(target) ? target : -1;
}

// Decodes on one thread. The whitelist is duplicated with av_strdup because the codec context
// frees it with itself.
AVCodecContext* OpenCodec(AVStream* stream, const char* codecs) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    ctx->thread_count = 1;
    ctx->codec_whitelist = av_strdup(codecs);  // avcodec_open2 refuses a decoder not in the list
    if (!ctx->codec_whitelist || avcodec_parameters_to_context(ctx, stream->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

// Each early return drops d, whose state destructor frees whatever was made so far; only the raw
// buffer at 241 has no owner yet and is freed by hand.
std::unique_ptr<MediaDecoder> MediaDecoder::Open(std::unique_ptr<MediaReader> reader, MediaKind kind, int audioTrack,
                                                 bool wantVideo, int audioRate) {
    if (!reader) return nullptr;
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<MediaDecoder> d(new MediaDecoder);
    d->s_ = std::make_unique<MediaDecoderState>();
    MediaDecoderState& s = *d->s_;
    s.reader = std::move(reader);
    // A rate of zero or less falls back to 44100 Hz.
    s.outRate = audioRate > 0 ? audioRate : 44100;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    if (!buffer) return nullptr;
    s.io = avio_alloc_context(buffer, kIoBuffer, 0, s.reader.get(), ReadPacket, nullptr, SeekStream);
    if (!s.io) {
        av_free(buffer);
        return nullptr;
    }
    s.format = avformat_alloc_context();
    if (!s.format) return nullptr;
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The lists are freed with the context; the codec list also binds the decoders that
    // avformat_find_stream_info opens to look at the streams.
    const KindLists lists = ListsFor(kind);
    s.format->format_whitelist = av_strdup(lists.formats);
    s.format->codec_whitelist = av_strdup(lists.codecs);
    if (!s.format->format_whitelist || !s.format->codec_whitelist) return nullptr;
    if (avformat_open_input(&s.format, nullptr, nullptr, nullptr) < 0) {
        // avformat_open_input frees the context when it fails, so the pointer is cleared to keep
        // the destructor from closing it again.
        s.format = nullptr;  // freed by the failed open
        return nullptr;
    }
    if (avformat_find_stream_info(s.format, nullptr) < 0) return nullptr;

    std::vector<int> audio;
    // Every sound stream is collected in order, but only the first video stream is taken, and only
    // when wantVideo is set.
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        const AVMediaType type = s.format->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO) audio.push_back(static_cast<int>(i));
        if (type == AVMEDIA_TYPE_VIDEO && s.videoStream < 0 && wantVideo) s.videoStream = static_cast<int>(i);
    }
    s.audioStreams = static_cast<int>(audio.size());
    // A negative track means silence. One past the end falls back to the first: with 3 sound
    // streams, track 7 becomes track 0 and audio[0].
    if (audioTrack >= 0 && !audio.empty()) {
        s.audioTrack = audioTrack < static_cast<int>(audio.size()) ? audioTrack : 0;
        s.audioStream = audio[static_cast<size_t>(s.audioTrack)];
    }
    if (s.videoStream >= 0) {
        s.video = OpenCodec(s.format->streams[s.videoStream], lists.codecs);
        // Once chosen, the video is required: a decoder that fails to open, or a size outside
        // 1..8192, refuses the whole stream, whereas a sound failure only drops the sound.
        if (!s.video || s.video->width <= 0 || s.video->height <= 0 || s.video->width > 8192 || s.video->height > 8192)
            return nullptr;
        s.width = s.video->width;
        s.height = s.video->height;
    }
    if (s.audioStream >= 0) {
        s.audio = OpenCodec(s.format->streams[s.audioStream], lists.codecs);
        if (s.audio) {
            AVChannelLayout in{};
            // An unknown channel order gets the default layout for its channel count, or mono when
            // the count itself is unknown.
            if (s.audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || s.audio->ch_layout.nb_channels <= 0)
                av_channel_layout_default(&in, s.audio->ch_layout.nb_channels > 0 ? s.audio->ch_layout.nb_channels : 1);
            else
                av_channel_layout_copy(&in, &s.audio->ch_layout);
            // The resampler turns any input format into stereo S16 at outRate; if it cannot be set
            // up, the sound decoder is freed and the stream goes on without sound.
            AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&s.swr, &out, AV_SAMPLE_FMT_S16, s.outRate, &in, s.audio->sample_fmt,
                                    s.audio->sample_rate, 0, nullptr) < 0 ||
                swr_init(s.swr) < 0) {
                swr_free(&s.swr);
                avcodec_free_context(&s.audio);
            }
            av_channel_layout_uninit(&in);
        }
        // Clearing both indices makes AudioTrack report -1 and Pump skip that stream's packets.
        if (!s.audio) {
            s.audioStream = -1;
            s.audioTrack = -1;
        }
    }
    if (!s.video && !s.audio) return nullptr;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) return nullptr;
    return d;
}

MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::HasVideo() const { return s_->video != nullptr; }
bool MediaDecoder::HasAudio() const { return s_->audio != nullptr; }
int MediaDecoder::Width() const { return s_->width; }
int MediaDecoder::Height() const { return s_->height; }
int MediaDecoder::AudioStreamCount() const { return s_->audioStreams; }
int MediaDecoder::AudioTrack() const { return s_->audioTrack; }

double MediaDecoder::FrameRate() const {
    if (!s_->video) return 0.0;
    const AVRational r = av_guess_frame_rate(s_->format, s_->format->streams[s_->videoStream], nullptr);
    // 25 frames a second is assumed when FFmpeg cannot guess a positive rate.
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 25.0;
}

double MediaDecoder::DurationSeconds() const {
    // duration is in AV_TIME_BASE units (microseconds); an unknown duration reports 0.
    if (s_->format->duration > 0) return static_cast<double>(s_->format->duration) / AV_TIME_BASE;
    return 0.0;
}

int MediaDecoder::FrameCount() const {
    if (!s_->video) return 0;
    const AVStream* st = s_->format->streams[s_->videoStream];
    // The container's count is used when it is positive and fits an int; otherwise 0.8 s at 10 fps
    // gives lround(8.0) = 8.
    if (st->nb_frames > 0 && st->nb_frames < 0x7FFFFFFF) return static_cast<int>(st->nb_frames);
    return static_cast<int>(std::lround(DurationSeconds() * FrameRate()));
}

// Reads one packet and hands it to its decoder; sound frames are converted at once. False when the
// stream has ended (the decoders are then flushed once).
bool MediaDecoder::Pump() {
    MediaDecoderState& s = *s_;
    // Pulls every ready sound frame. The buffer first grows by the resampler's upper bound, then
    // shrinks to what was produced: with 1000 entries waiting, a bound of 1200 frames grows it to
    // 3400, and 1100 converted frames trim it to 3200.
    auto drainAudio = [&] {
        while (s.audio && avcodec_receive_frame(s.audio, s.frame) == 0) {
            const int outFrames = swr_get_out_samples(s.swr, s.frame->nb_samples);
            if (outFrames > 0) {
                const size_t at = s.samples.size();
                s.samples.resize(at + static_cast<size_t>(outFrames) * 2);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.samples.data() + at)};
                const int got = swr_convert(s.swr, out, outFrames, const_cast<const uint8_t**>(s.frame->extended_data),
                                            s.frame->nb_samples);
                s.samples.resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
            }
            av_frame_unref(s.frame);
        }
    };
    // After the last packet, the first call sends null packets to flush both decoders and returns
    // true so NextFrame can still collect the last pictures; every later call returns false.
    if (s.readEnd) {
        if (s.flushed) return false;
        s.flushed = true;
        if (s.video) avcodec_send_packet(s.video, nullptr);
        if (s.audio) {
            avcodec_send_packet(s.audio, nullptr);
            drainAudio();
        }
        return true;
    }
    // A read error is treated like the end of the stream, and the flush happens on the next call.
    if (av_read_frame(s.format, s.packet) < 0) {
        s.readEnd = true;
        return true;
    }
    if (s.packet->stream_index == s.audioStream && s.audio) {
        // EAGAIN means the sound decoder's output is full; draining it first lets the same packet
        // be sent again instead of being lost.
        if (avcodec_send_packet(s.audio, s.packet) == AVERROR(EAGAIN)) {
            drainAudio();
            avcodec_send_packet(s.audio, s.packet);
        }
        drainAudio();
    } else if (s.packet->stream_index == s.videoStream && s.video) {
        // Pictures are only queued here; NextFrame receives them.
        avcodec_send_packet(s.video, s.packet);
    }
    // Packets of any other stream are dropped unread.
    av_packet_unref(s.packet);
    return true;
}

// Each EAGAIN pumps one more packet, so sound packets read on the way land in samples while the
// next picture is sought.
bool MediaDecoder::NextFrame(uint8_t* pixels, int pitch) {
    MediaDecoderState& s = *s_;
    if (!s.video) return false;
    for (;;) {
        const int r = avcodec_receive_frame(s.video, s.frame);
        if (r == 0) {
            // A frame of another size still counts as a picture and returns true, but pixels are
            // left as they were.
            const bool sameSize = s.frame->width == s.width && s.frame->height == s.height;
            if (sameSize) {
                // The cached context is reused while the input format and size stay the same; it
                // converts to BGRA at the same size.
                s.sws = sws_getCachedContext(s.sws, s.frame->width, s.frame->height,
                                             static_cast<AVPixelFormat>(s.frame->format), s.frame->width,
                                             s.frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (s.sws) {
                    uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
                    int lines[4] = {pitch, 0, 0, 0};
                    sws_scale(s.sws, s.frame->data, s.frame->linesize, 0, s.frame->height, dst, lines);
                }
            }
            av_frame_unref(s.frame);
            return true;
        }
        // EOF comes after the flush has drained the decoder; any other error also ends the
        // pictures.
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) return false;
        if (!Pump()) return false;
    }
}

bool MediaDecoder::DecodeAudio(size_t minFrames) {
    MediaDecoderState& s = *s_;
    if (!s.audio) return false;
    // Stops short of minFrames only at the end of the stream, so a true result may still carry
    // fewer frames than asked.
    while (s.samples.size() / 2 < minFrames) {
        if (!Pump()) break;
    }
    return !s.samples.empty();
}

void MediaDecoder::TakeAudio(std::vector<int16_t>* samples) {
    // After the swap the caller holds the samples, and the state keeps the caller's emptied vector
    // along with its capacity.
    samples->clear();
    samples->swap(s_->samples);
}

}  // namespace plat
