/*
 * Checks the way from raw RIFF bytes to filled sound regions: FindChunk walks the chunks, OpenWave
 * accepts or refuses a file, and ReadWave fills regions with looping, silence and format
 * conversion. The waves are built in memory, written to a temporary directory and opened through a
 * CDiskFile. The test and its CWaveReader share that CDiskFile, so the tests can ask it directly
 * whether it is open and how much data was found. ReadWave delivers sound only after OpenWave has
 * succeeded, and ReadAll calls it region by region until it returns false.
 */
#include "media/wave_reader.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

using namespace soundtest;

// The format a reader is given is the target of its output: 44100 Hz 16-bit waves with the same
// channel count go through as they are, others are converted to it.
const platform::AudioFormat kMono{44100, 1, platform::SampleType::S16};
const platform::AudioFormat kStereo{44100, 2, platform::SampleType::S16};

// Joins little-endian byte pairs into signed samples, so 0x00 0x40 becomes 16384 and 0xFF 0xFF
// becomes -1. With an odd n the last byte is ignored, since n / 2 rounds down.
std::vector<int16_t> Samples(const uint8_t* bytes, size_t n) {
  std::vector<int16_t> s(n / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return s;
}

// The result has three kinds of value: the size of the chunk's body if it is found, -1 if the file
// is RIFF but the walk ends without the chunk, and 0 if there is no RIFF header at all.
TEST(FindChunk, WalksChunksAndReportsWhatItFinds) {
  const std::string data = Pcm16({1, 2, 3});
  struct Case {
    const char* what;
    std::string file;
    const char* id;
    int64_t size;
    // For a plain file this is 12 bytes of RIFF header, 24 of format chunk and 8 of data header,
    // so 44. An odd chunk "LIST" with 3 bytes takes 8 + 3 + 1 pad = 12.
    int64_t bodyAt;  // file position after the walk, -1: not checked
  } cases[] = {
      {"data after fmt", Riff(FormatChunk() + Chunk("data", data)), "data", 6, 12 + 24 + 8},
      // The pad byte of an odd-sized chunk is stepped over.
      {"data after odd chunk", Riff(Chunk("LIST", "abc") + Chunk("data", data)), "data", 6, 12 + 12 + 8},
      {"first of two", Riff(Chunk("data", data) + Chunk("data", "xy")), "data", 6, 20},
      {"absent", Riff(FormatChunk()), "data", -1, -1},
      {"not riff", "RIFX" + std::string(40, '\0'), "data", 0, -1},
      {"shorter than a header", "RIF", "data", 0, -1},
      {"no form type", "RIFF" + U32Le(4), "data", -1, -1},
      {"header cut short", Riff("dat"), "data", -1, -1},
      // A size that runs past the end hides everything after it.
      {"lying size", Riff(Chunk("LIST", "abcd", 0x7FFFFFF0) + Chunk("data", data)), "data", -1, -1},
      {"size of every bit", Riff(Chunk("LIST", "", 0xFFFFFFFF)), "data", -1, -1},
  };
  CTempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("t.wav", c.file);
    CDiskFile file;
    ASSERT_TRUE(file.Open("t.wav", "r"));
    EXPECT_EQ(FindChunk(file, c.id), c.size);
    if (c.bodyAt >= 0) {
      // A seek by 0 from the current position only reports it. The walk has to stop on the first
      // byte of the chunk's body, because the samples are read from there.
      EXPECT_EQ(file.Seek(0, platform::SeekOrigin::Current), c.bodyAt);
    }
  }
}

