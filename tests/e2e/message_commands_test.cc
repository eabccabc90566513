// Messages, choices and the backlog played headless: where the choice
// buttons land on screen, what the backlog still holds after many
// messages, the colours a backlog entry is drawn in, and how fast a message
// types out at the player's speed setting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/game_system.h"
#include "tests/e2e/game_harness.h"

namespace {

constexpr uint32_t kBlack = 0x000000u;

uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }

PlayOptions Ticks(uint32_t ticks, std::function<void(const TickView&)> onTick = {}) {
  PlayOptions options;
  options.ticks = ticks;
  options.onTick = std::move(onTick);
  return options;
}

// Pixels of the rectangle that are exactly `colour` (alpha ignored).
int CountExactly(const Frame& frame, int left, int top, int right, int bottom, uint32_t colour) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += Rgb(frame.At(x, y)) == Rgb(colour);
  return n;
}

TEST(MessageCommandsE2E, QuestionPlacesItsChoicesDownTheScreen) {
  CGameFixture game;
  game.WriteBmp("sys/sel.bmp", 100, 20, 0xFF00C000);
  game.WriteScript("scx/init_system.scx",
                   "/WAIT\n"
                   "/CREATEBUTTON <SEL_1> \"sys\\sel.bmp\"\n"
                   "/CREATEBUTTON <SEL_2> \"sys\\sel.bmp\"\n"
                   "/CREATEBUTTON <SEL_3> \"sys\\sel.bmp\"\n"
                   "/CREATEBUTTON <SEL_4> \"sys\\sel.bmp\"\n"
                   "/QUESTION [3]\n"
                   "/SET 'after' \"1\"\n");
  PlayResult run = game.Play(Ticks(8));

  // SEL_1..SEL_3 at x 120 from y 144, 64 apart; SEL_4 is gone.
  const Frame& f = run.last;
  for (int top : {144, 208, 272}) {
    EXPECT_EQ(Rgb(f.At(120, top)), 0x00C000u) << top;
    EXPECT_EQ(Rgb(f.At(219, top + 19)), 0x00C000u) << top;
    EXPECT_EQ(Rgb(f.At(119, top)), kBlack) << top;
    EXPECT_EQ(Rgb(f.At(120, top - 1)), kBlack) << top;
    EXPECT_EQ(Rgb(f.At(120, top + 20)), kBlack) << top;
  }
  EXPECT_EQ(f.CountDiffering(0, 0, 800, 144, kBlack), 0);
  EXPECT_EQ(f.CountDiffering(0, 292, 800, 600, kBlack), 0);
  // The choice holds the script until it is answered.
  EXPECT_EQ(run.state["lastCode"], 4);
  EXPECT_EQ(run.Work("after"), "");
}

TEST(MessageCommandsE2E, BacklogKeepsTheLastHundredOf150Messages) {
  CGameFixture game;
  std::string script = "/WAIT\n";
  for (int n = 0; n < 150; ++n) script += "/MES [" + std::to_string(n) + "] 'ann' line" + std::to_string(n) + "\n";
  script +=
      "/RESETTEXT\n"
      "/GETLOG [99]\n/SET 'r99' \"$ret\"\n"
      "/GETLOG [100]\n/SET 'r100' \"$ret\"\n"
      "/GETLOG [0]\n/SET 'r0' \"$ret\"\n"
      "/GETLOGNAME [0]\n/SET 'n0' \"$ret\"\n"
      "/SETTEXTAREA <TMP> {0,300,800,400}\n"
      "/DRAWLOG <TMP> [99]\n/SET 'd99' \"$ret\"\n"
      "/DRAWLOG <TMP> [0]\n/SET 'd0' \"$ret\"\n"
      "/DRAWLOG <CHR_1> [100]\n/SET 'd100' \"$ret\"\n"
      "/KEYWAIT\n";
  game.WriteScript("scx/init_system.scx", script);
  std::string textRegister;
  PlayResult run = game.Play(Ticks(6, [&](const TickView& view) {
                                if (view.game) textRegister = view.game->textRegister;
                              }));

  EXPECT_EQ(run.Work("r99"), "50");   // distance 99: serial 50, the oldest kept
  EXPECT_EQ(run.Work("r100"), "0");   // distance 100: gone
  EXPECT_EQ(run.Work("r0"), "149");
  EXPECT_EQ(run.Work("n0"), "149");
  EXPECT_EQ(run.Work("d99"), "0");    // DRAWLOG counts from the oldest kept
  EXPECT_EQ(run.Work("d0"), "99");
  EXPECT_EQ(run.Work("d100"), "0");
  // GETLOG without an object collects onto the text register.
  EXPECT_EQ(textRegister, "line50line149\x81\x79" "ann\x81\x7A");
}

