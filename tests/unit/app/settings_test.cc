// The system data file (read as far as it goes, written by replacing the
// old file and keeping what lies past the image, remembered path, save
// directory), READSYSDAT's answer, the
// client size, and starting the display in the mode the settings ask for.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/save_dir.h"
#include "engine/command.h"
#include "engine/command_table.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/system_store.h"
#include "engine/work_memory.h"
#include "graphics/display.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs CSettings on real files and compares them byte for byte with the image of a CSystemStore,
// then checks the client size and the display start, which take their values from such a store.
// Loading fills the store and also fixes the path that later saves write to, so a save before any
// load fails. The display tests open a window on the headless platform first, since DisplayOn
// takes over a window that exists. A wrapper platform that refuses the screen-mode object forces
// the failing start.
std::string StoreImage(const CSystemStore& store) {
  std::string image(CSystemStore::kImageSize, '\0');
  store.SaveImage(reinterpret_cast<uint8_t*>(image.data()));
  return image;
}

class SettingsTest : public testing::Test {
 protected:
  // The store begins with a number and two flags set, so a test can tell what a load cleared from
  // what it left alone.
  SettingsTest() : dir(true), settings(&store) {
    store.SetNumber("speed", 70);
    store.SetReadFlag(5);
    store.SetSkipFlag(true);
  }

  CTempDir dir;
  CSystemStore store;
  // Declared after store, because it is built with the store's address and must not outlive it.
  CSettings settings;
};

TEST_F(SettingsTest, AMissingFileClearsTheFlagsAndIsCreatedByTheNextSave) {
  EXPECT_FALSE(settings.LoadSystemData("sys.dat"));
  // The load fails, but the path is remembered all the same; that is how the next save knows which
  // file to create.
  EXPECT_STREQ(settings.Path(), "sys.dat");
  EXPECT_FALSE(store.GetReadFlag(5));
  EXPECT_FALSE(store.GetSkipFlag());
  // Only the flags are cleared by a missing file; numbers keep their values.
  EXPECT_EQ(store.Get("speed"), 70);
  EXPECT_FALSE(fs::exists(dir.path() / "sys.dat"));

  store.SetNumber("full", 1);
  EXPECT_TRUE(settings.SaveSystemData());
  ASSERT_EQ(fs::file_size(dir.path() / "sys.dat"), CSystemStore::kImageSize);
  EXPECT_EQ(dir.Read("sys.dat"), StoreImage(store));
}

TEST_F(SettingsTest, AFileFillsTheStoreAsFarAsItGoesAndKeepsWhatLiesBeyond) {
  CSystemStore other;
  other.SetNumber("winx", 1024);
  other.SetReadFlag(42);
  const std::string image = StoreImage(other);
  const std::string before = StoreImage(store);
  // The sizes cover an empty file, a partial one, and one byte either side of the full image,
  // where filling the store turns into keeping a tail.
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, image.size() - 1, image.size(), image.size() + 1,
                      image.size() * 2}) {
    SCOPED_TRACE(size);
    CSystemStore mine;
    // Each round starts from the same earlier image in a fresh store, so the sizes do not affect
    // one another.
    ASSERT_TRUE(mine.LoadImage(reinterpret_cast<const uint8_t*>(before.data()), before.size()));
    CSettings reader(&mine);
    std::string bytes = image;
    // Cuts the image short or pads it with 0x7F, which makes the bytes past the image easy to
    // recognise after the save.
    bytes.resize(size, '\x7F');
    dir.Write("sys.dat", bytes);
    ASSERT_TRUE(reader.LoadSystemData("sys.dat"));
    // The file's bytes over the beginning of the store, the store's own after them.
    std::string expected = before;
    // For size 1 a single byte of the old image is replaced; for twice the image size both limits
    // stop at the image, so all of it is replaced and the tail is left out. The total length never
    // changes.
    expected.replace(0, std::min(size, expected.size()), bytes.substr(0, expected.size()));
    CSystemStore filled;
    // The expected bytes pass through a store as well, so both sides of the comparison have been
    // loaded and saved in the same way.
    ASSERT_TRUE(filled.LoadImage(reinterpret_cast<const uint8_t*>(expected.data()), expected.size()));
    EXPECT_EQ(StoreImage(mine), StoreImage(filled));
    EXPECT_EQ(dir.Read("sys.dat"), bytes);  // reading changes nothing on disk

    // A save writes the whole store and puts back what lay past the image.
    mine.SetNumber("speed", 10);
    EXPECT_TRUE(reader.SaveSystemData());
    // One byte past the image leaves a tail of one 0x7F. For a shorter file the tail is empty and
    // the save grows it to a full image.
    const std::string rest = size > image.size() ? bytes.substr(image.size()) : std::string();
    EXPECT_EQ(dir.Read("sys.dat"), StoreImage(mine) + rest);
  }

  // More past the image than a save can carry: read, but never cut.
  std::string huge = image + std::string(size_t{2} << 20, '\x01');
  dir.Write("sys.dat", huge);
  ASSERT_TRUE(settings.LoadSystemData("sys.dat"));
  EXPECT_EQ(StoreImage(store), image);
  // The save refuses instead of dropping part of the tail, and the file on disk stays as it was.
  EXPECT_FALSE(settings.SaveSystemData());
  EXPECT_EQ(dir.Read("sys.dat"), huge);
}

