// The velmora program with its sound: a headless run writes the mix of the
// whole run, where the music and then a voice are heard when the script
// plays them and silence lies between; --mute and --audio-out are checked
// against each other and against the backend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/game_harness.h"
#include "tests/e2e/wav_capture.h"

namespace {

using namespace wavtest;

// A 44100 Hz 16-bit WAV of a sine, `channels` wide.
std::string SineWav(double seconds, int channels, double hz) {
  const uint32_t frames = static_cast<uint32_t>(seconds * kRate);
  std::string pcm;
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / kRate));
    for (int c = 0; c < channels; ++c) Put16(pcm, static_cast<uint16_t>(s));
  }
  std::string b = "RIFF";
  Put32(b, static_cast<uint32_t>(36 + pcm.size()));
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, kRate);
  Put32(b, kRate * 2 * channels);
  Put16(b, static_cast<uint32_t>(2 * channels));
  Put16(b, 16);
  b += "data";
  Put32(b, static_cast<uint32_t>(pcm.size()));
  return b + pcm;
}



// Music for the first second, silence, then a voiced message at 2 s. The
// master volumes and the voice switch are the player's settings.
void WriteSoundGame(CGameFixture& game) {
  game.WriteFile("bgm/m01.wav", SineWav(3.0, 2, 220));
  game.WriteFile("voice/v1.wav", SineWav(0.5, 1, 660));
  game.WriteScript("scx/init_system.scx",
                   "/SYSSET 'mvb' [100]\n"
                   "/SYSSET 'mvv' [100]\n"
                   "/SYSSET 'fvoice' [1]\n"
                   "/SYSTEMBOOT 'sound'\n"
                   "/WAIT\n"
                   "/BGMPLAY [1]\n"
                   "/WAIT [1000]\n"
                   "/BGMSTOP\n"
                   "/WAIT [1000]\n"
                   "/MES [1] 'ann' \"voice\\v1.wav\" hello\n"
                   "/MESWAIT\n");
}

TEST(SoundProgram, TheMixHasTheMusicThenSilenceThenTheVoice) {
  CGameFixture game;
  WriteSoundGame(game);
  const std::string wav = (game.Dir() / "mix.wav").string();
  ProgramRun run = RunVelmora("--headless --ticks 90 --audio-out " + ShellQuote(wav) + " " +
                              ShellQuote(game.Dir().string()));
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<int16_t> left = ReadLeft(wav);
  ASSERT_GT(left.size(), static_cast<size_t>(3.4 * kRate)) << run.output;

  const double loud = 12000.0 * 12000.0 / 2 / 10;  // a tenth of the sine's power
  const double quiet = 1000.0;
  EXPECT_GT(Energy(left, 0.3, 0.9), loud);    // the music
  EXPECT_LT(Energy(left, 1.4, 1.9), quiet);   // stopped
  EXPECT_GT(Energy(left, 2.15, 2.4), loud);   // the voice
  EXPECT_LT(Energy(left, 2.9, 3.4), quiet);   // it has ended
}

TEST(SoundProgram, MuteAndAudioOutAreCheckedBeforeTheGameStarts) {
  CGameFixture game;
  WriteSoundGame(game);
  const std::string dir = ShellQuote(game.Dir().string());
  struct Case {
    std::string args;
    int status;  // -1: any failure
  } cases[] = {
      {"--headless --ticks 20 --mute " + dir, 0},
      {"--mute --audio-out x.wav --headless " + dir, -1},  // they exclude each other
      {"--audio-out x.wav " + dir, 2},                         // a window run has no capture
      {"--headless --audio-out /nonexistent/dir/x.wav " + dir, 1},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunVelmora(c.args);
    if (c.status == -1) {
      EXPECT_NE(run.status, 0) << c.args << "\n" << run.output;
    } else {
      EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    }
  }
}

}  // namespace
