#include "media/ogg_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/temp_dir.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

using namespace soundtest;

const platform::AudioFormat kMono{44100, 1, platform::SampleType::S16};

std::unique_ptr<uint8_t[]> Copy(const std::string& bytes) {
  auto p = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
  std::memcpy(p.get(), bytes.data(), bytes.size());
  return p;
}

TEST(MemorySource, CallbacksFollowTheirContract) {
  CMemorySource s;
  s.Attach(Copy("0123456789"), 10);
  char buf[16] = {};
  // Read counts bytes whatever the element size, cut to what is left.
  EXPECT_EQ(CMemorySource::Read(buf, 1, 4, &s), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(CMemorySource::Read(buf, 4, 3, &s), 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(CMemorySource::Read(buf, 1, 4, &s), 0u);
  EXPECT_EQ(CMemorySource::Read(buf, SIZE_MAX, 2, &s), 0u);

  struct SeekCase {
    int64_t offset;
    int origin;
    int result;
    long position;
  } seeks[] = {
      {3, 0, 0, 3}, {2, 1, 0, 5}, {-4, 1, 0, 1}, {-2, 2, 0, 8}, {0, 2, 0, 10},
      // Beyond the end, or an unknown origin: refused, position kept.
      {11, 0, -1, 10}, {1, 1, -1, 10}, {1, 2, -1, 10}, {0, 7, -1, 10},
      {-11, 2, -1, 10}, {0x100000003LL, 0, 0, 3},  // only the low 32 bits count
  };
  CMemorySource::Seek(&s, 10, 0);
  for (const SeekCase& c : seeks) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    EXPECT_EQ(CMemorySource::Seek(&s, c.offset, c.origin), c.result);
    EXPECT_EQ(CMemorySource::Tell(&s), c.position);
  }
  // A seek to the end succeeds and a read there gives nothing.
  EXPECT_EQ(CMemorySource::Seek(&s, 10, 0), 0);
  EXPECT_EQ(CMemorySource::Read(buf, 1, 1, &s), 0u);

  EXPECT_EQ(CMemorySource::Read(buf, 1, 1, nullptr), static_cast<size_t>(-1));
  EXPECT_EQ(CMemorySource::Seek(nullptr, 0, 0), -1);
  EXPECT_EQ(CMemorySource::Tell(nullptr), -1);
  EXPECT_EQ(CMemorySource::Close(nullptr), -1);
  EXPECT_EQ(CMemorySource::Close(&s), 0);
  EXPECT_EQ(s.size, 0u);
  EXPECT_EQ(s.Data(), nullptr);
}

// All samples delivered by fills of `region` samples until the stream
// reports its end (or `maxFills`).
std::vector<int16_t> ReadAll(COggStream& ogg, size_t region, uint8_t& loop, int maxFills,
                             std::vector<bool>* statuses = nullptr) {
  std::vector<int16_t> out;
  std::vector<uint8_t> buffer(region * 2);
  for (int i = 0; i < maxFills; ++i) {
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    bool status = ogg.ReadOgg(buffer.data(), static_cast<uint32_t>(buffer.size()), loop);
    if (statuses) statuses->push_back(status);
    for (size_t k = 0; k < region; ++k)
      out.push_back(static_cast<int16_t>(static_cast<uint16_t>(buffer[2 * k] | (buffer[2 * k + 1] << 8))));
    if (!status) break;
  }
  return out;
}

class OggStreamTest : public testing::Test {
 protected:
  // 0.1 s of a tone: 4410 samples.
  const std::vector<int16_t> tone = Sine(4410, 1, 441);
  const std::string file = EncodeOgg(tone, 1);
  CMemorySource source;
  COggStream ogg{kMono};

  void Open(const std::string& bytes) {
    source.Attach(Copy(bytes), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(ogg.OpenMemory(&source));
  }
};

TEST_F(OggStreamTest, LoopCountsGiveThatManyPasses) {
  struct Case {
    uint8_t loop;
    int passes;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.loop));
    Open(file);
    uint8_t loop = c.loop;
    std::vector<bool> statuses;
    // A region longer than the clip: the wraps happen inside it.
    auto out = ReadAll(ogg, 22050, loop, 10, &statuses);
    EXPECT_EQ(loop, 0);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0]);
    EXPECT_FALSE(statuses[1]);
    auto [first, last] = Span(out);
    EXPECT_LE(first, 8u);
    EXPECT_NEAR(static_cast<double>(last), 4410.0 * c.passes, 8);
    // Each pass decodes the same samples.
    for (int p = 1; p < c.passes; ++p)
      for (size_t i = 0; i < 4410; ++i) ASSERT_EQ(out[i], out[static_cast<size_t>(p) * 4410 + i]) << p << " " << i;
    // Silence after the last end, to the end of the region.
    for (size_t i = 4410 * static_cast<size_t>(c.passes); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    ogg.Close();
  }
}

TEST_F(OggStreamTest, LoopForeverFillsEveryRegion) {
  Open(file);
  uint8_t loop = 255;
  auto out = ReadAll(ogg, 22050, loop, 6);
  EXPECT_EQ(loop, 255);
  ASSERT_EQ(out.size(), 6u * 22050);
  for (size_t i = 4410; i < out.size(); ++i) ASSERT_EQ(out[i], out[i % 4410]) << i;
}

TEST_F(OggStreamTest, ClipInRegionsSmallerThanIt) {
  Open(file);
  uint8_t loop = 2;
  std::vector<bool> statuses;
  auto out = ReadAll(ogg, 1000, loop, 20, &statuses);
  EXPECT_EQ(statuses.size(), 10u);  // 8820 samples heard in 9 regions, then the end
  EXPECT_FALSE(statuses.back());
  auto [first, last] = Span(out);
  EXPECT_NEAR(static_cast<double>(last), 8820, 8);
}

