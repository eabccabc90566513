// What the shell tells self-voicing in a played fixture game: each message
// with its speaker as it starts, the next message taking over from it, the
// caption of the button the focus moves to, and F9 switching it all off
// and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/self_voicing.h"
#include "app/shell.h"
#include "platform/platform.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"
#include "tests/e2e/shell_session.h"

namespace {

using namespace platform;

constexpr uint32_t kF9 = VK_F1 + 8;

std::vector<std::string> Said(const CRecordingSpeech& speech) {
  std::vector<std::string> out;
  for (const SpeechRequest& r : speech.Requests()) out.push_back(r.silence ? "(silence)" : r.text);
  return out;
}

// The index of the first request at or after `from` holding `part`; -1 for none.
int FindSaid(const CRecordingSpeech& speech, const std::string& part, size_t from = 0) {
  const std::vector<SpeechRequest>& r = speech.Requests();
  for (size_t i = from; i < r.size(); ++i)
    if (!r[i].silence && r[i].text.find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

struct VoicedGame {
  explicit VoicedGame(const std::string& script, bool on = true) {
    playtest::WriteMessageWindow(game);
    game.WriteScript(playtest::kStartup, std::string("/WAIT\n") + playtest::kMessageWindowSetup + script);
    ShellOptions options;
    options.selfVoicing = on;
    session = std::make_unique<CShellSession>(game, options, [this](IPlatform& p, ShellOptions& o) {
      speech = std::make_unique<CRecordingSpeech>(p.Clock());
      o.speech = speech.get();
    });
  }
  CGameFixture game;
  std::unique_ptr<CRecordingSpeech> speech;
  std::unique_ptr<CShellSession> session;
};

TEST(SelfVoicingHooks, EachMessageIsSaidWithItsSpeakerAndTheNextTakesOver) {
  VoicedGame g("/MES [1] 'Misaki' Hellothere\n/MESWAIT\n/MES [2] Secondline\n/MESWAIT\n/KEYWAIT\n");
  ASSERT_TRUE(g.session->Ready());
  g.session->Ticks(10);
  const int first = FindSaid(*g.speech, "Hellothere");
  ASSERT_GE(first, 0) << testing::PrintToString(Said(*g.speech));
  EXPECT_NE(g.speech->Requests()[first].text.find("Misaki"), std::string::npos);
  EXPECT_EQ(FindSaid(*g.speech, "Secondline"), -1);

  // A click reads on: the second message cuts the first off, by a new Say
  // (which stops what is being said) with or without a Silence before it.
  g.session->Send(WM_LBUTTONDOWN, 0, MakePointLParam(400, 300));
  g.session->Send(WM_LBUTTONUP, 0, MakePointLParam(400, 300));
  g.session->Ticks(10);
  const int second = FindSaid(*g.speech, "Secondline", first + 1);
  ASSERT_GT(second, first) << testing::PrintToString(Said(*g.speech));
  for (int i = first + 1; i < second; ++i) EXPECT_TRUE(g.speech->Requests()[i].silence) << i;
  EXPECT_EQ(g.speech->Requests()[second].text.find("Misaki"), std::string::npos);
}

TEST(SelfVoicingHooks, TheFocusedButtonsCaptionIsSaid) {
  VoicedGame g(
      "/CREATEBUTTON <41> {0,0,120,40} (100,100) Continue\n"
      "/CREATEBUTTON <42> {0,0,120,40} (300,100)\n"
      "/KEYWAIT\n/KEYWAIT\n");
  ASSERT_TRUE(g.session->Ready());
  g.session->Ticks(3);
  const size_t before = g.speech->Requests().size();
  g.session->PadPress(kPadRight);
  const int said = FindSaid(*g.speech, "Continue", before);
  EXPECT_GE(said, 0) << testing::PrintToString(Said(*g.speech));
  // The captionless button gets the focus without a word.
  const size_t then = g.speech->Requests().size();
  g.session->PadPress(kPadRight);
  for (size_t i = then; i < g.speech->Requests().size(); ++i) EXPECT_TRUE(g.speech->Requests()[i].silence);
  // Back to the first: said again.
  g.session->PadPress(kPadLeft);
  EXPECT_GE(FindSaid(*g.speech, "Continue", then), 0);
}

TEST(SelfVoicingHooks, F9SwitchesItOffAndOn) {
  VoicedGame g("/KEYWAIT\n/MES [1] Firstwords\n/MESWAIT\n/MES [2] Morewords\n/MESWAIT\n/KEYWAIT\n");
  ASSERT_TRUE(g.session->Ready());
  g.session->Ticks(2);
  g.session->Key(kF9);
  EXPECT_FALSE(g.session->Shell().SelfVoicing()->Enabled());
  ASSERT_FALSE(g.speech->Requests().empty());
  EXPECT_TRUE(g.speech->Requests().front().silence) << testing::PrintToString(Said(*g.speech));
  // The player hears that it went off.
  EXPECT_GE(FindSaid(*g.speech, "Self-voicing off"), 0) << testing::PrintToString(Said(*g.speech));
  // Switched off, a message is not said.
  g.session->Key(VK_RETURN);
  g.session->Ticks(20);
  EXPECT_EQ(FindSaid(*g.speech, "Firstwords"), -1);
  g.session->Key(kF9);
  EXPECT_TRUE(g.session->Shell().SelfVoicing()->Enabled());
  EXPECT_GE(FindSaid(*g.speech, "Self-voicing on"), 0) << testing::PrintToString(Said(*g.speech));
  g.session->Key(VK_RETURN);
  g.session->Ticks(5);
  EXPECT_GE(FindSaid(*g.speech, "Morewords"), 0) << testing::PrintToString(Said(*g.speech));
}

TEST(SelfVoicingHooks, StartsOffWithoutTheOptionAndF9IsTheGamesWithoutSpeech) {
  VoicedGame g("/MES [1] Quiet\n/MESWAIT\n/KEYWAIT\n", false);
  ASSERT_TRUE(g.session->Ready());
  g.session->Ticks(5);
  EXPECT_TRUE(g.speech->Requests().empty());

  CGameFixture game;
  game.WriteScript(playtest::kStartup, "/WAIT\n/KEYWAIT\n");
  CShellSession s(game);
  ASSERT_TRUE(s.Ready());
  s.Key(kF9);
  EXPECT_FALSE(s.Shell().SelfVoicing()->Available());
  EXPECT_FALSE(s.Shell().SelfVoicing()->Enabled());
}

}  // namespace
