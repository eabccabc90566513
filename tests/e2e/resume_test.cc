// Ending a run in the middle of the story and starting the game again: the
// record of where it stood, the question at the first wait, and what yes
// and no lead to.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/message_loop.h"
#include "app/resume.h"
#include "app/save_data.h"
#include "app/shell.h"
#include "app/state_dump.h"
#include "engine/game_system.h"
#include "graphics/thumbnail.h"
#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace playtest;

struct PlayedRun {
  std::vector<uint64_t> hashes;  // after each tick, from tick 1
  std::vector<PlayResult::Box> boxes;
  nlohmann::json state;
  std::string err;
  uint64_t HashAt(int tick) const { return tick >= 1 && tick <= static_cast<int>(hashes.size()) ? hashes[tick - 1] : 0; }
  std::string Work(const std::string& name) const {
    return state.contains("work") && state["work"].contains(name) ? state["work"][name].get<std::string>() : "";
  }
};

// The game played headless in this process, as the program plays it with a
// resume record in `resumeFile`.
PlayedRun Play(CGameFixture& game, const std::string& resumeFile, const std::string& input, uint32_t ticks,
         bool offer = true) {
  PlayedRun run;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(game.Dir());
  platform::HeadlessOptions headless;
  headless.inputScript = input;
  std::string error;
  std::unique_ptr<platform::IPlatform> p = platform::CreateHeadlessPlatform(headless, &error);
  if (!p) {
    ADD_FAILURE() << error;
    std::filesystem::current_path(previous);
    return run;
  }
  ShellOptions options;
  options.resumeFile = resumeFile;
  options.offerResume = offer;
  options.now = [&p] { return platform::VirtualLocalTime(p->Clock().TickCount()); };
  options.atEnd = [&run](const CGameSystem& g, const CSystemStore* store) {
    run.state = nlohmann::json::parse(DumpStateJson(g, store));
  };
  testing::internal::CaptureStderr();
  {
    CShell shell(*p, options);
    shell.Boot();
    if (!shell.Ended() && shell.OpenWindow()) {
      MessageLoopOptions loop;
      loop.stopAfterTicks = ticks;
      RunMessageLoop(
          p->Queue(), p->Clock(),
          [&](const platform::Message& m) {
            shell.WindowProc(m);
            if (m.message != platform::WM_TIMER || !p->Capture()) return;
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            p->Capture()->LastFrame(&pixels, &w, &h);
            Frame f{w, h, std::move(pixels)};
            run.hashes.push_back(f.Hash());
          },
          loop);
    }
    shell.Finish();
  }
  run.err = testing::internal::GetCapturedStderr();
  for (const platform::ShownMessageBox& box : p->Capture()->MessageBoxes())
    run.boxes.push_back({platform::ShiftJisToUtf8(box.text), platform::ShiftJisToUtf8(box.caption), box.style,
                         box.answer});
  std::filesystem::current_path(previous);
  return run;
}

// A title that waits for a click, then a story of four lines, each on its
// own picture. `titleText` is the title's caption (the language of the
// game's texts).
void WriteGame(CGameFixture& game, const std::string& titleText = "Title") {
  WriteMessageWindow(game);
  const uint32_t colours[] = {0xFF406080, 0xFF804020, 0xFF208040, 0xFF605030};
  for (int i = 0; i < 4; ++i) game.WriteBmp("bg/" + std::to_string(i) + ".bmp", 800, 600, colours[i]);
  game.WriteScript(kStartup, "/WAIT\n/JUMP \"scx\\title.scx\"\n");
  game.WriteScript("scx/title.scx", "/SET 'caption' \"" + titleText +
                                        "\"\n/SET 'title' \"1\"\n/KEYWAIT\n/JUMP \"scx\\story.scx\"\n");
  std::string story = kMessageWindowSetup;
  for (int i = 0; i < 4; ++i) {
    story += "/READ <BG> \"bg\\" + std::to_string(i) + ".bmp\"\n/DISPON <BG>\n";
    story += "/MES [" + std::to_string(20 + i) + "] line " + std::to_string(i) + "\n/MESWAIT\n";
    story += "/ADD 'step' [1]\n";
  }
  story += "/KEYWAIT\n";
  game.WriteScript("scx/story.scx", story);
}

// Leaves the title, reads two lines and closes at the third with the close
// question's OK.
constexpr const char* kFirstRun =
    "5 click 400 300\n"
    "20 click 400 500\n"
    "35 click 400 500\n"
    "55 close\n";
constexpr int kLastTickBeforeClose = 54;