TEST_F(OggStreamTest, OpenRefusesWhatIsNoVorbis) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "not an ogg file at all"},
      {"wav", Wav(Ramp(100))},
      {"headers cut", file.substr(0, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source.Attach(Copy(c.bytes), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_FALSE(ogg.OpenMemory(&source));
    EXPECT_FALSE(ogg.IsOpen());
    uint8_t region[64];
    EXPECT_EQ(ogg.ReadPcm(region, sizeof region), -1);
  }
  EXPECT_FALSE(ogg.OpenMemory(nullptr));
  EXPECT_FALSE(ogg.OpenFile("missing.ogg"));
}

// The stream with its identification header claiming another channel
// count and rate, the first page's checksum made anew.
std::string WithClaim(std::string bytes, uint8_t channels, uint32_t rate) {
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  const long headerLength = 27 + p[26];
  long bodyLength = 0;
  for (int i = 0; i < p[26]; ++i) bodyLength += p[27 + i];
  unsigned char* packet = p + headerLength;  // 1, "vorbis", version, channels, rate
  packet[11] = channels;
  for (int i = 0; i < 4; ++i) packet[12 + i] = static_cast<unsigned char>(rate >> (8 * i));
  ogg_page page{p, headerLength, packet, bodyLength};
  ogg_page_checksum_set(&page);
  return bytes;
}

TEST_F(OggStreamTest, OpenRefusesRatesAndChannelCountsNoSoundHas) {
  struct Case {
    uint8_t channels;
    uint32_t rate;
    bool opens;
  } cases[] = {
      {1, 44100, true}, {1, 1000, true},  {1, 384000, true}, {8, 44100, true},
      {1, 999, false},  {1, 1, false},    {1, 384001, false}, {9, 44100, false},
      {0, 44100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << int{c.channels});
    const std::string bytes = WithClaim(file, c.channels, c.rate);
    source.Attach(Copy(bytes), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(ogg.OpenMemory(&source), c.opens);
    EXPECT_EQ(ogg.IsOpen(), c.opens);
    ogg.Close();
  }
}

TEST_F(OggStreamTest, DamagedStreamsEndOrAreRefused) {
  // Four seconds of noise: many pages, most of them sound rather than headers.
  std::vector<int16_t> noise(4 * 44100);
  uint32_t seed = 1;
  for (int16_t& v : noise) v = static_cast<int16_t>(((seed = seed * 1103515245u + 12345u) >> 16) % 16000) - 8000;
  const std::string longFile = EncodeOgg(noise, 1);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"page bodies overwritten", [&] {
         std::string d = longFile;
         for (size_t i = d.size() * 6 / 10; i < d.size() * 6 / 10 + 300; ++i) d[i] = static_cast<char>(i * 7);
         return d;
       }()},
      {"middle third overwritten", [&] {
         std::string d = longFile;
         for (size_t i = d.size() / 3; i < d.size() * 2 / 3; ++i) d[i] = static_cast<char>(i * 13);
         return d;
       }()},
      {"tail cut off", longFile.substr(0, longFile.size() * 7 / 10)},
      {"pages repeated", longFile + longFile.substr(longFile.size() / 2)},
  };
  int opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemorySource bytes;  // outlives the stream that reads it
    COggStream stream{kMono};
    bytes.Attach(Copy(c.bytes), static_cast<uint32_t>(c.bytes.size()));
    if (!stream.OpenMemory(&bytes)) continue;  // refused: the channel does not start
    ++opened;
    uint8_t loop = 1;
    std::vector<bool> statuses;
    // Whatever the decoder makes of it, the sound ends within bounds.
    auto out = ReadAll(stream, 22050, loop, 20, &statuses);
    EXPECT_FALSE(statuses.back());
    EXPECT_GT(Energy(out, 0, 4410), 1e6);
  }
  EXPECT_GT(opened, 0);
}

TEST_F(OggStreamTest, StreamThatStopsGivingDataEnds) {
  Open(file);
  uint8_t region[2000];
  ASSERT_GT(ogg.ReadPcm(region, sizeof region), 0);
  // Pull the data out from under the decoder: a rewind then finds nothing,
  // and the fills after it are silence that ends the channel.
  source.Reset();
  uint8_t loop = 255;
  std::vector<bool> statuses;
  auto out = ReadAll(ogg, 22050, loop, 10, &statuses);
  EXPECT_FALSE(statuses.back());
  EXPECT_LE(statuses.size(), 3u);
}

TEST_F(OggStreamTest, LooseFileAndConversion) {
  CTempDir dir(true);
  // 22050 Hz stereo on a mono 44100 Hz channel: twice as many frames.
  dir.Write("bgm/m01.ogg", EncodeOgg(Sine(2205, 2, 441, 22050), 2, 22050));
  COggStream stream{kMono};
  ASSERT_TRUE(stream.OpenFile("bgm\\m01.ogg"));
  EXPECT_TRUE(stream.Converting());
  EXPECT_EQ(stream.SourceFormat(), (platform::AudioFormat{22050, 2, platform::SampleType::S16}));
  uint8_t loop = 2;
  auto out = ReadAll(stream, 5000, loop, 10);
  EXPECT_EQ(loop, 0);
  auto [first, last] = Span(out);
  EXPECT_NEAR(static_cast<double>(last - first), 2 * 2 * 2205, 80);
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
}

}  // namespace
