// Loading a saved game and its music: a save whose music differs from the
// one playing starts the saved music from its beginning; a save of the
// music already playing lets it play on where it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/game_harness.h"
#include "tests/e2e/wav_capture.h"

namespace {

using namespace wavtest;

// A 44100 Hz 16-bit stereo WAV: a sine for `loudSeconds`, then silence up
// to `seconds`. Where it stands in its file is heard: only its start sounds.
std::string LoudStartWav(double loudSeconds, double seconds) {
  const auto frames = static_cast<uint32_t>(seconds * kRate);
  const auto loud = static_cast<uint32_t>(loudSeconds * kRate);
  std::string pcm;
  pcm.reserve(static_cast<size_t>(frames) * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = i < loud ? static_cast<int16_t>(12000 * std::sin(2 * M_PI * 330.0 * i / kRate)) : int16_t{0};
    Put16(pcm, static_cast<uint16_t>(s));
    Put16(pcm, static_cast<uint16_t>(s));
  }
  std::string b = "RIFF";
  Put32(b, static_cast<uint32_t>(36 + pcm.size()));
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 2);
  Put32(b, kRate);
  Put32(b, kRate * 4);
  Put16(b, 4);
  Put16(b, 16);
  b += "data";
  Put32(b, static_cast<uint32_t>(pcm.size()));
  return b + pcm;
}



PlayOptions Options(uint32_t ticks, std::string input, std::string audioOut) {
  PlayOptions options;
  options.ticks = ticks;
  options.input = std::move(input);
  options.audioOut = std::move(audioOut);
  return options;
}

TEST(SaveBgmRestore, LoadRestartsTheSavedMusicOnlyWhenItDiffersFromThePlayingOne) {
  struct Case {
    const char* name;
    int savedBgm;    // the music playing when the first run saved
    bool restarted;  // whether the second run hears the saved music's start after loading
  } cases[] = {{"different music", 2, true}, {"same music", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameFixture game;
    // Both pieces sound only in their first 0.8 s and then are silent for
    // long: once the music is past its start, a restart is heard and a
    // music that plays on is not.
    game.WriteFile("bgm/m01.wav", LoudStartWav(0.8, 6.0));
    game.WriteFile("bgm/m02.wav", LoudStartWav(0.8, 6.0));
    // The same start-up script both times: each run starts music 1 and lets
    // it reach its silence; the first run finds no save, puts on the music
    // of the case and saves from the menu; the second loads that save at
    // 1.5 s.
    game.WriteScript("scx/init_system.scx",
                     "/SYSSET 'mvb' [100]\n"
                     "/SYSTEMBOOT 'sound'\n"
                     "/WAIT\n"
                     "/BGMPLAY [1]\n"
                     "/WAIT [1500]\n"
                     "/LOADDATA (0,1) [3]\n"
                     "/SET 'loaded' \"$ret\"\n"
                     "/LOADDATA [3]\n"
                     "/BGMPLAY [" + std::to_string(c.savedBgm) + "]\n"
                     "/KEYWAIT\n"
                     "/SET 'after' \"1\"\n"
                     "/KEYWAIT\n");
    game.WriteScript("scx/S_SHORT_HIDE.scx",
                     "/SAVEDATA [0] (0,1) 'bgm save'\n"
                     "/SET 'inmenu' \"1\"\n"
                     "/KEYWAIT\n"
                     "/SYSTEMMODE\n");
    PlayResult first = game.Play(Options(60, "48 rclick 400 300\n", ""));
    ASSERT_EQ(first.Work("inmenu"), "1");
    ASSERT_EQ(first.Work("loaded"), "-1");
    ASSERT_EQ(first.Work("bgm"), std::to_string(c.savedBgm));
    ASSERT_TRUE(std::filesystem::exists(game.Dir() / "save01.dat"));

    const std::string wav = (game.Dir() / "mix.wav").string();
    PlayResult second = game.Play(Options(70, "", wav));
    // The save was applied: the game stands where it was saved, with its music.
    EXPECT_EQ(second.Work("bgm"), std::to_string(c.savedBgm));
    EXPECT_EQ(second.Work("inmenu"), "");
    EXPECT_EQ(second.Work("after"), "");
    EXPECT_EQ(second.CountCommands("BGMPLAY"), 1);

    std::vector<int16_t> left = ReadLeft(wav);
    ASSERT_GT(left.size(), static_cast<size_t>(2.6 * kRate));
    const double loud = 12000.0 * 12000.0 / 2 / 10;  // a tenth of the sine's power
    const double quiet = 1000.0;
    EXPECT_GT(Energy(left, 0.2, 0.7), loud);   // music 1 from its start
    EXPECT_LT(Energy(left, 1.05, 1.45), quiet);  // past its start before the load
    if (c.restarted) {
      EXPECT_GT(Energy(left, 1.75, 2.2), loud);
    } else {
      EXPECT_LT(Energy(left, 1.6, 2.6), quiet);
    }
  }
}

}  // namespace
