// The demo game as the build leaves it: the files a player's copy needs, in
// the formats the engine's channels and loaders take, and scripts that the
// checker passes without a word.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/archive.h"
#include "media/memory_source.h"
#include "media/ogg_stream.h"

namespace {

namespace fs = std::filesystem;

// Checks the finished demo directory from the outside: the tests look for files, open archives
// through the engine's classes and compare header fields byte by byte. Loose files come in through
// ReadWhole and packed ones through the fixture's Archive and Member. Both end as byte strings,
// which U16, U32, ParseWav and DecodeOgg take apart. The last test runs the checker program on the
// same directory.
const fs::path kGame = fs::path(VELMORA_BINARY_DIR) / "demo";

// A file that cannot be opened gives an empty string, which callers catch through a size check or
// an invalid WavFormat.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Little-endian. The uint8_t casts stop a signed char from smearing its sign bit: bytes AC 44 give
// 0x44AC, 44100. The caller must know that at + 1 is inside the string.
uint32_t U16(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

struct WavFormat {
  bool valid = false;
  uint32_t format = 0, channels = 0, rate = 0, bits = 0, dataBytes = 0;
};

// Walks the RIFF chunks as the engine's reader does: "fmt " then "data".
WavFormat ParseWav(const std::string& s) {
  WavFormat f;
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return f;
  bool sawFormat = false;
  for (size_t at = 12; at + 8 <= s.size();) {
    const uint32_t size = U32(s, at + 4);
    // The 24 bytes are the chunk's 8-byte header and the 16 bytes of fields, so the read of bits
    // at offset 22 stays in range.
    if (s.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 24 <= s.size()) {
      f.format = U16(s, at + 8);
      f.channels = U16(s, at + 10);
      f.rate = U32(s, at + 12);
      f.bits = U16(s, at + 22);
      sawFormat = true;
    } else if (s.compare(at, 4, "data") == 0) {
      f.dataBytes = size;
      // The data chunk counts only after a format chunk and when all its bytes are present;
      // dataBytes keeps the declared size either way.
      f.valid = sawFormat && at + 8 + size <= s.size();
      return f;
    }
    // RIFF pads chunks to an even length, so one of 5 bytes moves the walk on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return f;
}

class DemoBuild : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing build gives one clear
  // message.
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kGame)) << kGame << " is missing: build the demo_game target first";
  }
  // An archive of the game, opened as the engine opens it.
  std::unique_ptr<CArchive> Archive(const char* name) {
    auto archive = std::make_unique<CArchive>();
    // ASSERT macros need a void function, so a failed open is recorded here and the archive is
    // still returned.
    EXPECT_TRUE(archive->OpenArchive((kGame / name).c_str())) << name;
    return archive;
  }
  // Gives an empty string when the entry cannot be read. The explicit size keeps zero bytes inside
  // the data, which bitmaps and voices contain.
  std::string Member(CArchive& archive, const char* name) {
    const uint32_t size = archive.GetEntrySize(name);
    std::unique_ptr<uint8_t[]> bytes = archive.ReadEntry(name);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes.get()), size);
  }
};

TEST_F(DemoBuild, HasTheFilesAGameNeedsLooseAndPacked) {
  for (const char* loose : {"scx.arc", "bg.arc", "obj.arc", "voice.arc", "sys/mes_win.bmp", "sys/name.bmp",
                            "sys/wait.tga", "sys/wait_auto.tga", "sys/dialog.bmp", "chr/misaki.tga",
                            "chr/kenichi.tga", "movie/opening.avi", "bgm/m01.wav", "bgm/m02.wav", "bgm/m03.ogg",
                            "se/se_001.wav", "se/se_002.wav", "se/se_010.wav", "se/se_902.wav"}) {
    EXPECT_TRUE(fs::is_regular_file(kGame / loose)) << loose;
  }
  // Scripts live only in the archive; the engine opens scx.arc itself.
  EXPECT_FALSE(fs::exists(kGame / "scx"));
  auto scripts = Archive("scx.arc");
  for (const char* name : {"scx\\init_system.scx", "scx\\title.scx", "scx\\story.scx", "scx\\setup.scx",
                           "scx\\S_SHORT_HIDE.scx", "scx\\S_SHORT_LOG.scx", "scx\\S_SAVE.scx", "scx\\S_LOAD.scx",
                           "scx\\S_CONFIG.scx", "scx\\S_QSAVE.scx", "scx\\S_QLOAD.scx", "scx\\S_SKIP.scx",
                           "scx\\S_AUTO.scx", "scx\\S_EXIT.scx"}) {
    EXPECT_GE(scripts->FindEntry(name), 0) << name;
  }
  auto pictures = Archive("bg.arc");
  for (const char* name : {"bg\\black.bmp", "bg\\white.bmp", "bg\\title.bmp", "bg\\room.bmp", "bg\\roof.bmp",
                           "bg\\street.bmp", "bg\\menu.bmp"}) {
    EXPECT_GE(pictures->FindEntry(name), 0) << name;
  }
  // The whole build stays small enough to ship with the sources.
  uintmax_t total = 0;
  // Archives and loose files both count towards the limit of 6 MiB, 6291456 bytes.
  for (const auto& entry : fs::recursive_directory_iterator(kGame))
    if (entry.is_regular_file()) total += entry.file_size();
  EXPECT_LT(total, 6u * 1024 * 1024);
}

