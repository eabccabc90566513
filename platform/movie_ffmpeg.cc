// Movie decoding with FFmpeg: libavformat reads the container, libavcodec
// decodes, libswscale stretches pictures to the video area in 0xAARRGGBB,
// libswresample turns the sound into the mixer's format. Built as the movie
// module (platform/movie_module.h); it takes nothing from the program.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/movie_module.h"
#include "platform/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// The containers games ship movies in (and plain sound files, which play
// without a picture). Playlists and image sequences are not among them:
// they would make the decoder open other files or addresses.
constexpr const char* kAllowedFormats =
    "avi,mov,mp4,matroska,webm,mpeg,mpegts,mpegvideo,m4v,h264,hevc,asf,flv,ogg,rm,"
    "bink,smk,ivf,wav,mp3";

// Pictures above this many pixels are refused by the decoder rather than
// allocated.
constexpr int64_t kMaxCodedPixels = int64_t{8192} * 8192;

// A picture without a stated duration stays this long.
constexpr int64_t kDefaultFrameMs = 40;

constexpr AVRational kMillisecond{1, 1000};

// Packets of one stream waiting while the other is behind, at most; past
// it the file's own order is followed.
constexpr size_t kMaxQueuedPacketBytes = size_t{64} << 20;

// Sound timestamps further than this from where the sound laid end to
// end has got to are followed (a gap in the stream, a lost packet).
constexpr int64_t kMaxSoundDriftMs = 40;
// The most silence put in (or sound dropped) at once.
constexpr int64_t kMaxSoundJumpSamples = int64_t{kMovieAudioFormat.rate} * 60;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void QuietLibraries() {
  // FFmpeg writes every oddity of a file to stderr; only errors are kept.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

int64_t FrameDuration(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  return frame->duration;
#else
  return frame->pkt_duration;
#endif
}

class CFfmpegMovie : public IMovieDecoder {
 public:
  ~CFfmpegMovie() override {
    for (auto* queue : {&videoQueue_, &audioQueue_})
      for (AVPacket* p : *queue) av_packet_free(&p);
    sws_freeContext(sws_);
    swr_free(&swr_);
    av_channel_layout_uninit(&swrInLayout_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_close_input(&format_);
  }

  bool Open(const std::string& path, std::string* error) {
    QuietLibraries();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return Fail(error, "out of memory");

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
    // "file:" keeps a name with a colon from being taken for a protocol.
    const std::string url = "file:" + path;
    int r = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) return Fail(error, path + ": " + AvError(r));
    r = avformat_find_stream_info(format_, nullptr);
    if (r < 0) return Fail(error, path + ": " + AvError(r));

    videoIndex_ = OpenStream(AVMEDIA_TYPE_VIDEO, &video_);
    audioIndex_ = OpenStream(AVMEDIA_TYPE_AUDIO, &audio_);
    if (!video_ && !audio_) return Fail(error, path + ": no picture or sound that can be decoded");
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (static_cast<int>(i) != videoIndex_ && static_cast<int>(i) != audioIndex_)
        format_->streams[i]->discard = AVDISCARD_ALL;
    }

    if (video_) {
      info_.hasVideo = true;
      info_.width = video_->width;
      info_.height = video_->height;
      outWidth_ = std::clamp(video_->width, 1, kMaxMovieSide);
      outHeight_ = std::clamp(video_->height, 1, kMaxMovieSide);
      const AVStream* s = format_->streams[videoIndex_];
      videoStart_ = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
      AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
      if (rate.num > 0 && rate.den > 0) {
        frameMs_ = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
      }
    }
    info_.hasAudio = audio_ != nullptr;
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      info_.durationMs = av_rescale(format_->duration, 1000, AV_TIME_BASE);
    }
    return true;
  }

  const MovieInfo& Info() const override { return info_; }

  bool SetVideoSize(int width, int height) override {
    if (width < 1 || height < 1 || width > kMaxMovieSide || height > kMaxMovieSide) return false;
    outWidth_ = width;
    outHeight_ = height;
    return true;
  }

  MovieItem Read(MovieFrame* frame, std::vector<uint8_t>* audio) override {
    if (failed_) return MovieItem::Error;
    for (;;) {
      // Pictures and sound come out in time order whatever order the file
      // keeps them in: the stream that is behind is decoded next, the
      // other's packets wait in its queue.
      const bool audioOpen = audio_ && !audioDone_;
      const bool videoOpen = video_ && !videoDone_;
      if (!audioOpen && !videoOpen) {
        if (swr_ && !swrDrained_) {
          swrDrained_ = true;
          const size_t before = audio->size();
          if (!ConvertSound(nullptr, audio)) return Failed();
          if (audio->size() > before) return MovieItem::Audio;
        }
        return MovieItem::End;
      }
      bool takeAudio = audioOpen && (!videoOpen || SoundMs() <= nextVideoMs_);
      // Past the budget for waiting packets the queued stream goes first.
      if (queuedBytes_ > kMaxQueuedPacketBytes && audioOpen && videoOpen)
        takeAudio = audioQueue_.size() >= videoQueue_.size();
      if (takeAudio) {
        int r = avcodec_receive_frame(audio_, frame_);
        if (r == 0) {
          const size_t before = audio->size();
          const bool ok = PlaceSound(frame_, audio) && ConvertSound(frame_, audio);
          av_frame_unref(frame_);
          if (!ok) return Failed();
          if (audio->size() > before) return MovieItem::Audio;
          continue;
        }
        if (r == AVERROR_EOF) {
          audioDone_ = true;
          continue;
        }
        // EAGAIN: it wants the next packet; anything else: a damaged
        // packet, skipped.
        if (!Feed(audio_, &audioQueue_, audioIndex_, &audioDone_)) return Failed();
      } else {
        int r = avcodec_receive_frame(video_, frame_);
        if (r == 0) {
          const bool ok = ConvertPicture(frame);
          av_frame_unref(frame_);
          if (!ok) return Failed();
          return MovieItem::Video;
        }
        if (r == AVERROR_EOF) {
          videoDone_ = true;
          continue;
        }
        if (!Feed(video_, &videoQueue_, videoIndex_, &videoDone_)) return Failed();
      }
    }
  }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }

  MovieItem Failed() {
    failed_ = true;
    return MovieItem::Error;
  }

  // The best stream of a kind with a decoder that opens; -1 and no context
  // when there is none. Cover pictures of sound files are not video.
  int OpenStream(AVMediaType type, AVCodecContext** context) {
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(format_, type, -1, -1, &codec, 0);
    if (index < 0 || !codec) return -1;
    AVStream* stream = format_->streams[index];
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return -1;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return -1;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0) {
      avcodec_free_context(&c);
      return -1;
    }
    c->pkt_timebase = stream->time_base;
    if (type == AVMEDIA_TYPE_VIDEO) c->max_pixels = kMaxCodedPixels;
    if (avcodec_open2(c, codec, nullptr) < 0 ||
        (type == AVMEDIA_TYPE_VIDEO && (c->width <= 0 || c->height <= 0))) {
      avcodec_free_context(&c);
      return -1;
    }
    *context = c;
    return index;
  }

  // Gives a decoder its stream's next packet, reading the file on until
  // there is one; at the end of the file, the flush. False when out of
  // memory.
  bool Feed(AVCodecContext* codec, std::deque<AVPacket*>* queue, int index, bool* done) {
    while (queue->empty() && !inputEnded_) {
      int r = av_read_frame(format_, packet_);
      if (r < 0) {
        // The end, or a read error: either way what the decoders hold is
        // still shown.
        inputEnded_ = true;
        break;
      }
      std::deque<AVPacket*>* to = packet_->stream_index == videoIndex_ && video_   ? &videoQueue_
                                  : packet_->stream_index == audioIndex_ && audio_ ? &audioQueue_
                                                                                   : nullptr;
      if (to) {
        AVPacket* held = av_packet_alloc();
        if (!held) return false;
        av_packet_move_ref(held, packet_);
        queuedBytes_ += static_cast<size_t>(held->size);
        to->push_back(held);
      }
      av_packet_unref(packet_);
    }
    if (queue->empty()) {
      if (flushed_[index == audioIndex_]) {
        *done = true;
      } else {
        flushed_[index == audioIndex_] = true;
        if (avcodec_send_packet(codec, nullptr) < 0) *done = true;
      }
      return true;
    }
    AVPacket* next = queue->front();
    queue->pop_front();
    queuedBytes_ -= static_cast<size_t>(next->size);
    avcodec_send_packet(codec, next);
    av_packet_free(&next);
    return true;
  }

  // The mix-rate position where the sound heard so far ends, on the
  // picture's clock.
  int64_t SoundMs() const { return soundSamples_ * 1000 / kMovieAudioFormat.rate; }

  // Sound is laid end to end as decoded. Only its start is placed by its
  // timestamp (silence before a sound that starts after the picture, what
  // comes before the picture dropped), and later only a drift beyond
  // kMaxSoundDriftMs is taken up, so that timestamps rounded by the
  // container never open gaps.
  bool PlaceSound(const AVFrame* in, std::vector<uint8_t>* audio) {
    const int64_t ts = in->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return true;
    const AVRational mix{1, static_cast<int>(kMovieAudioFormat.rate)};
    const int64_t at = av_rescale_q(ts, format_->streams[audioIndex_]->time_base, mix);
    if (!soundPlaced_) {
      soundPlaced_ = true;
      soundZero_ = video_ ? av_rescale_q(videoStart_, format_->streams[videoIndex_]->time_base, mix) : at;
    }
    // Where this block's first sample would come out.
    const int64_t pending = swr_ ? swr_get_delay(swr_, mix.den) : 0;
    const int64_t due = at - soundZero_;
    const int64_t laid = soundSamples_ + pending - soundDrop_;
    const int64_t drift = due - laid;
    const bool first = !soundStarted_;
    soundStarted_ = true;
    if (!first && std::abs(drift) * 1000 <= int64_t{kMaxSoundDriftMs} * mix.den) return true;
    // A jump further than a minute is a broken timestamp, not a gap.
    if (std::abs(drift) > kMaxSoundJumpSamples) return true;
    if (drift > 0) {
      audio->resize(audio->size() + static_cast<size_t>(drift) * kMovieAudioFormat.BytesPerFrame(), 0);
      soundSamples_ += drift;
    } else {
      soundDrop_ += -drift;
    }
    return true;
  }

  bool ConvertPicture(MovieFrame* out) {
    if (frame_->width <= 0 || frame_->height <= 0) return false;
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height,
                                static_cast<AVPixelFormat>(frame_->format), outWidth_, outHeight_,
                                AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    const size_t w = static_cast<size_t>(outWidth_);
    const size_t h = static_cast<size_t>(outHeight_);
    out->width = outWidth_;
    out->height = outHeight_;
    out->pixels.resize(w * h);
    // Written top-down, then turned over: the window takes bottom-up rows.
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(w * 4), 0, 0, 0};
    if (sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) <= 0)
      return false;
    for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(out->pixels.begin() + static_cast<std::ptrdiff_t>(top * w),
                       out->pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * w),
                       out->pixels.begin() + static_cast<std::ptrdiff_t>(bottom * w));
    }

    const AVRational tb = format_->streams[videoIndex_]->time_base;
    int64_t ts = frame_->best_effort_timestamp;
    int64_t ms = ts == AV_NOPTS_VALUE ? nextVideoMs_ : av_rescale_q(ts - videoStart_, tb, kMillisecond);
    ms = std::max<int64_t>(ms, 0);
    int64_t duration = FrameDuration(frame_);
    duration = duration > 0 ? av_rescale_q(duration, tb, kMillisecond) : frameMs_;
    if (duration <= 0) duration = kDefaultFrameMs;
    out->timeMs = ms;
    out->durationMs = duration;
    nextVideoMs_ = ms + duration;
    return true;
  }

  // Converts one decoded block (null: what the resampler still holds).
  bool ConvertSound(const AVFrame* in, std::vector<uint8_t>* audio) {
    if (in) {
      AVChannelLayout layout{};
      if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in->ch_layout.nb_channels <= 0) {
        const int channels = in->ch_layout.nb_channels > 0 ? in->ch_layout.nb_channels : 1;
        av_channel_layout_default(&layout, channels);
      } else if (av_channel_layout_copy(&layout, &in->ch_layout) < 0) {
        return false;
      }
      // The sound's shape may change within a file; the resampler follows.
      if (!swr_ || swrInRate_ != in->sample_rate || swrInFormat_ != in->format ||
          av_channel_layout_compare(&swrInLayout_, &layout) != 0) {
        swr_free(&swr_);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int r = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16,
                                    static_cast<int>(kMovieAudioFormat.rate), &layout,
                                    static_cast<AVSampleFormat>(in->format), in->sample_rate, 0,
                                    nullptr);
        if (r < 0 || swr_init(swr_) < 0) {
          av_channel_layout_uninit(&layout);
          swr_free(&swr_);
          return false;
        }
        av_channel_layout_uninit(&swrInLayout_);
        swrInLayout_ = layout;
        swrInRate_ = in->sample_rate;
        swrInFormat_ = in->format;
      } else {
        av_channel_layout_uninit(&layout);
      }
    }
    if (!swr_) return true;
    const int inSamples = in ? in->nb_samples : 0;
    const int room = swr_get_out_samples(swr_, inSamples);
    if (room < 0) return false;
    if (room == 0) return true;
    const uint32_t frameBytes = kMovieAudioFormat.BytesPerFrame();
    const size_t before = audio->size();
    audio->resize(before + static_cast<size_t>(room) * frameBytes);
    uint8_t* out = audio->data() + before;
    const int got = swr_convert(swr_, &out, room,
                                in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                inSamples);
    if (got < 0) {
      audio->resize(before);
      return false;
    }
    size_t kept = static_cast<size_t>(got);
    if (soundDrop_ > 0) {
      const size_t drop = std::min<size_t>(kept, static_cast<size_t>(soundDrop_));
      std::memmove(out, out + drop * frameBytes, (kept - drop) * frameBytes);
      kept -= drop;
      soundDrop_ -= static_cast<int64_t>(drop);
    }
    audio->resize(before + kept * frameBytes);
    soundSamples_ += static_cast<int64_t>(kept);
    return true;
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVChannelLayout swrInLayout_{};
  int swrInRate_ = 0;
  int swrInFormat_ = -1;

  MovieInfo info_;
  int outWidth_ = 1, outHeight_ = 1;
  int64_t videoStart_ = 0;
  int64_t frameMs_ = kDefaultFrameMs;
  int64_t nextVideoMs_ = 0;
  std::deque<AVPacket*> videoQueue_, audioQueue_;
  size_t queuedBytes_ = 0;
  bool flushed_[2] = {false, false};  // video, audio
  bool videoDone_ = false;
  bool audioDone_ = false;
  bool inputEnded_ = false;
  // Sound on the picture's clock, in mix-rate samples: given out so far,
  // the picture's start, and what is still to be dropped.
  int64_t soundSamples_ = 0;
  int64_t soundZero_ = 0;
  int64_t soundDrop_ = 0;
  bool soundPlaced_ = false;
  bool soundStarted_ = false;
  bool swrDrained_ = false;
  bool failed_ = false;
};

}  // namespace

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::IMovieDecoder* VelmoraOpenMovieFile(
    const char* path, std::string* error) {
  auto movie = std::make_unique<platform::CFfmpegMovie>();
  if (!movie->Open(path ? path : "", error)) return nullptr;
  return movie.release();
}
static_assert(std::is_same_v<decltype(&VelmoraOpenMovieFile), platform::MovieModuleOpen>);
