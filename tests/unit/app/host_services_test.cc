// The shell's side of the engine's host interface over the real shell
// objects: record texts that fill their fields, the text entry box and the
// name dialog of the headless platform, movies handed to the window
// procedure, the display and dropped files asked for before the window
// exists, archives, and a shell that has none of its parts yet.
#include "app/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/edit_box.h"
#include "app/save_data.h"
#include "app/save_slots.h"
#include "app/shell.h"
#include "engine/game_system.h"
#include "engine/system_store.h"
#include "graphics/display.h"
#include "media/archive_table.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

std::unique_ptr<platform::IPlatform> Headless(const std::string& input = "") {
  platform::HeadlessOptions options;
  options.inputScript = input;
  std::string error;
  auto p = platform::CreateHeadlessPlatform(options, &error);
  EXPECT_TRUE(p) << error;
  return p;
}

TEST(ShellServicesTest, WithoutPartsEverythingAnswersNone) {
  CHostServices shell;
  EXPECT_EQ(shell.SlotData(0), nullptr);
  EXPECT_EQ(shell.SlotDate(0), nullptr);
  EXPECT_EQ(shell.SlotComment(0), nullptr);
  EXPECT_FALSE(shell.CaptureToSlot(0));
  EXPECT_FALSE(shell.WriteSlot(0, "x.dat"));
  EXPECT_FALSE(shell.ReadSlot(0, "x.dat"));
  EXPECT_FALSE(shell.ApplySlotGame(0));
  EXPECT_FALSE(shell.RebuildScreen(0, 1));
  EXPECT_EQ(shell.EditGetText(), nullptr);
  shell.EditShow(true);
  std::string typed = "kept";
  EXPECT_FALSE(shell.RunNameDialog(0, 0, "a", &typed));
  EXPECT_EQ(typed, "kept");
  EXPECT_FALSE(shell.HasDisplay());
  EXPECT_FALSE(shell.ToggleFullScreen());
  shell.DisplayOn();
  shell.SoundOn();
  shell.AcceptDroppedFiles();
  // No movie can play, so the caller must not wait for one.
  EXPECT_FALSE(shell.StartMovie("op.avi"));
  EXPECT_EQ(shell.WindowsVersion(), 0);
  EXPECT_FALSE(shell.OpenExternal("readme.txt", false));
  EXPECT_FALSE(shell.AddArchive("a.arc"));
  char date[32] = "x";
  shell.StampDate(date, sizeof date);
  EXPECT_EQ(std::strlen(date), 16u);
}

TEST(ShellServicesTest, RecordTextsAreCutAtTheirFields) {
  CGameSystem game;
  SaveSlotServices services;
  services.game = &game;
  services.now = [] { return platform::LocalTime{2024, 3, 5, 7, 4, 0}; };
  CSaveSlots slots(services);
  ShellParts parts;
  parts.game = &game;
  parts.slots = &slots;
  CHostServices shell(parts);

  std::strcpy(game.commentText, "first save");
  ASSERT_TRUE(shell.CaptureToSlot(4));
  EXPECT_STREQ(shell.SlotDate(4), "2024/ 3/ 5 07:04");
  EXPECT_STREQ(shell.SlotComment(4), "first save");
  char now[32] = {};
  shell.StampDate(now, sizeof now);
  EXPECT_STREQ(now, "2024/ 3/ 5 07:04");
  char small[8] = {};
  shell.StampDate(small, sizeof small);
  EXPECT_STREQ(small, "2024/ 3");

  // A record from elsewhere may fill both fields to the last byte.
  uint8_t* record = slots.SlotData(4);
  char* date = RecordDate(record, slots.SlotSize(4));
  char* comment = RecordComment(record, slots.SlotSize(4));
  ASSERT_TRUE(date && comment);
  std::memset(date, 'd', CGameSystem::kDateTextSize);
  std::memset(comment, 'c', CGameSystem::kCommentTextSize);
  EXPECT_EQ(std::string(shell.SlotDate(4)), std::string(CGameSystem::kDateTextSize, 'd'));
  EXPECT_EQ(std::string(shell.SlotComment(4)), std::string(CGameSystem::kCommentTextSize, 'c'));
  EXPECT_EQ(shell.SlotDate(5), nullptr);
  EXPECT_EQ(shell.SlotDate(20), nullptr);
}