TEST_F(SettingsTest, ReadSysDatAnswersInRet) {
  CGameSystem game;
  CWorkMemory& work = game.work;
  ScriptArgs args;
  args.opcode = op::READSYSDAT;
  std::strcpy(args.string1, "sys.dat");
  CommandContext ctx{game, args, nullptr, nullptr};
  CommandHandler readSysDat = FindCommandHandler(op::READSYSDAT);
  ASSERT_NE(readSysDat, nullptr);
  game.services.systemData = &settings;
  // The handler returns 1 whether or not the file is there; the script learns the outcome from the
  // variable ret.
  EXPECT_EQ(readSysDat(ctx), 1);
  EXPECT_EQ(work.Get("ret"), 0);
  // Creates sys.dat under the path remembered from the failed read, so the next READSYSDAT
  // succeeds.
  settings.SaveSystemData();
  readSysDat(ctx);
  EXPECT_EQ(work.Get("ret"), 1);
  game.services.systemData = nullptr;
  // Without the service ret is set to 0, not left at the 1 from the call before.
  readSysDat(ctx);
  EXPECT_EQ(work.Get("ret"), 0);
}

TEST_F(SettingsTest, PathsUpToTheLimitAreRememberedWholeAndLongerOnesNotAtAll) {
  EXPECT_FALSE(settings.SaveSystemData());  // no file in use yet
  // The second length is the longest that still leaves room for the terminating NUL.
  for (size_t length : {size_t{87}, CSettings::kPathSize - 1}) {
    // Directories of 40 bytes, then the file's name: the whole path counts.
    std::string path;
    while (length - path.size() > 41) path += std::string(40, 'd') + "/";
    fs::create_directories(dir.path() / path);
    // For 87 the loop adds two directories of 41 bytes with their slash, 82 in all, which leaves a
    // name of 5. It stops at 41 or fewer, so at least one byte remains for the name.
    path += std::string(length - path.size(), 'p');
    ASSERT_EQ(path.size(), length);
    // The result is ignored: the file does not exist yet, and only the remembered path matters
    // here.
    settings.LoadSystemData(path.c_str());
    EXPECT_EQ(settings.Path(), path);
    EXPECT_TRUE(settings.SaveSystemData());
    EXPECT_TRUE(fs::exists(dir.path() / path));
  }
  const std::string tooLong(CSettings::kPathSize, 'q');
  EXPECT_FALSE(settings.LoadSystemData(tooLong.c_str()));
  // A path that is too long also forgets the one in use, so the next save cannot go to the earlier
  // file by mistake.
  EXPECT_STREQ(settings.Path(), "");
  EXPECT_FALSE(settings.SaveSystemData());
}

