// The sound of a movie against FFmpeg's own decode of the same file: every
// decoded block in order, resampled to the mix format. What the player
// makes heard must be that, without gaps or inserted silence, placed where
// the sound starts on the picture's clock, and all of it.
#include "media/movie_player.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/movie_fixture.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

constexpr int kMixRate = static_cast<int>(platform::kMovieAudioFormat.rate);

struct Reference {
  std::vector<int16_t> left;  // the mix format's left channel
  int64_t startMs = 0;        // of the first block, from the picture's start
  std::string error;
};

// Plain libav: the audio stream's blocks in decode order, one resampler for
// all of them, drained at the end.
Reference DecodeReference(const std::string& path) {
  Reference ref;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ref.error = "cannot open";
    return ref;
  }
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVCodecContext* context = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwrContext* swr = nullptr;
  bool first = true;
  if (context) context->pkt_timebase = format->streams[index]->time_base;
  if (!context || avcodec_parameters_to_context(context, format->streams[index]->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    ref.error = "no audio decoder";
  } else {
    int64_t videoStartMs = 0;
    if (video >= 0 && format->streams[video]->start_time != AV_NOPTS_VALUE)
      videoStartMs = av_rescale_q(format->streams[video]->start_time, format->streams[video]->time_base, {1, 1000});
    auto convert = [&](const AVFrame* in) {
      if (!swr) return;
      const int room = swr_get_out_samples(swr, in ? in->nb_samples : 0);
      std::vector<int16_t> out(static_cast<size_t>(std::max(room, 0)) * 2);
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
      const int got = swr_convert(swr, planes, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                  in ? in->nb_samples : 0);
      for (int i = 0; i < got; ++i) ref.left.push_back(out[2 * static_cast<size_t>(i)]);
    };
    auto drain = [&] {
      while (avcodec_receive_frame(context, frame) == 0) {
        if (first) {
          first = false;
          const int64_t ts = frame->best_effort_timestamp;
          if (ts != AV_NOPTS_VALUE)
            ref.startMs = av_rescale_q(ts, format->streams[index]->time_base, {1, 1000}) - videoStartMs;
          AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
          swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
          swr_init(swr);
        }
        convert(frame);
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) drain();
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    convert(nullptr);
  }
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return ref;
}

struct Clip {
  const char* name;
  const char* file;
  const char* container;
  const char* videoCodec;
  const char* audioCodec;
  int audioRate = 44100;
  int audioChannels = 2;
  int audioStartMs = 0;
  int audioBlock = 0;
  int audioFileLagMs = 0;
};

void PrintTo(const Clip& c, std::ostream* os) { *os << c.name; }

// The first index where the heard sound, placed at `offset`, leaves the
// reference (the reference's size when it never does), over `count`
// samples of it.
size_t FirstDeparture(const std::vector<int16_t>& heard, const std::vector<int16_t>& ref, int64_t offset,
                      size_t count) {
  constexpr int kTolerance = 2;
  for (size_t i = offset < 0 ? static_cast<size_t>(-offset) : 0; i < std::min(count, ref.size()); ++i) {
    const int64_t at = offset + static_cast<int64_t>(i);
    const int h = at < static_cast<int64_t>(heard.size()) ? heard[static_cast<size_t>(at)] : 0;
    if (std::abs(h - ref[i]) > kTolerance) return i;
  }
  return ref.size();
}

class MovieSoundTest : public testing::TestWithParam<Clip> {};

TEST_P(MovieSoundTest, IsHeardWholeAndContinuousInStepWithThePicture) {
  const Clip& c = GetParam();
  if (!avcodec_find_encoder_by_name(c.videoCodec) || !avcodec_find_encoder_by_name(c.audioCodec))
    GTEST_SKIP() << "no encoder " << c.videoCodec << " or " << c.audioCodec;
  CTempDir dir(true);
  movietest::ClipShape shape = movietest::QuarterColourClip();
  shape.frames = 30;
  shape.container = c.container;
  shape.codec = c.videoCodec;
  shape.audioCodec = c.audioCodec;
  shape.audioRate = c.audioRate;
  shape.audioChannels = c.audioChannels;
  shape.audioStartMs = c.audioStartMs;
  shape.audioMs = 1200 - c.audioStartMs;
  shape.audioBlock = c.audioBlock;
  shape.audioFileLagMs = c.audioFileLagMs;
  ASSERT_EQ(movietest::WriteClip((dir.path() / c.file).string(), shape), "");
  const Reference ref = DecodeReference((dir.path() / c.file).string());
  ASSERT_EQ(ref.error, "");
  ASSERT_GT(ref.left.size(), soundtest::FramesAt(500));

  soundtest::CSoundRig rig;
  MovieServices services;
  services.clock = &rig.clock;
  services.audio = &rig.audio;
  CMoviePlayer player(nullptr, services);
  ASSERT_TRUE(player.Open(c.file));
  ASSERT_TRUE(player.Play());
  bool over = false;
  while (!over && rig.clock.Now() < 4000) {
    rig.clock.AdvanceBy(10);
    over = !player.CollectEvents();
  }
  ASSERT_TRUE(over);
  player.Close();
  rig.clock.AdvanceBy(100);
  const std::vector<int16_t> heard = soundtest::Left(rig.Heard());

  // Where the reference lines up best, within a picture of where it
  // starts on the picture's clock.
  const int64_t frame = kMixRate / shape.fps;
  const int64_t expected = ref.startMs * kMixRate / 1000;
  int64_t offset = expected;
  size_t matched = 0;
  for (int64_t o = expected - frame; o <= expected + frame; ++o) {
    const size_t n = FirstDeparture(heard, ref.left, o, soundtest::FramesAt(300));
    if (n > matched) {
      matched = n;
      offset = o;
    }
  }
  // All of it, the same samples, save at most the last block (a picture's
  // worth of sound).
  const size_t whole = FirstDeparture(heard, ref.left, offset, ref.left.size());
  EXPECT_GE(whole + static_cast<size_t>(frame), ref.left.size())
      << c.name << ": the sound leaves the decoder's at " << whole * 1000.0 / kMixRate << " ms of "
      << ref.left.size() * 1000.0 / kMixRate << " ms, placed at " << offset * 1000.0 / kMixRate
      << " ms (starts at " << ref.startMs << " ms)";
  // Before it (and the sound's start), silence.
  for (int64_t i = 0; i < std::min<int64_t>(offset, static_cast<int64_t>(heard.size())); ++i)
    ASSERT_EQ(heard[static_cast<size_t>(i)], 0) << c.name << " at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, MovieSoundTest,
    testing::Values(
        Clip{"Mpeg4Mp3Avi", "mp3.avi", "avi", "mpeg4", "libmp3lame", 22050, 1},
        Clip{"Vp9VorbisWebm", "vorbis.webm", "webm", "libvpx-vp9", "libvorbis"},
        Clip{"TheoraVorbisOgg", "theora.ogv", "ogg", "libtheora", "libvorbis", 44100, 1},
        Clip{"Mpeg1Mp2Mpeg", "mp2.mpg", "mpeg", "mpeg1video", "mp2"},
        Clip{"Wmv2WmaAsf", "wma.wmv", "asf", "wmv2", "wmav2", 22050, 1},
        Clip{"Mpeg4AacMp4", "aac.mp4", "mp4", "mpeg4", "aac"},
        Clip{"MjpegPcmAvi", "pcm.avi", "avi", "mjpeg", "pcm_s16le", 22050, 1},
        // Sound that starts after the picture.
        Clip{"LateSoundMkv", "late.mkv", "matroska", "mpeg4", "pcm_s16le", 44100, 2, 300},
        Clip{"LateSoundMp4", "late.mp4", "mp4", "mpeg4", "aac", 22050, 1, 200},
        // Sound in blocks much shorter than a picture.
        Clip{"SmallBlocksAvi", "small.avi", "avi", "mpeg4", "pcm_s16le", 22050, 1, 0, 64},
        // Sound stored well after, or well before, the pictures it goes with.
        Clip{"SoundStoredLateMkv", "behind.mkv", "matroska", "mpeg4", "libvorbis", 44100, 2, 0, 0, 900},
        Clip{"SoundStoredEarlyAvi", "ahead.avi", "avi", "mpeg4", "libmp3lame", 44100, 2, 0, 0, -600}),
    [](const testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

}  // namespace
