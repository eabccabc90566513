extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

#include "tools/velmora-demo-assets/assets.h"

namespace demo {
namespace {

constexpr int kMovieW = 320;
constexpr int kMovieH = 240;
constexpr int kFps = 10;
constexpr int kSeconds = 3;
// Sound samples that go with one picture: 44100 / 10 = 4410. The sample rate must divide evenly by
// kFps, or the sound would come out shorter than the pictures.
constexpr int kAudioChunk = kRate / kFps;

// WriteMovie frees the codec context itself; the stream belongs to the AVFormatContext and goes
// with it.
struct Stream {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
};

// Sends one frame and writes whatever packets the encoder has ready, which may be none. A null
// frame starts the flush: held-back packets come out until AVERROR_EOF, and the encoder accepts no
// frames after that.
bool Drain(AVFormatContext* fmt, Stream& s, AVFrame* frame) {
  if (avcodec_send_frame(s.codec, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  bool ok = true;
  for (;;) {
    int r = avcodec_receive_packet(s.codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      ok = false;
      break;
    }
    // The muxer may have replaced the stream's time base when the header was written, so times
    // counted in 1/10 s or 1/44100 s are converted first.
    av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
    packet->stream_index = s.stream->index;
    // The muxer takes over the packet's data and leaves it blank, so one AVPacket serves the whole
    // loop.
    if (av_interleaved_write_frame(fmt, packet) < 0) ok = false;
  }
  av_packet_free(&packet);
  return ok;
}

}  // namespace

// A short opening: a sun rising over a horizon, with a rising tone.
bool WriteMovie(const Writer&, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "avi", file.c_str()) < 0 || !fmt) return false;
  fmt->flags |= AVFMT_FLAG_BITEXACT;
  Stream video, audio;
  bool ok = true;

  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  if (!vcodec || !acodec) {
    std::fprintf(stderr, "the movie encoders are missing\n");
    avformat_free_context(fmt);
    return false;
  }
  video.stream = avformat_new_stream(fmt, nullptr);
  video.codec = avcodec_alloc_context3(vcodec);
  video.codec->width = kMovieW;
  video.codec->height = kMovieH;
  video.codec->time_base = AVRational{1, kFps};
  video.codec->framerate = AVRational{kFps, 1};
  video.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  video.codec->gop_size = kFps;
  video.codec->bit_rate = 400000;
  // With one thread the encoded bytes do not depend on the machine's processor count.
  video.codec->thread_count = 1;
  video.codec->flags |= AV_CODEC_FLAG_BITEXACT;
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) video.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  audio.stream = avformat_new_stream(fmt, nullptr);
  audio.codec = avcodec_alloc_context3(acodec);
  audio.codec->sample_rate = kRate;
  audio.codec->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&audio.codec->ch_layout, 1);
  audio.codec->time_base = AVRational{1, kRate};
  audio.codec->flags |= AV_CODEC_FLAG_BITEXACT;
  // The encoders must be open before their parameters are copied, since opening them fills in
  // values the muxer needs.
  ok = avcodec_open2(video.codec, vcodec, nullptr) >= 0 && avcodec_open2(audio.codec, acodec, nullptr) >= 0 &&
       avcodec_parameters_from_context(video.stream->codecpar, video.codec) >= 0 &&
       avcodec_parameters_from_context(audio.stream->codecpar, audio.codec) >= 0;
  video.stream->time_base = video.codec->time_base;
  audio.stream->time_base = audio.codec->time_base;
  av_dict_set(&fmt->metadata, "encoder", "", 0);
  if (ok) ok = avio_open(&fmt->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0;
  if (ok) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "bitexact", 0);
    ok = avformat_write_header(fmt, &options) >= 0;
    av_dict_free(&options);
  }

  AVFrame* picture = av_frame_alloc();
  AVFrame* sound = av_frame_alloc();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = kMovieW;
  picture->height = kMovieH;
  sound->format = AV_SAMPLE_FMT_S16;
  sound->nb_samples = kAudioChunk;
  sound->sample_rate = kRate;
  av_channel_layout_default(&sound->ch_layout, 1);
  if (ok) ok = av_frame_get_buffer(picture, 0) >= 0 && av_frame_get_buffer(sound, 0) >= 0;

  for (int n = 0; ok && n < kFps * kSeconds; ++n) {
    // The encoder may still hold a reference to the last frame's buffers; this gives the frame
    // fresh ones in that case.
    ok = av_frame_make_writable(picture) >= 0 && av_frame_make_writable(sound) >= 0;
    if (!ok) break;
    const double t = double(n) / (kFps * kSeconds);
    const double sunY = 200 - 120 * t;
    for (int y = 0; y < kMovieH; ++y)
      for (int x = 0; x < kMovieW; ++x) {
        const bool sun = std::hypot(x - 160.0, y - sunY) < 30;
        const bool ground = y > 180;
        // The sky brightens with time and towards the horizon, up to about 60 + 116 + 36 = 212, so
        // the sun at 235 stays the brightest part.
        int luma = ground ? 30 : int(60 + 120 * t + y * 0.2);
        if (sun) luma = 235;
        picture->data[0][y * picture->linesize[0] + x] = uint8_t(luma);
      }
    for (int y = 0; y < kMovieH / 2; ++y)
      for (int x = 0; x < kMovieW / 2; ++x) {
        // Chroma planes have half the width and height, so chroma row y covers picture rows 2y and
        // 2y + 1.
        const bool ground = y * 2 > 180;
        picture->data[1][y * picture->linesize[1] + x] = uint8_t(ground ? 128 : 110);
        picture->data[2][y * picture->linesize[2] + x] = uint8_t(ground ? 128 : int(150 + 30 * t));
      }
    picture->pts = n;
    auto* pcm = reinterpret_cast<int16_t*>(sound->data[0]);
    for (int i = 0; i < kAudioChunk; ++i) {
      const double s = double(n * kAudioChunk + i) / kRate;
      // The phase is f * s = 330s + 110s², so the pitch heard is its slope, 330 + 220s: from 330
      // Hz to about 990 Hz after three seconds. Taking s from the movie's start keeps the wave
      // unbroken between chunks.
      const double f = 330 + 110 * s;
      pcm[i] = int16_t(6000 * std::sin(2 * 3.14159265358979 * f * s) * std::min(1.0, s * 4));
    }
    sound->pts = int64_t(n) * kAudioChunk;
    ok = Drain(fmt, video, picture) && Drain(fmt, audio, sound);
  }
  // Both encoders are flushed before the trailer, or packets they still hold would be lost.
  if (ok) ok = Drain(fmt, video, nullptr) && Drain(fmt, audio, nullptr);
  if (ok) ok = av_write_trailer(fmt) >= 0;
  av_frame_free(&picture);
  av_frame_free(&sound);
  avcodec_free_context(&video.codec);
  avcodec_free_context(&audio.codec);
  // Freeing the format context does not close the file, so that comes first; pb is null if opening
  // failed.
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  if (!ok) std::fprintf(stderr, "%s: the movie cannot be written\n", file.c_str());
  return ok;
}

}  // namespace demo
