// A game installed where it cannot be written saves in the player's own
// place ($XDG_DATA_HOME/velmora/<game>), --save-dir still wins, a game
// directory that can be written is used as always; and the player's
// settings file is read under the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/game_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kUnprivileged = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

std::string Program() { return std::string(VELMORA_BINARY_DIR) + "/velmora"; }

nlohmann::json ReadState(const fs::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(text, nullptr, false);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Remembers the system data and makes a save file when the menu opens
// (right click): what a player's run leaves behind.
void WriteSavingGame(CGameFixture& game) {
  game.WriteScript("scx/init_system.scx",
                   "/READSYSDAT \"system.dat\"\n"
                   "/SET 'read' \"$ret\"\n"
                   "/WAIT\n"
                   "/SYSGET 'volume'\n"
                   "/SET 'volume' \"$ret\"\n"
                   "/SYSSET 'volume' [77]\n"
                   "/LOADDATA (0,1) [3]\n"
                   "/SET 'loaded' \"$ret\"\n"
                   "/KEYWAIT\n");
  game.WriteScript("scx/S_SHORT_HIDE.scx",
                   "/SAVEDATA [0] (0,1) 'mine'\n"
                   "/SYSTEMMODE\n");
}

// The player's side of a run: a home with its data and config places,
// all of them writable for the program.
class CPlayer {
 public:
  CPlayer() {
    fs::create_directories(home_.path() / "data");
    fs::create_directories(home_.path() / "config");
    std::ofstream(home_.path() / "input.txt") << "5 rclick 400 300\n";
  }
  const fs::path& Home() const { return home_.path(); }
  fs::path Data() const { return home_.path() / "data"; }
  fs::path State() const { return home_.path() / "state.json"; }
  fs::path Input() const { return home_.path() / "input.txt"; }
  // Everything here becomes the unprivileged user's, for runs as that user.
  void HandOver() const {
    for (const auto& e : fs::recursive_directory_iterator(home_.path()))
      EXPECT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(::chown(home_.path().c_str(), kNobody, kNobody), 0);
  }
  // XDG_CONFIG_HOME is always the player's own, so a tester's settings never
  // reach a run.
  std::string Environment(const std::string& dataHome) const {
    const std::string data = dataHome.empty() ? "-u XDG_DATA_HOME " : "XDG_DATA_HOME=" + ShellQuote(dataHome) + " ";
    return "env " + data + "HOME=" + ShellQuote(Home().string()) +
           " XDG_CONFIG_HOME=" + ShellQuote((Home() / "config").string()) + " ";
  }

 private:
  CTempDir home_;
};

// The game directory made one the program cannot write to: mode 0555, and
// when the tests run as root, whom modes do not stop, the program runs as
// the unprivileged user nobody (setpriv), so the write test it makes is
// the real one. Problem() says why that cannot be arranged, if it cannot.
class CReadOnlyGame {
 public:
  explicit CReadOnlyGame(const fs::path& dir) : dir_(dir) {
    // Readable for whoever runs the program.
    const fs::perms read = fs::perms::group_read | fs::perms::others_read;
    const fs::perms enter = fs::perms::group_exec | fs::perms::others_exec;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      fs::permissions(e.path(), e.is_directory() ? read | enter : read, fs::perm_options::add);
    fs::permissions(dir_, fs::perms(0555), fs::perm_options::replace);
    asRoot_ = ::geteuid() == 0;
    if (asRoot_ && RunShell("command -v setpriv").status != 0) {
      problem_ = "the tests run as root, and setpriv is not installed to run the program as another user";
      return;
    }
    const std::string probe = "sh -c " + ShellQuote(": > " + ShellQuote((dir_ / ".probe").string()));
    if (RunShell(Prefix() + probe).status == 0) {
      problem_ = "the game directory can still be written with mode 0555";
      std::error_code ec;
      fs::remove(dir_ / ".probe", ec);
      return;
    }
    if (RunShell(Prefix() + ShellQuote(Program()) + " --version").status != 0)
      problem_ = "the program cannot be run as the unprivileged user (is the build directory private?)";
  }
  ~CReadOnlyGame() { fs::permissions(dir_, fs::perms(0755), fs::perm_options::replace); }

  const std::string& Problem() const { return problem_; }
  bool AsRoot() const { return asRoot_; }
  std::string Prefix() const { return asRoot_ ? kUnprivileged : ""; }

 private:
  fs::path dir_;
  bool asRoot_ = false;
  std::string problem_;
};

std::string Args(const CPlayer& player, const CGameFixture& game, const std::string& more = "") {
  return "--headless --ticks 12 --input " + ShellQuote(player.Input().string()) + " --dump-state " +
         ShellQuote(player.State().string()) + " " + more + " " + ShellQuote(game.Dir().string());
}

TEST(UserPlace, AGameThatCannotBeWrittenSavesInThePlayersPlace) {
  CGameFixture game;
  WriteSavingGame(game);
  CReadOnlyGame readOnly(game.Dir());
  if (!readOnly.Problem().empty()) GTEST_SKIP() << readOnly.Problem();
  const std::string name = game.Dir().filename().string();

  // XDG_DATA_HOME when it is set, ~/.local/share when it is not.
  for (bool dataHomeSet : {true, false}) {
    CPlayer player;
    if (readOnly.AsRoot()) player.HandOver();
    const fs::path place = (dataHomeSet ? player.Data() : player.Home() / ".local/share") / "velmora" / name;
    const std::string run =
        player.Environment(dataHomeSet ? player.Data().string() : "") + readOnly.Prefix() + ShellQuote(Program()) + " ";

    ProgramRun first = RunShell(run + Args(player, game));
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(Count(first.output, "cannot be written"), 1) << first.output;
    EXPECT_NE(first.output.find(place.string()), std::string::npos) << first.output;
    EXPECT_TRUE(fs::exists(place / "system.dat")) << first.output;
    EXPECT_TRUE(fs::exists(place / "save01.dat")) << first.output;
    EXPECT_FALSE(fs::exists(game.Dir() / "system.dat"));
    EXPECT_FALSE(fs::exists(game.Dir() / "save01.dat"));
    nlohmann::json j = ReadState(player.State());
    EXPECT_EQ(j["work"]["loaded"], "-1");

    // The next run finds both again.
    ProgramRun second = RunShell(run + Args(player, game));
    ASSERT_EQ(second.status, 0) << second.output;
    j = ReadState(player.State());
    EXPECT_EQ(j["work"]["read"], "1");
    EXPECT_EQ(j["work"]["volume"], "77");
    EXPECT_NE(j["work"]["loaded"], "-1");
  }
}

TEST(UserPlace, ANamedSaveDirectoryWinsOverThePlayersPlace) {
  CGameFixture game;
  WriteSavingGame(game);
  CReadOnlyGame readOnly(game.Dir());
  if (!readOnly.Problem().empty()) GTEST_SKIP() << readOnly.Problem();
  CPlayer player;
  fs::create_directories(player.Home() / "saves");
  if (readOnly.AsRoot()) player.HandOver();

  ProgramRun run = RunShell(player.Environment(player.Data().string()) + readOnly.Prefix() + ShellQuote(Program()) +
                         " " + Args(player, game, "--save-dir " + ShellQuote((player.Home() / "saves").string())));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(player.Home() / "saves" / "system.dat"));
  EXPECT_TRUE(fs::exists(player.Home() / "saves" / "save01.dat"));
  EXPECT_FALSE(fs::exists(player.Data() / "velmora"));
  EXPECT_EQ(Count(run.output, "cannot be written"), 0) << run.output;
}