// The size a header claims is an upper limit only. The size kept is cut to what the file holds and
// then to whole frames: 200 bytes with eight 16-bit channels are 12.5 frames of 16 bytes, so 12
// frames or 192 bytes remain. A wave with nothing left to play is refused. Rates from 1000 to
// 384000 Hz and one to eight channels pass, with both rate limits and the upper channel limit
// included.
TEST(OpenWave, OpensAtTheSampleDataOrRefuses) {
  const std::string data = Pcm16(Ramp(100));
  struct Case {
    const char* what;
    std::string file;
    bool opens;
    uint32_t size;
  } cases[] = {
      {"plain", Riff(FormatChunk() + Chunk("data", data)), true, 200},
      {"no format chunk: the channel's format", Riff(Chunk("data", data)), true, 200},
      {"data running past the end is cut to the file", Riff(FormatChunk()) + "data" + U32Le(100000) + data, true, 200},
      {"odd byte at the end is not a sample", Riff(FormatChunk()) + "data" + U32Le(201) + data + "x", true, 200},
      {"empty data chunk", Riff(FormatChunk() + Chunk("data", "")), false, 0},
      {"no data chunk", Riff(FormatChunk() + Chunk("LIST", data)), false, 0},
      {"shorter than its header", Riff(FormatChunk()).substr(0, 30), false, 0},
      {"header without samples", Riff(FormatChunk()) + "data" + U32Le(100), false, 0},
      {"not riff", std::string(300, 'x'), false, 0},
      {"compressed samples", Riff(FormatChunk(1, 44100, 4, 2) + Chunk("data", data)), false, 0},
      {"no channels", Riff(FormatChunk(0, 44100, 16) + Chunk("data", data)), false, 0},
      // Headers claiming what no sound has.
      {"999 Hz", Riff(FormatChunk(1, 999, 16) + Chunk("data", data)), false, 0},
      {"1 Hz", Riff(FormatChunk(1, 1, 16) + Chunk("data", data)), false, 0},
      {"384001 Hz", Riff(FormatChunk(1, 384001, 16) + Chunk("data", data)), false, 0},
      {"nine channels", Riff(FormatChunk(9, 44100, 16) + Chunk("data", data)), false, 0},
      {"1000 Hz", Riff(FormatChunk(1, 1000, 16) + Chunk("data", data)), true, 200},
      {"384000 Hz", Riff(FormatChunk(1, 384000, 16) + Chunk("data", data)), true, 200},
      {"eight channels", Riff(FormatChunk(8, 44100, 16) + Chunk("data", data)), true, 192},
  };
  CTempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("t.wav", c.file);
    CDiskFile file;
    CWaveReader reader(file, kMono);
    EXPECT_EQ(reader.OpenWave("t.wav"), c.opens);
    // A refused wave must leave the file closed, even where the refusal comes after the file was
    // opened and its chunks were read.
    EXPECT_EQ(file.IsOpen(), c.opens);
    if (c.opens) {
      // The size is checked only for waves that open; for a refused one nothing is said about it.
      EXPECT_EQ(file.waveDataSize, c.size);
    }
  }
  CDiskFile file;
  CWaveReader reader(file, kMono);
  EXPECT_FALSE(reader.OpenWave("missing.wav"));
}

// Fills regions of `region` samples until the reader reports the end (or
// `maxFills`), and gives all samples delivered, the statuses and the loop
// count left.
struct Reading {
  std::vector<int16_t> samples;
  std::vector<bool> statuses;
  uint8_t loop;
};

// The region is counted in samples and the buffer in bytes, two for each. The loop count is a copy
// that ReadWave counts down across the fills, so the caller's value stays as it was and what is
// left comes back in the result. The region of the last, false fill is kept as well, which lets
// the tests check that it is silent.
Reading ReadAll(CWaveReader& reader, size_t region, uint8_t loop, int maxFills) {
  Reading r;
  std::vector<uint8_t> buffer(region * 2);
  for (int i = 0; i < maxFills; ++i) {
    // The filler is not zero, so any byte ReadWave leaves unwritten shows up as a wrong sample
    // instead of passing for silence.
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    bool status = reader.ReadWave(buffer.data(), static_cast<uint32_t>(buffer.size()), loop);
    r.statuses.push_back(status);
    auto s = Samples(buffer.data(), buffer.size());
    r.samples.insert(r.samples.end(), s.begin(), s.end());
    if (!status) break;
  }
  r.loop = loop;
  return r;
}