TEST(Resume, TheRecordOfAClosedRunIsOfferedAndYesComesBackToTheSameLine) {
  struct Case {
    const char* language;
    const char* titleText;
    const char* question;
  } cases[] = {
      {"English", "Title", "Continue from where you stopped last time?"},
      {"Japanese", "題名の画面", "前回の続きから再開しますか？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    CGameFixture game;
    WriteGame(game, c.titleText);
    CTempDir state;
    const std::string record = (state.path() / "velmora" / "game" / kResumeFileName).string();

    PlayedRun first = Play(game, record, kFirstRun, 80);
    ASSERT_EQ(first.Work("step"), "2");
    ASSERT_FALSE(first.boxes.empty());
    EXPECT_EQ(first.boxes.back().text, "ゲームを終了します");
    ASSERT_TRUE(std::filesystem::exists(record));
    // In the save format, with its thumbnail; nothing of it in the game's
    // directory.
    {
      std::string why;
      SaveRecord read;
      ASSERT_EQ(ReadResumeRecord(record, {}, &read, &why), ResumeRead::kRead) << why;
      SaveRecordLayout l;
      ASSERT_TRUE(FindSaveRecordParts(read.data.get(), read.size, &l));
      EXPECT_GT(l.thumbnailSize, kThumbnailHeaderSize);
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(game.Dir()))
      EXPECT_EQ(e.path().filename().string().find("resume"), std::string::npos) << e.path();

    PlayedRun again = Play(game, record, "0 answer ok\n20 click 400 500\n", 40);
    ASSERT_FALSE(again.boxes.empty());
    EXPECT_EQ(again.boxes[0].text, c.question);
    EXPECT_EQ(again.boxes[0].style, platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
    // The same picture as the first run's last, and on from there.
    EXPECT_EQ(again.HashAt(15), first.HashAt(kLastTickBeforeClose));
    EXPECT_EQ(again.Work("step"), "3");
  }
}

TEST(Resume, NoStartsAtTheTitleAndKeepsTheRecord) {
  CGameFixture game;
  WriteGame(game);
  CTempDir state;
  const std::string record = (state.path() / kResumeFileName).string();
  Play(game, record, kFirstRun, 80);
  ASSERT_TRUE(std::filesystem::exists(record));
  const auto written = std::filesystem::last_write_time(record);

  PlayedRun declined = Play(game, record, "0 answer cancel\n", 20);
  ASSERT_EQ(declined.boxes.size(), 1u);
  EXPECT_EQ(declined.boxes[0].answer, platform::IDCANCEL);
  EXPECT_EQ(declined.Work("title"), "1");
  EXPECT_EQ(declined.Work("step"), "");
  // Ended by the tick limit, not by the player: the record stays as it was.
  EXPECT_EQ(std::filesystem::last_write_time(record), written);

  // Without the question the title comes at once, whatever the record.
  PlayedRun unasked = Play(game, record, "", 20, /*offer=*/false);
  EXPECT_TRUE(unasked.boxes.empty());
  EXPECT_EQ(unasked.Work("title"), "1");
  EXPECT_EQ(unasked.Work("step"), "");
}

TEST(Resume, ADamagedOrForeignRecordIsIgnoredWithOneLine) {
  CGameFixture game;
  WriteGame(game);
  CTempDir state;
  const std::string record = (state.path() / kResumeFileName).string();
  Play(game, record, kFirstRun, 80);
  SaveRecord good;
  std::string why;
  ASSERT_EQ(ReadResumeRecord(record, {}, &good, &why), ResumeRead::kRead);

  // Another game's: its script frame names a script this game does not have.
  CGameFixture other;
  WriteGame(other);
  std::filesystem::remove(other.Dir() / "scx" / "story.scx");
  other.WriteScript("scx/title.scx", "/SET 'title' \"1\"\n/KEYWAIT\n");

  struct Case {
    const char* what;
    CGameFixture* game;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"cut short", &game, std::string(reinterpret_cast<const char*>(good.data.get()), good.size - 7), "damaged"},
      {"not a record", &game, "hello", "damaged"},
      {"another game's", &other, std::string(reinterpret_cast<const char*>(good.data.get()), good.size),
       "story.scx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTempDir dir;
    dir.Write(kResumeFileName, c.bytes);
    PlayedRun run = Play(*c.game, (dir.path() / kResumeFileName).string(), "", 20);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(run.Work("title"), "1");
    int lines = 0;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);)
      lines += line.rfind("velmora: ", 0) == 0 && line.find(kResumeFileName) != std::string::npos;
    EXPECT_EQ(lines, 1) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

}  // namespace
