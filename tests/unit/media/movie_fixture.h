// Builds small movie files with FFmpeg's encoders, so that no binary clip
// has to be kept: pictures from a function of (frame, x, y), an optional
// sine tone, any container and codec FFmpeg writes.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace movietest {

// 0xRRGGBB of the pixel (x, y) (top-down) of frame `frame`.
using PixelFunction = std::function<uint32_t(int frame, int x, int y)>;

// A clip without pictures needs audioMs set: the default sound length comes from frames and fps
// and would be zero.
struct ClipShape {
  int width = 160, height = 120;
  int fps = 25;
  int frames = 25;  // 0: no picture at all
  // Left empty, every pixel is black.
  PixelFunction pixel;
  const char* container = "avi";
  const char* codec = "mpeg4";  // or "mjpeg"
  int audioRate = 22050;  // 0: no sound
  int audioChannels = 1;
  double toneHz = 440;
  int amplitude = 8000;
  int audioMs = -1;  // -1: as long as the picture
  const char* audioCodec = "pcm_s16le";  // any FFmpeg audio encoder
  int audioStartMs = 0;  // the sound's first timestamp, on the picture's clock
  int audioBlock = 0;    // samples a block; 0: what the encoder takes (1024 for PCM)
  // How much later than its time sound is stored in the file (earlier when
  // negative); 0: the muxer interleaves.
  int audioFileLagMs = 0;
};

// The four colours of the standard clip, a quarter of a second each.
constexpr uint32_t kQuarterColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

inline ClipShape QuarterColourClip() {
  ClipShape shape;
  // With 25 frames the colour changes at frames 7, 13 and 19: 6 * 4 / 25 is 0 and 7 * 4 / 25 is 1.
  // At 25 frames a second those are 280, 520 and 760 ms. The divisor is fixed, so a clip with
  // another frame count no longer splits into quarters.
  shape.pixel = [](int frame, int, int) { return kQuarterColours[(frame * 4 / 25) % 4]; };
  return shape;
}