// Counts 0 and 1 both play the clip once. With count 3 and regions of 25, the first fill takes 25
// samples, the second the last 5 and then 20 of silence, and the third is all silence and returns
// false. So 30 samples are heard out of 75.
TEST(ReadWave, PlaysTheLoopCountAndThenSilence) {
  const std::vector<int16_t> clip = Ramp(10);
  struct Case {
    uint8_t loop;
    size_t region;
    int passes;
  } cases[] = {
      {0, 8, 1}, {1, 8, 1}, {3, 8, 3}, {2, 10, 2},
      // Regions longer than the clip wrap as often as it takes.
      {3, 25, 3}, {7, 4, 7},
  };
  CTempDir dir(true);
  dir.Write("t.wav", Wav(clip));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << int(c.loop) << " region " << c.region);
    CDiskFile file;
    CWaveReader reader(file, kMono);
    ASSERT_TRUE(reader.OpenWave("t.wav"));
    Reading r = ReadAll(reader, c.region, c.loop, 100);
    // The fill that reaches the end still reports data; the next is silent
    // and ends the sound.
    ASSERT_GE(r.statuses.size(), 2u);
    EXPECT_TRUE(r.statuses[r.statuses.size() - 2]);
    EXPECT_FALSE(r.statuses.back());
    size_t heard = clip.size() * static_cast<size_t>(c.passes);
    ASSERT_GE(r.samples.size(), heard);
    for (size_t i = 0; i < heard; ++i) ASSERT_EQ(r.samples[i], clip[i % clip.size()]) << i;
    for (size_t i = heard; i < r.samples.size(); ++i) ASSERT_EQ(r.samples[i], 0) << i;
    // Reaching the end uses up the count and closes the file, so another sound can be opened on
    // it.
    EXPECT_EQ(r.loop, 0);
    EXPECT_FALSE(file.IsOpen());
  }
}

// The count 255 is not counted down and the sound never ends by itself. 50 fills of 7 samples give
// 350, or 35 passes over the clip. As 7 does not divide 10, the seam between passes falls at
// changing places within a region.
TEST(ReadWave, LoopCount255RepeatsWithoutAGap) {
  const std::vector<int16_t> clip = Ramp(10);
  CTempDir dir(true);
  dir.Write("t.wav", Wav(clip));
  CDiskFile file;
  CWaveReader reader(file, kMono);
  ASSERT_TRUE(reader.OpenWave("t.wav"));
  Reading r = ReadAll(reader, 7, 255, 50);
  ASSERT_EQ(r.samples.size(), 350u);
  for (size_t i = 0; i < r.samples.size(); ++i) ASSERT_EQ(r.samples[i], clip[i % 10]) << i;
  EXPECT_EQ(r.loop, 255);
}

// Without an open wave the region is still overwritten with silence, so a caller that plays it
// despite the false result gets no stale bytes. A null region returns false too.
TEST(ReadWave, ClosedFileAndNullRegion) {
  CDiskFile file;
  CWaveReader reader(file, kMono);
  uint8_t loop = 0;
  std::vector<uint8_t> buffer(16, 0xAB);
  EXPECT_FALSE(reader.ReadWave(buffer.data(), 16, loop));
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0));
  EXPECT_FALSE(reader.ReadWave(nullptr, 16, loop));
}

// Looping has to go by the samples present, not by the claimed size: two passes of 30 make 60
// samples. With regions of 16 the fourth fill holds 12 samples and 4 of silence, and the fifth
// ends the sound.
TEST(ReadWave, TruncatedDataPlaysWhatIsThereThenEnds) {
  // The data chunk claims a second of sound; 30 samples are in the file.
  const std::vector<int16_t> clip = Ramp(30);
  CTempDir dir(true);
  dir.Write("t.wav", Riff(FormatChunk()) + "data" + U32Le(88200) + Pcm16(clip));
  CDiskFile file;
  CWaveReader reader(file, kMono);
  ASSERT_TRUE(reader.OpenWave("t.wav"));
  Reading r = ReadAll(reader, 16, 2, 10);
  ASSERT_FALSE(r.statuses.back());
  for (size_t i = 0; i < 60; ++i) ASSERT_EQ(r.samples[i], clip[i % 30]) << i;
  for (size_t i = 60; i < r.samples.size(); ++i) ASSERT_EQ(r.samples[i], 0) << i;
}