TEST(UserPlace, WithoutAPlaceOfItsOwnTheGameStillPlaysAndSaysWhy) {
  CGameFixture game;
  WriteSavingGame(game);
  CReadOnlyGame readOnly(game.Dir());
  if (!readOnly.Problem().empty()) GTEST_SKIP() << readOnly.Problem();
  CPlayer player;
  std::ofstream(player.Home() / "not-a-directory") << "x";
  if (readOnly.AsRoot()) player.HandOver();

  ProgramRun run = RunShell(player.Environment((player.Home() / "not-a-directory").string()) + readOnly.Prefix() +
                         ShellQuote(Program()) + " " + Args(player, game));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("saving will not work"), std::string::npos) << run.output;
  EXPECT_EQ(ReadState(player.State())["work"]["read"], "0");
  EXPECT_FALSE(fs::exists(game.Dir() / "system.dat"));
}

TEST(UserPlace, AWritableGameDirectoryKeepsItsFiles) {
  CGameFixture game;
  WriteSavingGame(game);
  CPlayer player;
  ProgramRun run = RunShell(player.Environment(player.Data().string()) + ShellQuote(Program()) + " " + Args(player, game));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(game.Dir() / "system.dat"));
  EXPECT_TRUE(fs::exists(game.Dir() / "save01.dat"));
  EXPECT_FALSE(fs::exists(player.Data() / "velmora"));
  EXPECT_EQ(Count(run.output, "cannot be written"), 0) << run.output;
}

