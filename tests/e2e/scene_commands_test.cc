// Scene commands as a player sees them: small games played headless, the
// picture checked tick by tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/game_system.h"
#include "graphics/mask_transition.h"
#include "tests/e2e/game_harness.h"

namespace {

constexpr uint32_t kRed = 0xFFC00000u;
constexpr uint32_t kGreen = 0xFF00A000u;
constexpr uint32_t kBlue = 0xFF0000B0u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;

uint32_t Rgb(uint32_t pixel) { return pixel & kColourMask; }
uint32_t RedOf(uint32_t pixel) { return (pixel >> 16) & 0xFF; }
uint32_t BlueOf(uint32_t pixel) { return pixel & 0xFF; }

PlayOptions Ticks(uint32_t ticks) {
  PlayOptions options;
  options.ticks = ticks;
  options.keepFrames = true;
  return options;
}

// The opening every game here shares: the effect switch on, a red room.
// Start-up runs the script to its first wait before the window exists and
// the window's first message goes on from there, so the games begin with a
// wait of their own.
const char kOpening[] =
    "/SYSSET 'effect' [1]\n"
    "/WAIT\n"
    "/READ <BG> \"bg\\room.bmp\"\n"
    "/DISPON <BG>\n";

TEST(SceneCommandsE2E, ChangeCrossFadesTheCharacterAndWaits) {
  CGameFixture game;
  game.WriteBmp("bg/room.bmp", 800, 600, kRed);
  game.WriteBmp("chr/a.bmp", 200, 300, kGreen);
  game.WriteBmp("chr/b.bmp", 200, 300, kBlue);
  game.WriteScript("scx/init_system.scx", std::string(kOpening) +
                                              "/READ <CHR_1> \"chr\\a.bmp\"\n"
                                              "/SETPOS <CHR_1> (CENTER)\n"
                                              "/DISPON <CHR_1>\n"
                                              "/CHANGE <CHR_1> \"chr\\b.bmp\" [32]\n"
                                              "/DISPOFF <CHR_1>\n"
                                              "/KEYWAIT\n");
  PlayResult run = game.Play(Ticks(10));
  ASSERT_GE(run.frames.size(), 10u);

  // The old picture gives way over eight ticks; blue only grows.
  uint32_t lastBlue = 0;
  for (int t = 0; t < 7; ++t) {
    const uint32_t p = run.frames[t].At(400, 150);
    EXPECT_GT(BlueOf(p), lastBlue) << "tick " << t + 1;
    EXPECT_LT(BlueOf(p), 0xB0u) << "tick " << t + 1;
    EXPECT_GT((p >> 8) & 0xFF, 0u) << "green still shows at tick " << t + 1;
    lastBlue = BlueOf(p);
  }
  EXPECT_EQ(Rgb(run.frames[7].At(400, 150)), Rgb(kBlue)) << "only the new picture at the 8th tick";
  // Centred on the object's place: 100 pixels either side of x = 400.
  EXPECT_EQ(Rgb(run.frames[7].At(300, 150)), Rgb(kBlue));
  EXPECT_EQ(Rgb(run.frames[7].At(299, 150)), Rgb(kRed));
  EXPECT_EQ(Rgb(run.frames[7].At(499, 150)), Rgb(kBlue));
  EXPECT_EQ(Rgb(run.frames[7].At(500, 150)), Rgb(kRed));
  // The script went on once the fade was over: the character goes at the
  // 9th tick.
  EXPECT_EQ(Rgb(run.frames[8].At(400, 150)), Rgb(kRed));
}

TEST(SceneCommandsE2E, ExFadeWipesThroughSixteenMasks) {
  CGameFixture game;
  game.WriteBmp("bg/room.bmp", 800, 600, kRed);
  game.WriteBmp("bg/night.bmp", 800, 600, kBlue);
  // Mask k uncovers the new picture left of x = 50 (k + 1).
  for (int k = 0; k < CMaskTransition::kMaxMasks; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "obj/mask_A%02d.bmp", k);
    game.WriteMask(name, 800, 600, [k](int x, int) { return static_cast<uint8_t>(x < 50 * (k + 1) ? 0 : 255); });
  }
  game.WriteScript("scx/init_system.scx", std::string(kOpening) +
                                              "/READ <TMP> \"bg\\night.bmp\"\n"
                                              "/EXFADE <BG> <TMP> [0]\n"
                                              "/FADEWAIT\n"
                                              "/SET 'after' \"1\"\n"
                                              "/KEYWAIT\n");
  std::vector<bool> active;
  std::vector<std::string> after;
  PlayOptions options = Ticks(19);
  options.onTick = [&](const TickView& view) {
    active.push_back(view.game && view.game->maskTransition->IsActive());
    after.push_back(view.game ? view.game->work.GetText(view.game->work.Lookup("after")) : "");
  };
  PlayResult run = game.Play(options);
  ASSERT_GE(run.frames.size(), 19u);