TEST(ReadWave, ConvertsOtherFormatsToTheChannels) {
  // A constant level survives every conversion, so the converted stream is
  // easy to check: its length follows the rate and its level the source.
  struct Case {
    const char* what;
    std::string file;
    platform::AudioFormat target;
    size_t sourceFrames;
    double rateFactor;
    // Zero means the exact level is not checked, only that the sound stays above 4000. The 8-bit
    // case expects (0xC0 - 0x80) * 256 = 16384.
    int level;
  } cases[] = {
      {"22050 Hz mono on a mono channel", Wav(std::vector<int16_t>(2205, 8000), 1, 22050), kMono, 2205, 2.0, 8000},
      {"48000 Hz mono", Wav(std::vector<int16_t>(4800, 8000), 1, 48000), kMono, 4800, 44100.0 / 48000, 8000},
      {"stereo on a mono channel", Wav(std::vector<int16_t>(4410 * 2, 8000), 2, 44100), kMono, 4410, 1.0, 0},
      {"mono on a stereo channel", Wav(std::vector<int16_t>(4410, 8000), 1, 44100), kStereo, 4410, 1.0, 0},
      {"8-bit", Riff(FormatChunk(1, 44100, 8) + Chunk("data", std::string(4410, '\xC0'))), kMono, 4410, 1.0, 16384},
  };
  CTempDir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("t.wav", c.file);
    CDiskFile file;
    CWaveReader reader(file, c.target);
    ASSERT_TRUE(reader.OpenWave("t.wav"));
    EXPECT_TRUE(reader.Converting());
    uint8_t loop = 3;
    std::vector<int16_t> out;
    // 1000 frames of 16-bit samples, so 100 fills leave ample room for the 13230 frames that three
    // passes come to.
    std::vector<uint8_t> region(2000 * c.target.channels);
    for (int i = 0; i < 100; ++i) {
      bool status = reader.ReadWave(region.data(), static_cast<uint32_t>(region.size()), loop);
      auto s = Samples(region.data(), region.size());
      out.insert(out.end(), s.begin(), s.end());
      if (!status) break;
    }
    EXPECT_EQ(loop, 0);
    auto [first, last] = Span(out);
    double frames = static_cast<double>(last - first) / c.target.channels;
    // The tolerance covers all three passes together, so a gap or loss at each loop seam would add
    // up and show.
    EXPECT_NEAR(frames, 3 * c.sourceFrames * c.rateFactor, 64);
    // In the middle of the sound, the level of the source.
    int mid = out[(first + last) / 2 & ~size_t{1}];
    // Masking the lowest bit makes the index even, which on a stereo channel is a left sample.
    if (c.level) {
      EXPECT_NEAR(mid, c.level, 200);
    } else {
      EXPECT_GT(mid, 4000);
    }
  }
}

TEST(ReadWave, SameFormatIsNotConverted) {
  CTempDir dir(true);
  dir.Write("m.wav", Wav(Ramp(10), 1));
  dir.Write("s.wav", Wav(Ramp(10), 2));
  CDiskFile file;
  CWaveReader mono(file, kMono);
  ASSERT_TRUE(mono.OpenWave("m.wav"));
  EXPECT_FALSE(mono.Converting());
  // The second reader opens its wave through the same file object while the first wave has not
  // been played to its end.
  CWaveReader stereo(file, kStereo);
  ASSERT_TRUE(stereo.OpenWave("s.wav"));
  EXPECT_FALSE(stereo.Converting());
}

}  // namespace