// Whether a window pixel (0xAARRGGBB) is close to a colour (0xRRGGBB): the
// codecs' colour conversion moves each channel a little.
inline bool Near(uint32_t argb, uint32_t rgb, int tolerance = 28) {
  // Shifts 0, 8 and 16 cover blue, green and red; alpha is not compared. At the default tolerance
  // 227 still passes for 255, and 226 does not.
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = static_cast<int>((argb >> shift) & 0xFF);
    int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

namespace detail {

// Owns the FFmpeg objects of one clip. An object serves for one Write, which stores new pointers
// over the old ones without freeing them.
class CEncoder {
 public:
  // Write may return at any step, so each pointer may still be null, which these free functions
  // accept. The file is closed before the format context that holds its handle is freed, and the
  // streams go with that context.
  ~CEncoder() {
    for (AVPacket*& p : held_) av_packet_free(&p);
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
      // One tick is one frame, so a frame's number is its timestamp.
      video_->time_base = {1, shape.fps};
      video_->framerate = {shape.fps, 1};
      video_->pix_fmt = std::string(shape.codec) == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
      video_->gop_size = 12;
      // Without B-frames the packets leave the encoder in the order in which they are shown.
      video_->max_b_frames = 0;
      // Near-lossless, so that sampled colours are what was drawn.
      video_->flags |= AV_CODEC_FLAG_QSCALE;
      video_->global_quality = FF_QP2LAMBDA * 2;
      // Containers with this flag keep the codec headers outside the packets. The encoder has to
      // know before it is opened, as it produces them then.
      if (out_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(video_, codec, nullptr) < 0) return "video encoder does not open";
      // Copied only after opening, so that the headers the encoder made are included.
      avcodec_parameters_from_context(videoStream_->codecpar, video_);
      // This is only a request: writing the file header may choose another time base, which is why
      // Send rescales every packet.
      videoStream_->time_base = video_->time_base;
      // Both sizes are equal, so this converts only the pixel format.
      sws_ = sws_getContext(shape.width, shape.height, AV_PIX_FMT_RGB24, shape.width, shape.height,
                            video_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    }
    if (shape.audioRate > 0) {
      const AVCodec* codec = avcodec_find_encoder_by_name(shape.audioCodec);
      if (!codec) return std::string("no encoder ") + shape.audioCodec;
      audioStream_ = avformat_new_stream(out_, nullptr);
      audio_ = avcodec_alloc_context3(codec);
      // The first format the encoder takes of those the tone is written in.
      audio_->sample_fmt = AV_SAMPLE_FMT_NONE;
      for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLT ||
            *f == AV_SAMPLE_FMT_FLTP) {
          audio_->sample_fmt = *f;
          break;
        }
      }
      // An encoder that lists no formats is given 16-bit samples.
      if (!codec->sample_fmts) audio_->sample_fmt = AV_SAMPLE_FMT_S16;
      if (audio_->sample_fmt == AV_SAMPLE_FMT_NONE) return "no sample format for the tone";
      audio_->sample_rate = shape.audioRate;
      av_channel_layout_default(&audio_->ch_layout, shape.audioChannels);
      audio_->time_base = {1, shape.audioRate};
      audio_->bit_rate = 128000;
      if (out_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(audio_, codec, nullptr) < 0) return "audio encoder does not open";
      // An encoder with a fixed frame size must get exactly that many samples in each block but
      // the last. PCM encoders report no frame size, so the clip's own block size or the default
      // of 1024 applies.
      if (audio_->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        audioBlock_ = audio_->frame_size;
      else if (shape.audioBlock > 0)
        audioBlock_ = shape.audioBlock;
      avcodec_parameters_from_context(audioStream_->codecpar, audio_);
      audioStream_->time_base = audio_->time_base;
    }
    lag_ = shape.audioFileLagMs;
    if (avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot create " + path;
    if (avformat_write_header(out_, nullptr) < 0) return "cannot write the header";

    // 25 frames at 25 a second give 1000 ms, which is 22050 samples at the default rate.
    const int audioMs = shape.audioMs >= 0 ? shape.audioMs : shape.frames * 1000 / shape.fps;
    const int64_t totalSamples = shape.audioRate > 0 ? int64_t{shape.audioRate} * audioMs / 1000 : 0;
    const int64_t startSamples = int64_t{shape.audioRate} * shape.audioStartMs / 1000;
    int frame = 0;
    int64_t sample = 0;
    // Pictures and sound in time order.
    while (frame < shape.frames || sample < totalSamples) {
      // Compares frame / fps with sample / rate, multiplied out to stay in integers. On a tie
      // sound goes first. At 22050 Hz and 25 fps a frame lasts 882 samples, so after the first
      // block of 1024, frames 0 and 1 are due before the next block.
      const bool videoNext =
          frame < shape.frames &&
          (sample >= totalSamples ||
           int64_t{frame} * shape.audioRate < (sample + startSamples) * shape.fps);
      if (videoNext) {
        if (!Picture(shape, frame)) return "video encoding failed";
        ++frame;
      } else {
        const int n = static_cast<int>(std::min<int64_t>(audioBlock_, totalSamples - sample));
        if (!Sound(shape, sample, n, startSamples)) return "audio encoding failed";
        sample += n;
      }
    }
    // A null frame makes the encoder give out what it still holds. This has to come before the
    // trailer, or the end of the clip would be lost.
    if (video_ && !Send(video_, videoStream_, nullptr)) return "video flush failed";
    if (audio_ && !Send(audio_, audioStream_, nullptr)) return "audio flush failed";
    if (!WriteHeld(shape.audioFileLagMs)) return "cannot write the packets";
    if (av_write_trailer(out_) < 0) return "cannot write the trailer";
    return {};
  }

 private:
  // Passes one frame to the encoder and takes every packet that is ready. EAGAIN means it wants
  // more input and EOF that it is drained, so both end the loop as success.
  bool Send(AVCodecContext* c, AVStream* s, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(c, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet_, c->time_base, s->time_base);
      packet_->stream_index = s->index;
      if (lag_ != 0) {
        // The clone keeps its own reference to the data, so packet_ can be emptied for the next
        // one.
        held_.push_back(av_packet_clone(packet_));
        av_packet_unref(packet_);
        continue;
      }
      if (av_interleaved_write_frame(out_, packet_) < 0) return false;
    }
  }

  // The held packets in the order of their time, sound moved by `lag`.
  bool WriteHeld(int lag) {
    auto key = [&](const AVPacket* p) {
      const AVStream* s = out_->streams[p->stream_index];
      // Streams have different time bases, so the packets are compared in milliseconds.
      const int64_t ms = av_rescale_q(p->dts != AV_NOPTS_VALUE ? p->dts : p->pts, s->time_base, {1, 1000});
      // With a lag of 500, sound for 200 ms is sorted as 700. Only its place in the file moves;
      // its timestamp stays.
      return s == audioStream_ ? ms + lag : ms;
    };
    // Packets with the same millisecond must keep their encoding order, hence the stable sort.
    std::stable_sort(held_.begin(), held_.end(),
                     [&](const AVPacket* a, const AVPacket* b) { return key(a) < key(b); });
    bool ok = true;
    for (AVPacket*& p : held_) {
      // The interleaving call would reorder the packets by time and undo the lag. After a failure
      // the remaining packets are only freed.
      if (ok && av_write_frame(out_, p) < 0) ok = false;
      av_packet_free(&p);
    }
    held_.clear();
    return ok;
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
    // Pictures and sound share frame_. Its old buffer may still be referenced by the encoder, so
    // each frame gets a new one.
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

  bool Sound(const ClipShape& shape, int64_t first, int count, int64_t start) {
    av_frame_unref(frame_);
    frame_->format = audio_->sample_fmt;
    frame_->sample_rate = shape.audioRate;
    frame_->nb_samples = count;
    if (av_channel_layout_copy(&frame_->ch_layout, &audio_->ch_layout) < 0) return false;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    const AVSampleFormat format = audio_->sample_fmt;
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < count; ++i) {
      // Time counts from the start of the whole tone, so the wave continues without a jump from
      // block to block. The start offset changes only the timestamp below.
      const double t = static_cast<double>(first + i) / shape.audioRate;
      // The amplitude must stay within 32767 to fit the sample type.
      const auto v = static_cast<int16_t>(std::lround(shape.amplitude * std::sin(2 * M_PI * shape.toneHz * t)));
      for (int c = 0; c < shape.audioChannels; ++c) {
        // Planar formats have one plane per channel, the others mix the channels in plane 0. In
        // stereo, sample 5 of the second channel is entry 5 of plane 1 or entry 11 of plane 0.
        const size_t at = planar ? static_cast<size_t>(i) : static_cast<size_t>(i * shape.audioChannels + c);
        uint8_t* plane = frame_->extended_data[planar ? c : 0];
        // Write accepts only 16-bit and float formats, so the other branch is float, scaled to the
        // range of -1 to 1.
        if (format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P)
          reinterpret_cast<int16_t*>(plane)[at] = v;
        else
          reinterpret_cast<float*>(plane)[at] = static_cast<float>(v) / 32768.0f;
      }
    }
    frame_->pts = first + start;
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
  int audioBlock_ = 1024;
  int lag_ = 0;
  std::vector<AVPacket*> held_;
};

}  // namespace detail

// Writes the clip; empty on success, otherwise what went wrong.
inline std::string WriteClip(const std::string& path, const ClipShape& shape) {
  // The destructor closes the file before the caller gets the result, so the clip can be opened
  // right away.
  detail::CEncoder encoder;
  return encoder.Write(path, shape);
}

}  // namespace movietest