// ---------------------------------------------------------------------------
// The settings file
// ---------------------------------------------------------------------------

TEST(SettingsFile, ItIsReadAndTheCommandLineWins) {
  CGameFixture game;
  WriteSavingGame(game);
  CPlayer player;
  // The file's font is no font: a run that takes it names it and ends with
  // the status of an option that cannot be used. The command line's is a
  // real one, and a run that takes it plays.
  std::ofstream(player.Home() / "config" / "from-file.ttf") << "not a font";
  const fs::path realFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  if (!fs::is_regular_file(realFont)) GTEST_SKIP() << "needs fonts-ipafont-gothic (./build.sh deps)";
  fs::copy_file(realFont, player.Home() / "from-command-line.ttf");
  const fs::path config = player.Home() / "config" / "velmora.conf";
  std::ofstream(config) << "# mine\nscale = 2\nmute = true\nfont = \"from-file.ttf\"\n";
  const fs::path wav = player.Home() / "run.wav";
  const std::string velmora = player.Environment("") + ShellQuote(Program()) + " ";
  const std::string withConfig = "--config " + ShellQuote(config.string()) + " ";

  ProgramRun fromFile = RunShell(velmora + Args(player, game, withConfig));
  ASSERT_EQ(fromFile.status, 2) << fromFile.output;
  EXPECT_NE(fromFile.output.find("from-file.ttf"), std::string::npos) << fromFile.output;

  // The command line's font, and a sound capture over the file's mute.
  ProgramRun overruled = RunShell(velmora + Args(player, game,
                                              withConfig + "--font " +
                                                  ShellQuote((player.Home() / "from-command-line.ttf").string()) +
                                                  " --audio-out " + ShellQuote(wav.string())));
  ASSERT_EQ(overruled.status, 0) << overruled.output;
  EXPECT_EQ(overruled.output.find("from-file.ttf"), std::string::npos) << overruled.output;
  EXPECT_TRUE(fs::exists(wav));

  // A headless run reads no settings file it is not given.
  ProgramRun unasked = RunShell(velmora + Args(player, game));
  ASSERT_EQ(unasked.status, 0) << unasked.output;
  EXPECT_EQ(unasked.output.find("from-file.ttf"), std::string::npos) << unasked.output;
}

TEST(SettingsFile, AFileThatCannotBeUsedIsNamedAndNothingRuns) {
  CGameFixture game;
  WriteSavingGame(game);
  CPlayer player;
  const fs::path config = player.Home() / "config" / "velmora.conf";
  std::ofstream(config) << "scale = 2\nfullscreen = yes please\n";
  const std::string velmora = player.Environment("") + ShellQuote(Program()) + " ";
  for (const fs::path& file : {config, player.Home() / "missing.conf"}) {
    ProgramRun run = RunShell(velmora + Args(player, game, "--config " + ShellQuote(file.string())));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(file.string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(player.State())) << file;
    EXPECT_FALSE(fs::exists(game.Dir() / "system.dat")) << file;
  }
}

}  // namespace
