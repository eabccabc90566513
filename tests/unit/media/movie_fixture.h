// Builds small movie files with FFmpeg's encoders, so that no binary clip
// has to be kept: pictures from a function of (frame, x, y), an optional
// sine tone, any container and codec FFmpeg writes.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace movietest {

// 0xRRGGBB of the pixel (x, y) (top-down) of frame `frame`.
using PixelFunction = std::function<uint32_t(int frame, int x, int y)>;

struct ClipShape {
  int width = 160, height = 120;
  int fps = 25;
  int frames = 25;  // 0: no picture at all
  PixelFunction pixel;
  const char* container = "avi";
  const char* codec = "mpeg4";  // or "mjpeg"
  int audioRate = 22050;  // 0: no sound
  int audioChannels = 1;
  double toneHz = 440;
  int amplitude = 8000;
  int audioMs = -1;  // -1: as long as the picture
};

// The four colours of the standard clip, a quarter of a second each.
constexpr uint32_t kQuarterColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

inline ClipShape QuarterColourClip() {
  ClipShape shape;
  shape.pixel = [](int frame, int, int) { return kQuarterColours[(frame * 4 / 25) % 4]; };
  return shape;
}

// Whether a window pixel (0xAARRGGBB) is close to a colour (0xRRGGBB): the
// codecs' colour conversion moves each channel a little.
inline bool Near(uint32_t argb, uint32_t rgb, int tolerance = 28) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = static_cast<int>((argb >> shift) & 0xFF);
    int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

namespace detail {

class CEncoder {
 public:
  ~CEncoder() {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (out_) {
      if (out_->pb) avio_closep(&out_->pb);
      avformat_free_context(out_);
    }
  }

  std::string Write(const std::string& path, const ClipShape& shape) {
    if (avformat_alloc_output_context2(&out_, nullptr, shape.container, path.c_str()) < 0 || !out_)
      return "no muxer";
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (shape.frames > 0) {
      const AVCodec* codec = avcodec_find_encoder_by_name(shape.codec);
      if (!codec) return std::string("no encoder ") + shape.codec;
      videoStream_ = avformat_new_stream(out_, nullptr);
      video_ = avcodec_alloc_context3(codec);
      video_->width = shape.width;
      video_->height = shape.height;
      video_->time_base = {1, shape.fps};
      video_->framerate = {shape.fps, 1};
      video_->pix_fmt = std::string(shape.codec) == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
      video_->gop_size = 12;
      video_->max_b_frames = 0;
      // Near-lossless, so that sampled colours are what was drawn.
      video_->flags |= AV_CODEC_FLAG_QSCALE;
      video_->global_quality = FF_QP2LAMBDA * 2;
      if (out_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(video_, codec, nullptr) < 0) return "video encoder does not open";
      avcodec_parameters_from_context(videoStream_->codecpar, video_);
      videoStream_->time_base = video_->time_base;
      sws_ = sws_getContext(shape.width, shape.height, AV_PIX_FMT_RGB24, shape.width, shape.height,
                            video_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    }
    if (shape.audioRate > 0) {
      const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
      audioStream_ = avformat_new_stream(out_, nullptr);
      audio_ = avcodec_alloc_context3(codec);
      audio_->sample_fmt = AV_SAMPLE_FMT_S16;
      audio_->sample_rate = shape.audioRate;
      av_channel_layout_default(&audio_->ch_layout, shape.audioChannels);
      audio_->time_base = {1, shape.audioRate};
      if (avcodec_open2(audio_, codec, nullptr) < 0) return "audio encoder does not open";
      avcodec_parameters_from_context(audioStream_->codecpar, audio_);
      audioStream_->time_base = audio_->time_base;
    }
    if (avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot create " + path;
    if (avformat_write_header(out_, nullptr) < 0) return "cannot write the header";

    const int audioMs = shape.audioMs >= 0 ? shape.audioMs : shape.frames * 1000 / shape.fps;
    const int64_t totalSamples = shape.audioRate > 0 ? int64_t{shape.audioRate} * audioMs / 1000 : 0;
    int frame = 0;
    int64_t sample = 0;
    constexpr int kBlock = 1024;
    // Pictures and sound in time order.
    while (frame < shape.frames || sample < totalSamples) {
      const bool videoNext =
          frame < shape.frames &&
          (sample >= totalSamples || int64_t{frame} * shape.audioRate < sample * shape.fps);
      if (videoNext) {
        if (!Picture(shape, frame)) return "video encoding failed";
        ++frame;
      } else {
        const int n = static_cast<int>(std::min<int64_t>(kBlock, totalSamples - sample));
        if (!Sound(shape, sample, n)) return "audio encoding failed";
        sample += n;
      }
    }
    if (video_ && !Send(video_, videoStream_, nullptr)) return "video flush failed";
    if (audio_ && !Send(audio_, audioStream_, nullptr)) return "audio flush failed";
    if (av_write_trailer(out_) < 0) return "cannot write the trailer";
    return {};
  }

 private:
  bool Send(AVCodecContext* c, AVStream* s, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(c, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet_, c->time_base, s->time_base);
      packet_->stream_index = s->index;
      if (av_interleaved_write_frame(out_, packet_) < 0) return false;
    }
  }

  bool Picture(const ClipShape& shape, int index) {
    std::vector<uint8_t> rgb(static_cast<size_t>(shape.width) * shape.height * 3);
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x) {
        uint32_t c = shape.pixel ? shape.pixel(index, x, y) : 0;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * shape.width + x) * 3];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
      }
    av_frame_unref(frame_);
    frame_->format = video_->pix_fmt;
    frame_->width = shape.width;
    frame_->height = shape.height;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    const uint8_t* src[1] = {rgb.data()};
    const int stride[1] = {shape.width * 3};
    sws_scale(sws_, src, stride, 0, shape.height, frame_->data, frame_->linesize);
    frame_->pts = index;
    frame_->quality = video_->global_quality;
    return Send(video_, videoStream_, frame_);
  }

  bool Sound(const ClipShape& shape, int64_t first, int count) {
    av_frame_unref(frame_);
    frame_->format = AV_SAMPLE_FMT_S16;
    frame_->sample_rate = shape.audioRate;
    frame_->nb_samples = count;
    if (av_channel_layout_copy(&frame_->ch_layout, &audio_->ch_layout) < 0) return false;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    int16_t* out = reinterpret_cast<int16_t*>(frame_->data[0]);
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(first + i) / shape.audioRate;
      const auto v = static_cast<int16_t>(std::lround(shape.amplitude * std::sin(2 * M_PI * shape.toneHz * t)));
      for (int c = 0; c < shape.audioChannels; ++c) out[i * shape.audioChannels + c] = v;
    }
    frame_->pts = first;
    return Send(audio_, audioStream_, frame_);
  }

  AVFormatContext* out_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
};

}  // namespace detail

// Writes the clip; empty on success, otherwise what went wrong.
inline std::string WriteClip(const std::string& path, const ClipShape& shape) {
  detail::CEncoder encoder;
  return encoder.Write(path, shape);
}

}  // namespace movietest