  for (int t = 1; t <= 15; ++t) {
    const Frame& f = run.frames[t - 1];
    EXPECT_EQ(Rgb(f.At(50 * t - 1, 300)), Rgb(kBlue)) << "tick " << t;
    EXPECT_EQ(Rgb(f.At(50 * t, 300)), Rgb(kRed)) << "tick " << t;
    EXPECT_TRUE(active[t - 1]) << "tick " << t;
  }
  EXPECT_EQ(run.frames[15].CountDiffering(0, 0, 800, 600, kBlue), 0) << "the last mask shows all of it";
  EXPECT_TRUE(active[15]);
  EXPECT_FALSE(active[16]) << "the wipe ends on the 17th tick";
  EXPECT_EQ(run.frames[16].CountDiffering(0, 0, 800, 600, kBlue), 0);
  // Only then does the script go on.
  EXPECT_EQ(after[16], "");
  EXPECT_EQ(after[17], "1");
}

TEST(SceneCommandsE2E, ShakeComesBackToItsCentre) {
  CGameFixture game;
  game.WriteBmp("bg/room.bmp", 800, 600, kRed);
  game.WriteBmp("chr/a.bmp", 100, 100, kGreen);
  game.WriteScript("scx/init_system.scx", std::string(kOpening) +
                                              "/READ <CHR_1> \"chr\\a.bmp\"\n"
                                              "/SETPOS <CHR_1> (300,100)\n"
                                              "/DISPON <CHR_1>\n"
                                              "/SHAKE <CHR_1> [6]\n"
                                              "/DISPOFF <CHR_1>\n"
                                              "/KEYWAIT\n");
  PlayResult run = game.Play(Ticks(8));
  ASSERT_GE(run.frames.size(), 8u);

  // The top-left corner of the picture at each tick: right, up, left, down,
  // right, home.
  const int expected[6][2] = {{306, 100}, {300, 94}, {294, 100}, {300, 106}, {306, 100}, {300, 100}};
  for (int t = 0; t < 6; ++t) {
    const Frame& f = run.frames[t];
    const int x = expected[t][0], y = expected[t][1];
    EXPECT_EQ(Rgb(f.At(x, y)), Rgb(kGreen)) << "tick " << t + 1;
    EXPECT_EQ(Rgb(f.At(x + 99, y + 99)), Rgb(kGreen)) << "tick " << t + 1;
    EXPECT_EQ(Rgb(f.At(x - 1, y + 50)), Rgb(kRed)) << "tick " << t + 1;
    EXPECT_EQ(Rgb(f.At(x + 50, y - 1)), Rgb(kRed)) << "tick " << t + 1;
    EXPECT_EQ(Rgb(f.At(x + 100, y + 50)), Rgb(kRed)) << "tick " << t + 1;
  }
  // The script waited for the shake and goes on at the next tick.
  EXPECT_EQ(Rgb(run.frames[6].At(300, 100)), Rgb(kRed));
}

TEST(SceneCommandsE2E, FadeInReachesFullOpacityInEightTicksThenTheScriptGoesOn) {
  CGameFixture game;
  game.WriteBmp("bg/room.bmp", 800, 600, kRed);
  game.WriteBmp("chr/a.bmp", 100, 100, kGreen);
  game.WriteScript("scx/init_system.scx",
                   "/SYSSET 'effect' [1]\n"
                   "/WAIT\n"
                   "/READ <BG> \"bg\\room.bmp\"\n"
                   "/FADEIN <BG>\n"
                   "/FADEWAIT\n"
                   "/READ <CHR_1> \"chr\\a.bmp\"\n"
                   "/DISPON <CHR_1>\n"
                   "/KEYWAIT\n");
  PlayResult run = game.Play(Ticks(10));
  ASSERT_GE(run.frames.size(), 10u);

  // From black, 32 steps of opacity a tick.
  for (int t = 1; t <= 7; ++t) {
    const uint32_t opacity = 32u * t;
    EXPECT_EQ(RedOf(run.frames[t - 1].At(400, 150)), (0xC0u * opacity) >> 8) << "tick " << t;
  }
  EXPECT_EQ(Rgb(run.frames[7].At(400, 150)), Rgb(kRed)) << "full at the 8th tick";
  EXPECT_EQ(Rgb(run.frames[7].At(50, 50)), Rgb(kRed)) << "the character waits for the fade";
  EXPECT_EQ(Rgb(run.frames[8].At(50, 50)), Rgb(kGreen));
}

}  // namespace
