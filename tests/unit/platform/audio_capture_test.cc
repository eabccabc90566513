/*
 * Plays a two-sample buffer on the headless audio under a virtual clock and checks the WAV file
 * written from it byte by byte. The clock is moved by hand, so the length of the file and the
 * frame at which sound starts and stops are exact. The audio objects live in an inner scope, which
 * ends before the file is read back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/headless/virtual_time.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::AudioFormat;
using platform::SampleType;

const AudioFormat kMono{44100, 1, SampleType::S16};

// Fills one region only, so the samples must fit from offset 0 without wrapping. A failed ASSERT
// here leaves just this helper, and the calling test runs on.
void Write16(platform::IAudioBuffer& b, const std::vector<int16_t>& samples) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_TRUE(b.Lock(0, static_cast<uint32_t>(samples.size() * 2), &p1, &n1, &p2, &n2));
  std::memcpy(p1, samples.data(), n1);
  ASSERT_TRUE(b.Unlock());
}

TEST(HeadlessAudio, CapturesTheWholeRunAsAWav) {
  CTempDir dir;
  const std::string path = (dir.path() / "run.wav").string();
  platform::CVirtualTime time;
  {
    std::string error;
    auto audio = platform::CreateHeadlessAudio(time, {path}, &error);
    ASSERT_TRUE(audio) << error;
    // The time before a device exists belongs to the capture too: these 100 ms become 4410 frames
    // of silence.
    time.AdvanceTo(100);
    auto device = audio->CreateAudioDevice();
    auto b = device->CreateBuffer(kMono, 4);
    Write16(*b, {1234, -1234});
    b->Play(true);
    time.AdvanceTo(200);
    b->Stop();
    time.AdvanceTo(300);
    // The buffer and device may go before or after the factory.
    device.reset();
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 300 ms at 44100 Hz are 13230 frames, written as 16-bit stereo with 4 bytes each.
  const uint32_t frames = 44100 * 3 / 10;
  ASSERT_EQ(bytes.size(), 44 + frames * 4);
  // Each byte goes through uint8_t first, since a negative char would otherwise set all the higher
  // bits of the result.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
                                 (static_cast<uint8_t>(bytes[at + 2]) << 16) |
                                 (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24));
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes of id and size, hence 36 and not 44.
  EXPECT_EQ(u32(4), 36 + frames * 4);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 44100u * 4);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(u32(40), frames * 4);
  auto sample = [&](size_t frame, int side) {
    size_t at = 44 + frame * 4 + static_cast<size_t>(side) * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                      (static_cast<uint8_t>(bytes[at + 1]) << 8)));
  };
  // Silence until 100 ms, the buffer's two samples in turn until 200 ms,
  // silence after.
  EXPECT_EQ(sample(4409, 0), 0);
  EXPECT_EQ(sample(4410, 0), 1234);
  EXPECT_EQ(sample(4410, 1), 1234);
  EXPECT_EQ(sample(4411, 0), -1234);
  // Frame 8819 is the last one before 200 ms and lies 4409 frames after the start. That is odd, so
  // it holds the second sample.
  EXPECT_EQ(sample(8819, 1), -1234);
  EXPECT_EQ(sample(8820, 0), 0);
  EXPECT_EQ(sample(frames - 1, 0), 0);

  std::string error;
  // The directory "no" was never made, so the file cannot be created; the factory then returns
  // null and fills in the error.
  EXPECT_FALSE(platform::CreateHeadlessAudio(time, {(dir.path() / "no" / "dir.wav").string()}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(platform::CreateHeadlessAudio(time, {}, &error));
}

}  // namespace