TEST(MessageCommandsE2E, DrawLogColoursEntriesByVoice) {
  CGameFixture game;
  // 悠斗 is on the male speaker list; 美咲 is not.
  game.WriteScript("scx/init_system.scx",
                   "/WAIT\n"
                   "/MES [1] '悠斗' \"00001\" あいうえお\n"
                   "/MES [2] '美咲' \"00002\" あいうえお\n"
                   "/MES [3] '悠斗' あいうえお\n"
                   "/SETTEXTAREA <CHR_1> {10,10,700,60}\n"
                   "/SETTEXTAREA <CHR_2> {10,110,700,160}\n"
                   "/SETTEXTAREA <TMP> {10,210,700,260}\n"
                   "/DRAWLOG <CHR_1> [2]\n"
                   "/DRAWLOG <CHR_2> [1]\n"
                   "/DRAWLOG <TMP> [0]\n"
                   "/KEYWAIT\n");
  PlayResult run = game.Play(Ticks(6));

  struct Band {
    int top;
    uint32_t colour;  // on screen, 0xRRGGBB
  } bands[] = {
      {9, 0xC0C0FF},    // light blue: a male voice
      {109, 0xFFC0FF},  // light pink: another voice
      {209, 0xFFFFFF},  // white: no voice
  };
  const uint32_t colours[] = {0xC0C0FF, 0xFFC0FF, 0xFFFFFF};
  for (const Band& band : bands) {
    for (uint32_t colour : colours) {
      const int n = CountExactly(run.last, 9, band.top, 700, band.top + 50, colour);
      if (colour == band.colour) {
        EXPECT_GT(n, 40) << "band " << band.top << " lacks its colour";
      } else {
        EXPECT_EQ(n, 0) << "band " << band.top << " has colour " << std::hex << colour;
      }
    }
  }
  // The label's line and the text's line below it.
  EXPECT_GT(run.last.CountDiffering(9, 9, 700, 33, kBlack), 0);
  EXPECT_GT(run.last.CountDiffering(9, 33, 700, 59, kBlack), 0);
}

// A message of twenty "I"s typed at a speed: the number of glyphs on the
// line, frame by frame, from the first frame that shows one.
std::vector<int> TypedGlyphs(int speed) {
  CGameFixture game;
  game.WriteBmp("sys/bg.bmp", 800, 600, 0xFF000000);
  game.WriteBmp("sys/win.bmp", 800, 200, 0xFF202060);
  game.WriteScript("scx/init_system.scx",
                   "/SYSSET 'speed' [" + std::to_string(speed) + "]\n"
                   "/WAIT\n"
                   "/READ <BG> \"sys\\bg.bmp\"\n/DISPON <BG>\n"
                   // The message starts on a tick, not in the run the window's
                   // first message makes.
                   "/WAIT [200]\n"
                   "/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n"
                   "/SETTEXTAREA <MESWIN> {20,20,780,180}\n"
                   "/MES [1] IIIIIIIIIIIIIIIIIIII\n"
                   "/MESWAIT\n");
  std::vector<int> counts;
  game.Play(Ticks(30, [&](const TickView& view) {
               // Through the middle of the first line, against the window.
               const uint32_t background = view.frame.At(10, 32);
               const int runs = view.frame.CountRuns(32, 15, 780, background);
               if (runs > 0 || !counts.empty()) counts.push_back(runs);
             }));
  return counts;
}

TEST(MessageCommandsE2E, MessagesTypeOutAtThePlayersSpeed) {
  struct Case {
    int speed;
    std::vector<int> first;  // glyphs on the first frames
  } cases[] = {
      {0, {1, 2, 3, 4, 5}},         // one character a tick
      {55, {6, 12, 18, 20, 20}},    // speed / 10 + 1
      {100, {20, 20, 20, 20, 20}},  // all at once
  };
  for (const Case& c : cases) {
    std::vector<int> counts = TypedGlyphs(c.speed);
    ASSERT_GE(counts.size(), c.first.size()) << "speed " << c.speed;
    counts.resize(c.first.size());
    EXPECT_EQ(counts, c.first) << "speed " << c.speed;
  }
}

}  // namespace