TEST_F(DemoBuild, ScriptsAreShiftJisWithCrLf) {
  auto scripts = Archive("scx.arc");
  // Goes by the archive's own index, so a script added later is checked without being listed here.
  for (int i = 0; i < scripts->count; ++i) {
    const char* name = scripts->GetEntry(i)->name;
    const std::string text = Member(*scripts, name);
    ASSERT_FALSE(text.empty()) << name;
    for (size_t at = 0; at < text.size(); ++at) {
      const uint8_t b = uint8_t(text[at]);
      if (b == '\n') {
        EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << name << " has a bare LF at " << at;
      }
      if (b >= 0x80) {
        // A lead byte of a two-byte character, never half-width katakana
        // nor a UTF-8 sequence.
        EXPECT_TRUE((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) << name << " byte " << at;
        // Steps over the trail byte, which may have a value that is no lead byte: in the pair 8D
        // B2, B2 taken alone would fail the range check.
        ++at;
      }
    }
  }
  // 【担任・佐伯】 as Shift-JIS: the name plate set up at start-up.
  EXPECT_NE(Member(*scripts, "scx\\init_system.scx").find("\x81\x79\x92\x53\x94\x43\x81\x45\x8d\xb2\x94\x8c\x81\x7a"),
            std::string::npos);
}

TEST_F(DemoBuild, MasksCoverTheScreenStepByStepForTwoSets) {
  auto masks = Archive("obj.arc");
  for (char set : {'A', 'B'}) {
    int steps = 0;
    for (int k = 0; k < 16; ++k) {
      char name[32];
      std::snprintf(name, sizeof(name), "obj\\mask_%c%02d.bmp", set, k);
      const std::string bmp = Member(*masks, name);
      // The first missing number ends the set, so steps must be numbered from 00 without a gap.
      if (bmp.empty()) break;
      ++steps;
      ASSERT_EQ(bmp.compare(0, 2, "BM"), 0) << name;
      // Offsets 18, 22 and 28 of a BMP hold width, height and bits per pixel. A top-down bitmap
      // stores a negative height and would fail here.
      EXPECT_EQ(U32(bmp, 18), 800u) << name;
      EXPECT_EQ(U32(bmp, 22), 600u) << name;
      EXPECT_EQ(U16(bmp, 28), 8u) << name;
      // One weight per pixel from bfOffBits on.
      EXPECT_EQ(bmp.size() - U32(bmp, 10), 800u * 600u) << name;
    }
    EXPECT_GE(steps, 4) << set;
    // The last step shows the new picture everywhere.
    char last[32];
    std::snprintf(last, sizeof(last), "obj\\mask_%c%02d.bmp", set, steps - 1);
    const std::string bmp = Member(*masks, last);
    // The search starts at the pixel data, past the header's nonzero bytes; npos means that every
    // weight is 0.
    EXPECT_EQ(bmp.find_first_not_of('\0', U32(bmp, 10)), std::string::npos) << last;
  }
}

TEST_F(DemoBuild, SoundsAreInTheChannelsFormats) {
  struct Case {
    const char* file;
    uint32_t channels;
  };
  const Case cases[] = {{"bgm/m01.wav", 2}, {"bgm/m02.wav", 2}, {"se/se_001.wav", 1},
                        {"se/se_002.wav", 1}, {"se/se_010.wav", 1}, {"se/se_902.wav", 1}};
  for (const Case& c : cases) {
    const WavFormat f = ParseWav(ReadWhole(kGame / c.file));
    ASSERT_TRUE(f.valid) << c.file;
    EXPECT_EQ(f.format, 1u) << c.file;
    EXPECT_EQ(f.rate, 44100u) << c.file;
    EXPECT_EQ(f.bits, 16u) << c.file;
    EXPECT_EQ(f.channels, c.channels) << c.file;
    EXPECT_GT(f.dataBytes, 0u) << c.file;
    // A sample frame is 2 bytes per channel, 4 in stereo, so a remainder would mean a frame cut
    // short.
    EXPECT_EQ(f.dataBytes % (2 * c.channels), 0u) << c.file;
  }
}

// Decodes an Ogg stream held in memory; returns the PCM and its format.
bool DecodeOgg(const std::string& bytes, const platform::AudioFormat& target, std::vector<uint8_t>* pcm,
               platform::AudioFormat* format) {
  auto buffer = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  // Declared before the stream because locals are destroyed in reverse order.
  auto source = std::make_unique<CMemorySource>();
  source->Attach(std::move(buffer), uint32_t(bytes.size()));
  COggStream stream(target);
  if (!stream.OpenMemory(source.get())) return false;  // the source outlives the stream
  *format = stream.SourceFormat();
  uint8_t region[8192];
  // Zero or a negative count ends the loop, so true tells only that the stream opened; callers
  // judge the length. Samples are appended, so pcm should come in empty.
  for (int32_t n; (n = stream.ReadPcm(region, sizeof(region))) > 0;) pcm->insert(pcm->end(), region, region + n);
  return true;
}

TEST_F(DemoBuild, VoicesAndOggMusicDecodeAndAreNotSilent) {
  auto voices = Archive("voice.arc");
  ASSERT_GE(voices->count, 10);
  const platform::AudioFormat mono{44100, 1};
  for (int i = 0; i < voices->count; ++i) {
    const char* name = voices->GetEntry(i)->name;
    std::vector<uint8_t> pcm;
    platform::AudioFormat format;
    ASSERT_TRUE(DecodeOgg(Member(*voices, name), mono, &pcm, &format)) << name;
    EXPECT_EQ(format, mono) << name;
    // Mono 16-bit sound takes 88200 bytes a second, so 22050 bytes are the quarter second.
    EXPECT_GT(pcm.size(), 44100u / 2) << name;  // at least a quarter second
    int peak = 0;
    // Joins low and high byte, then narrows to int16_t to get the sign back: 18 FC is 0xFC18, or
    // -1000. Widening to int before abs keeps -32768 representable.
    for (size_t k = 0; k + 1 < pcm.size(); k += 2) peak = std::max(peak, std::abs(int(int16_t(pcm[k] | pcm[k + 1] << 8))));
    EXPECT_GT(peak, 1000) << name;
  }
  std::vector<uint8_t> pcm;
  platform::AudioFormat format;
  const platform::AudioFormat stereo{44100, 2};
  ASSERT_TRUE(DecodeOgg(ReadWhole(kGame / "bgm/m03.ogg"), stereo, &pcm, &format));
  EXPECT_EQ(format, stereo);
  // More than 176400 bytes, one second of 16-bit stereo.
  EXPECT_GT(pcm.size(), 44100u * 4);
}

TEST_F(DemoBuild, TheMovieIsAnAviWithVideoAndSound) {
  const std::string avi = ReadWhole(kGame / "movie/opening.avi");
  // Fatal, because compare at offset 8 throws on a string shorter than that.
  ASSERT_GT(avi.size(), 1000u);
  EXPECT_EQ(avi.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(avi.compare(8, 4, "AVI "), 0);
  // These are the AVI stream type codes for video and audio, searched for anywhere in the file
  // rather than by walking its chunks.
  EXPECT_NE(avi.find("vids"), std::string::npos);
  EXPECT_NE(avi.find("auds"), std::string::npos);
}

TEST_F(DemoBuild, TheCheckerPassesItWithoutAWord) {
  // Error output is joined to standard output, so a message on either fails the test; the quotes
  // keep paths with spaces whole.
  const std::string command = "'" + std::string(VELMORA_BINARY_DIR) + "/velmora-lint' '" + kGame.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(output, "");
  // The exit code has a meaning only after a normal exit, so WIFEXITED is asked first and death by
  // a signal fails too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