TEST_F(SettingsTest, TheSaveDirectoryIsReadFirstAndTakesTheWrites) {
  CSystemStore installed;
  installed.SetNumber("speed", 30);
  dir.Write("sys.dat", StoreImage(installed));
  CSaveDir saveDir;
  std::string error;
  ASSERT_TRUE(saveDir.SetDirectory((dir.path() / "saves").string(), &error)) << error;
  settings.SetSaveDir(&saveDir);

  // Nothing in the save directory yet: the game directory's file is read.
  ASSERT_TRUE(settings.LoadSystemData("sys.dat"));
  EXPECT_EQ(store.Get("speed"), 30);
  store.SetNumber("speed", 90);
  ASSERT_TRUE(settings.SaveSystemData());
  // The installed file keeps speed 30; only the copy in the save directory has 90.
  EXPECT_EQ(dir.Read("sys.dat"), StoreImage(installed));
  EXPECT_EQ(dir.Read("saves/sys.dat"), StoreImage(store));

  // From now on the save directory's copy wins.
  store.SetNumber("speed", 1);
  ASSERT_TRUE(settings.LoadSystemData("sys.dat"));
  EXPECT_EQ(store.Get("speed"), 90);
}

TEST(ClientSizeTest, ZeroOrBelowOrBeyondTheScreenGivesTheDefaultSize) {
  struct Case {
    int32_t winx, winy;
    int maxWidth, maxHeight;  // 0: no screen known
    int width, height;
  };
  // An axis of zero or below falls back alone: -5x480 gives 800x480. An axis beyond the limit
  // resets both: 1024x1081 on a 1920x1080 screen gives 800x600, not 1024x600. Sizes are never
  // clamped to the limit, and the limit itself is still allowed.
  const Case cases[] = {
      {0, 0, 0, 0, 800, 600},
      {1024, 768, 0, 0, 1024, 768},
      {-5, 480, 0, 0, 800, 480},
      {640, -1, 0, 0, 640, 600},
      // Without a screen, the largest picture a surface holds.
      {4096, 4096, 0, 0, 4096, 4096},
      {4097, 600, 0, 0, 800, 600},
      {800, 30000, 0, 0, 800, 600},
      {12000, 12000, 0, 0, 800, 600},
      {INT32_MAX, INT32_MAX, 0, 0, 800, 600},
      // A screen bounds it further, never above the bound without one.
      {1920, 1080, 1920, 1080, 1920, 1080},
      {1921, 1080, 1920, 1080, 800, 600},
      {1024, 1081, 1920, 1080, 800, 600},
      {4096, 4096, 8192, 8192, 4096, 4096},
      {5000, 600, 8192, 8192, 800, 600},
  };
  for (const Case& c : cases) {
    CSystemStore store;
    store.SetNumber("winx", c.winx);
    store.SetNumber("winy", c.winy);
    int w = 0, h = 0;
    ClientSize(&store, &w, &h, c.maxWidth, c.maxHeight);
    EXPECT_EQ(w, c.width) << c.winx << "x" << c.winy << " on " << c.maxWidth << "x" << c.maxHeight;
    EXPECT_EQ(h, c.height) << c.winx << "x" << c.winy << " on " << c.maxWidth << "x" << c.maxHeight;
  }
  int w = 0, h = 0;
  // Without a store there are no settings to read, and both axes take the default.
  ClientSize(nullptr, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

// The headless platform, except that the screen-mode object may be refused.
class CPlatformWithoutModes : public platform::IPlatform {
 public:
  // Keeps a reference only, so the inner platform must outlive this object.
  explicit CPlatformWithoutModes(platform::IPlatform& inner) : inner_(inner) {}
  const char* Name() const override { return inner_.Name(); }
  platform::IMessageQueue& Queue() override { return inner_.Queue(); }
  platform::IClock& Clock() override { return inner_.Clock(); }
  platform::ITimerService& Timers() override { return inner_.Timers(); }
  platform::IMessageBox& MessageBox() override { return inner_.MessageBox(); }
  platform::IShellOpener& Opener() override { return inner_.Opener(); }
  platform::InstanceLock LockSingleInstance(const char* name) override { return inner_.LockSingleInstance(name); }
  bool RaiseOtherInstance(const char* name) override { return inner_.RaiseOtherInstance(name); }
  platform::IWindow* CreateMainWindow(const char* title, int w, int h, uint32_t style) override {
    return inner_.CreateMainWindow(title, w, h, style);
  }
  platform::IWindow* MainWindow() override { return inner_.MainWindow(); }
  // The one call that is not passed on: a null mode object is what makes DisplayOn fail.
  std::unique_ptr<platform::IDisplayMode> CreateDisplayMode() override { return nullptr; }
  int ScreenDepth() override { return inner_.ScreenDepth(); }
  platform::IFrameCapture* Capture() override { return inner_.Capture(); }

 private:
  platform::IPlatform& inner_;
};

TEST(DisplayTest, StartsInTheModeAndSizeTheSettingsAskFor) {
  std::string error;
  auto p = platform::CreateHeadlessPlatform({}, &error);
  ASSERT_TRUE(p) << error;
  CSystemStore store;
  store.SetNumber("full", 1);
  // winy is left unset, so the height of 600 below comes from the default while the width comes
  // from the store.
  store.SetNumber("winx", 1024);
  platform::IWindow* window = p->CreateMainWindow("Velmora", 1024, 600, platform::kMainWindowStyle);
  ASSERT_TRUE(window);

  std::unique_ptr<CDisplay> display;
  ASSERT_TRUE(DisplayOn(*p, &store, &display));
  ASSERT_TRUE(display);
  EXPECT_EQ(display->fullScreen, 1u);
  EXPECT_EQ(display->width, 1024u);
  EXPECT_EQ(display->height, 600u);
  // The display uses the window opened beforehand and does not create its own.
  EXPECT_EQ(display->window, window);
  EXPECT_FALSE(window->IsDestroyed());
  DisplayOff(&display);
  // DisplayOff empties the caller's pointer, which is why a second call finds nothing to do.
  EXPECT_FALSE(display);
  DisplayOff(&display);  // nothing left to release
}

TEST(DisplayTest, ASizeNoScreenHoldsStartsAtTheDefaultSize) {
  std::string error;
  auto p = platform::CreateHeadlessPlatform({}, &error);
  ASSERT_TRUE(p) << error;
  CSystemStore store;
  store.SetNumber("winx", 30000);
  store.SetNumber("winy", 30000);
  platform::IWindow* window = p->CreateMainWindow("Velmora", 800, 600, platform::kMainWindowStyle);
  ASSERT_TRUE(window);
  std::unique_ptr<CDisplay> display;
  ASSERT_TRUE(DisplayOn(*p, &store, &display));
  // The oversized setting does not stop the start; it goes through the same fallback as in
  // ClientSize.
  EXPECT_EQ(display->width, 800u);
  EXPECT_EQ(display->height, 600u);
  EXPECT_FALSE(window->IsDestroyed());
  DisplayOff(&display);
}

TEST(DisplayTest, ADisplayThatCannotStartDestroysTheWindow) {
  std::string error;
  auto inner = platform::CreateHeadlessPlatform({}, &error);
  ASSERT_TRUE(inner) << error;
  CPlatformWithoutModes p(*inner);
  platform::IWindow* window = p.CreateMainWindow("Velmora", 800, 600, platform::kMainWindowStyle);
  ASSERT_TRUE(window);
  std::unique_ptr<CDisplay> display;
  EXPECT_FALSE(DisplayOn(p, nullptr, &display));
  // A failed start destroys the window that the caller opened, so the caller must not go on using
  // it.
  EXPECT_TRUE(window->IsDestroyed());
  // Shutting down after a failed start has to work too, so callers can use one clean-up path for
  // both outcomes.
  DisplayOff(&display);
}

}  // namespace