TEST(ShellServicesTest, EditBoxAndNameDialogOfThePlatform) {
  auto p = Headless("0 answer-name \"Hanako\"\n");
  ASSERT_TRUE(p);
  platform::IWindow* window = p->CreateMainWindow("t", 800, 600, platform::kMainWindowStyle);
  ASSERT_TRUE(window);
  platform::ITextInputServices* text = p->TextInput();
  ASSERT_TRUE(text);
  CWorkMemory work;
  CEditBox box(&text->TextEntry(), window, nullptr, &work);
  ShellParts parts;
  parts.editBox = &box;
  parts.nameDialog = &text->NameDialog();
  CHostServices shell(parts);

  EXPECT_EQ(shell.EditGetText(), nullptr);
  shell.EditMove(10, 20, 300, 30);
  shell.EditSetText("abc");
  shell.EditSetFont("Face", 18, true, false);
  shell.EditShow(true);
  EXPECT_TRUE(box.IsVisible());
  EXPECT_STREQ(shell.EditGetText(), "abc");
  EXPECT_EQ(box.font.weight, 700);
  EXPECT_FALSE(box.font.italic);
  shell.EditShow(false);
  EXPECT_FALSE(box.IsVisible());

  std::string typed;
  ASSERT_TRUE(shell.RunNameDialog(5, 6, "Taro", &typed));
  EXPECT_EQ(typed, "Hanako");
}

TEST(ShellServicesTest, MovieIsHandedToWindowProcedureUntilStopped) {
  auto p = Headless();
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->CreateMainWindow("t", 800, 600, platform::kMainWindowStyle));
  IShellMovie* handed = nullptr;
  std::function<void()> stop;
  ShellParts parts;
  parts.platform = p.get();
  parts.queue = &p->Queue();
  parts.movieServices.clock = &p->Clock();
  parts.setMovie = [&](IShellMovie* movie, std::function<void()> s) {
    handed = movie;
    stop = std::move(s);
  };
  CHostServices shell(parts);
  // A file that is no movie still ends through the events.
  ASSERT_TRUE(shell.StartMovie("no such movie.avi"));
  ASSERT_TRUE(handed);
  EXPECT_TRUE(handed->IsPlaying());
  EXPECT_FALSE(handed->CollectEvents());
  ASSERT_TRUE(stop);
  stop();
  EXPECT_FALSE(handed->IsPlaying());
  EXPECT_EQ(shell.Movie(), nullptr);

  // Closing at shutdown takes the movie back from the window procedure.
  ASSERT_TRUE(shell.StartMovie("no such movie.avi"));
  shell.CloseMovie();
  EXPECT_EQ(handed, nullptr);
  EXPECT_EQ(shell.Movie(), nullptr);
}

TEST(ShellServicesTest, DisplayAskedForBeforeWindowStartsWhenItOpens) {
  auto p = Headless();
  ASSERT_TRUE(p);
  CSystemStore store;
  std::unique_ptr<CDisplay> display;
  ShellParts parts;
  parts.platform = p.get();
  parts.store = &store;
  parts.display = &display;
  CHostServices shell(parts);
  shell.DisplayOn();
  shell.AcceptDroppedFiles();
  EXPECT_FALSE(shell.HasDisplay());
  ASSERT_TRUE(p->CreateMainWindow("t", 800, 600, platform::kMainWindowStyle));
  shell.WindowOpened();
  ASSERT_TRUE(shell.HasDisplay());
  EXPECT_FALSE(shell.IsFullScreen());
  if (shell.ToggleFullScreen()) {
    EXPECT_TRUE(shell.IsFullScreen());
  }
}

TEST(ShellServicesTest, ArchiveBuiltFromDirectoryOpensAndReads) {
  CTempDir dir(true);
  dir.Write("pics/a.txt", "inside");
  CArchiveTable archives;
  ShellParts parts;
  parts.archives = &archives;
  CHostServices shell(parts);
  ASSERT_TRUE(shell.BuildArchive("pics"));
  std::filesystem::remove_all(dir.path() / "pics");
  ASSERT_TRUE(shell.AddArchive("pics.arc"));
  uint32_t size = 0;
  auto data = archives.LoadFile("pics\\a.txt", &size);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), "inside");
  EXPECT_FALSE(shell.BuildArchive(""));
  EXPECT_FALSE(shell.AddArchive("missing.arc"));
}

// ARCHIVE packs only directories of the game: a name that climbs out, an
// absolute one or one with a drive letter packs nothing and writes nothing;
// a name that climbs back in is still the game's.
TEST(ShellServicesTest, ArchiveOfADirectoryOutsideTheGameIsRefused) {
  CTempDir outer;
  outer.Write("pics/secret.txt", "outside");
  outer.Write("game/pics/a.txt", "inside");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(outer.path() / "game");
  CArchiveTable archives;
  ShellParts parts;
  parts.archives = &archives;
  CHostServices shell(parts);
  const std::string absolute = (outer.path() / "pics").string();
  for (const char* name : {"..\\pics", "../pics", "pics\\..\\..\\pics", absolute.c_str(), "C:\\pics"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(shell.BuildArchive(name));
  }
  EXPECT_FALSE(std::filesystem::exists(outer.path() / "pics.arc"));
  EXPECT_FALSE(std::filesystem::exists(outer.path() / "game" / "..arc"));
  EXPECT_TRUE(shell.BuildArchive("pics\\..\\pics"));
  std::filesystem::current_path(previous);
}

}  // namespace
