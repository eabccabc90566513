/*
 * Checks the movie decoder against small clips that the tests write themselves, so the right
 * picture and sound are known in advance. A test writes a clip into a temporary directory, opens
 * it by its bare name, and drains it with ReadAll, which sorts the items into frames and one run
 * of sound. An output size is set between opening and the first read. Lossy codecs shift colours a
 * little, so pixels are compared with Near, while sizes and picture times must match exactly.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/movie_fixture.h"

namespace {

using movietest::ClipShape;
using movietest::Near;
using platform::MovieFrame;
using platform::MovieItem;

// Everything one movie gave: the pictures in order, the sound of all audio items joined together,
// and the item that stopped the reading.
struct Decoded {
  std::vector<MovieFrame> frames;
  std::vector<uint8_t> pcm;
  MovieItem last = MovieItem::End;
};

Decoded ReadAll(platform::IMovieDecoder& movie) {
  Decoded d;
  // The bound keeps a decoder that never reports an end from hanging the test.
  for (int guard = 0; guard < 100000; ++guard) {
    MovieFrame frame;
    // The same sound buffer is passed on every turn, so this relies on Read adding to it and not
    // replacing it. The frame is new each time because its pixels are moved away below.
    MovieItem item = movie.Read(&frame, &d.pcm);
    if (item == MovieItem::Video) {
      d.frames.push_back(std::move(frame));
      continue;
    }
    if (item == MovieItem::Audio) continue;
    d.last = item;
    break;
  }
  return d;
}

// A pixel of a bottom-up frame, by top-down row.
uint32_t At(const MovieFrame& f, int x, int y) {
  // In a 160x120 frame, the point (80, 60) is in buffer row 119 - 60 = 59, at index 59 * 160 + 80
  // = 9520.
  return f.pixels[static_cast<size_t>(f.height - 1 - y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)];
}

// A failure is only recorded here, since a fatal assertion cannot be used in a function that
// returns a value. Callers must check the pointer before using it.
std::unique_ptr<platform::IMovieDecoder> Open(const char* name) {
  std::string error;
  auto movie = platform::OpenMovie(name, &error);
  EXPECT_TRUE(movie) << error;
  return movie;
}

TEST(MovieDecoder, GivesEveryPictureOnTimeAndTheWholeSound) {
  CTempDir dir(true);
  // WriteClip returns an error text, and an empty one means that the clip was written.
  ASSERT_EQ(movietest::WriteClip((dir.path() / "clip.avi").string(), movietest::QuarterColourClip()), "");
  auto movie = Open("clip.avi");
  ASSERT_TRUE(movie);
  const platform::MovieInfo& info = movie->Info();
  EXPECT_TRUE(info.hasVideo);
  EXPECT_TRUE(info.hasAudio);
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.height, 120);
  EXPECT_NEAR(static_cast<double>(info.durationMs), 1000, 50);

  Decoded d = ReadAll(*movie);
  EXPECT_EQ(d.last, MovieItem::End);
  ASSERT_EQ(d.frames.size(), 25u);
  for (size_t i = 0; i < d.frames.size(); ++i) {
    SCOPED_TRACE(i);
    const MovieFrame& f = d.frames[i];
    EXPECT_EQ(f.timeMs, static_cast<int64_t>(i) * 40);
    EXPECT_EQ(f.durationMs, 40);
    ASSERT_EQ(f.width, 160);
    ASSERT_EQ(f.height, 120);
    ASSERT_EQ(f.pixels.size(), 160u * 120u);
    // The 25 pictures are split over four colours by integer division: 0 to 6 show the first, 7 to
    // 12 the second, 13 to 18 the third and 19 to 24 the last.
    const uint32_t want = movietest::kQuarterColours[i * 4 / 25];
    EXPECT_TRUE(Near(At(f, 80, 60), want)) << std::hex << At(f, 80, 60);
    // The top byte is set to opaque in every pixel, which Near is not asked to check.
    EXPECT_EQ(At(f, 80, 60) >> 24, 0xFFu);
  }

  // One second of a 440 Hz tone at 22050 Hz mono, as 44100 Hz stereo.
  const size_t frames = d.pcm.size() / 4;
  // A sound frame is two 16-bit samples, 4 bytes. Resampling may gain or lose a few frames, so 1%
  // is allowed.
  EXPECT_NEAR(static_cast<double>(frames), 44100, 441);
  std::vector<int16_t> s(d.pcm.size() / 2);
  std::memcpy(s.data(), d.pcm.data(), s.size() * 2);
  int crossings = 0;
  int16_t peak = 0;
  // Only the time from 0.1 s to 0.9 s is examined, which keeps the edges of the resampled tone out
  // of the count.
  for (size_t i = 4410; i + 1 < 4410 * 9; ++i) {
    EXPECT_EQ(s[2 * i], s[2 * i + 1]) << i;  // both sides alike
    if ((s[2 * i] < 0) != (s[2 * i + 2] < 0)) ++crossings;
    peak = std::max<int16_t>(peak, s[2 * i]);
  }
  // A sine crosses zero twice a period: 2 * 440 * 0.8 s makes 704 crossings. The peak check below
  // rules out a signal that is merely faint noise.
  EXPECT_NEAR(crossings, 2 * 440 * 0.8, 8);
  EXPECT_GT(peak, 5000);

  // The end stays the end.
  MovieFrame f;
  EXPECT_EQ(movie->Read(&f, &d.pcm), MovieItem::End);
}

// One clip is enlarged and the other reduced. 800x608 is not the 4:3 of the sources, so the
// picture must fill both sides without bars.
TEST(MovieDecoder, StretchesToTheOutputSizeBottomUp) {
  CTempDir dir(true);
  struct Case {
    const char* name;
    const char* container;
    const char* codec;
    int width, height;
  } cases[] = {
      {"small.avi", "avi", "mpeg4", 160, 120},
      {"large.mkv", "matroska", "mjpeg", 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipShape shape;
    shape.width = c.width;
    shape.height = c.height;
    shape.frames = 2;
    // A rate of 0 gives a clip without a sound track, which the checks on hasAudio and pcm depend
    // on.
    shape.audioRate = 0;
    shape.container = c.container;
    shape.codec = c.codec;
    // Red above, blue below; green in the left quarter.
    shape.pixel = [&](int, int x, int y) -> uint32_t {
      if (x < c.width / 4) return 0x00FF00;
      return y < c.height / 2 ? 0xFF0000 : 0x0000FF;
    };
    ASSERT_EQ(movietest::WriteClip((dir.path() / c.name).string(), shape), "");
    auto movie = Open(c.name);
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->Info().hasAudio);
    // The size has to be set before reading, so that the first frame already has it.
    ASSERT_TRUE(movie->SetVideoSize(800, 608));
    Decoded d = ReadAll(*movie);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(d.pcm.empty());
    const MovieFrame& f = d.frames[0];
    ASSERT_EQ(f.width, 800);
    ASSERT_EQ(f.height, 608);
    ASSERT_EQ(f.pixels.size(), 800u * 608u);
    EXPECT_TRUE(Near(At(f, 400, 10), 0xFF0000)) << std::hex << At(f, 400, 10);
    // In 608 rows the colours meet at row 304, and the green quarter ends at column 200. Rows 290
    // and 320 lie close to either side of that edge, and column 799 shows that the stretch reaches
    // the last pixel.
    EXPECT_TRUE(Near(At(f, 799, 290), 0xFF0000));
    EXPECT_TRUE(Near(At(f, 400, 600), 0x0000FF));
    EXPECT_TRUE(Near(At(f, 799, 320), 0x0000FF));
    EXPECT_TRUE(Near(At(f, 100, 300), 0x00FF00));
    EXPECT_TRUE(Near(At(f, 250, 200), 0xFF0000));
    EXPECT_TRUE(Near(At(f, 250, 400), 0x0000FF));
    // Row 0 of the buffer is the bottom of the picture.
    EXPECT_TRUE(Near(f.pixels[400], 0x0000FF));
  }
}

TEST(MovieDecoder, OutputSizeMustBeSensible) {
  CTempDir dir(true);
  ClipShape shape = movietest::QuarterColourClip();
  shape.frames = 1;
  ASSERT_EQ(movietest::WriteClip((dir.path() / "clip.avi").string(), shape), "");
  auto movie = Open("clip.avi");
  ASSERT_TRUE(movie);
  for (auto [w, h] : {std::pair{0, 600}, {800, 0}, {-1, 600}, {platform::kMaxMovieSide + 1, 600}}) {
    EXPECT_FALSE(movie->SetVideoSize(w, h)) << w << "x" << h;
  }
  // The limit itself is still accepted; only one more, as in the last pair above, is refused.
  EXPECT_TRUE(movie->SetVideoSize(platform::kMaxMovieSide, 2));
}

TEST(MovieDecoder, SoundOnlyFilePlaysWithoutPicture) {
  CTempDir dir(true);
  ClipShape shape;
  shape.frames = 0;
  shape.audioMs = 500;
  shape.audioRate = 44100;
  shape.audioChannels = 2;
  shape.container = "wav";
  ASSERT_EQ(movietest::WriteClip((dir.path() / "tone.wav").string(), shape), "");
  auto movie = Open("tone.wav");
  ASSERT_TRUE(movie);
  EXPECT_FALSE(movie->Info().hasVideo);
  EXPECT_TRUE(movie->Info().hasAudio);
  Decoded d = ReadAll(*movie);
  EXPECT_EQ(d.last, MovieItem::End);
  EXPECT_TRUE(d.frames.empty());
  // Half a second at 44100 Hz is 22050 frames of 4 bytes. The file already has the output rate and
  // channels, so the size is exact here, with no allowance for resampling.
  EXPECT_EQ(d.pcm.size(), 22050u * 4u);
}

// The name asked for differs from the file in the case of folder, name and extension, and uses a
// backslash, as Windows paths do.
TEST(MovieDecoder, FindsTheFileWhateverTheCaseAndSeparators) {
  CTempDir dir(true);
  ClipShape shape = movietest::QuarterColourClip();
  shape.frames = 1;
  std::filesystem::create_directories(dir.path() / "Movie");
  ASSERT_EQ(movietest::WriteClip((dir.path() / "Movie" / "OP.avi").string(), shape), "");
  EXPECT_TRUE(Open("movie\\op.AVI"));
}

TEST(MovieDecoder, RefusesWhatIsNoMovieWithAReason) {
  CTempDir dir(true);
  ClipShape shape = movietest::QuarterColourClip();
  // This clip is valid and is the one both playlists name, so their refusal cannot come from a
  // missing target.
  ASSERT_EQ(movietest::WriteClip((dir.path() / "real.avi").string(), shape), "");
  dir.Write("text.avi", "this is not a movie at all, only some words\n");
  dir.Write("empty.avi", "");
  dir.Write("noise.mpg", std::string(4096, '\x5A'));
  // Playlists would have the decoder open other files or addresses.
  dir.Write("list.ffconcat", "ffconcat version 1.0\nfile 'real.avi'\n");
  dir.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nreal.avi\n#EXT-X-ENDLIST\n");
  for (const char* name : {"missing.avi", "text.avi", "empty.avi", "noise.mpg", "list.ffconcat", "list.m3u8", ""}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(platform::OpenMovie(name, &error));
    EXPECT_FALSE(error.empty());
  }
  // Both pointers may be null: the result is still a plain failure, with no message written.
  EXPECT_FALSE(platform::OpenMovie(nullptr, nullptr));
}

}  // namespace
