// The demo game played by the velmora program, headless, from its title to
// its endings, as a player would: the first play names the hero, takes the
// roof and the promise, reads the backlog, saves with a comment, quick-saves
// and quick-loads; a run that changes the settings quits through the close
// box; the second play skips what the first one read, takes the office and
// the laugh, then quick-loads back to the second choice for the letter, and
// leaves through the game's own exit question; a last process loads the save.
// The plays follow each other in one save directory, as one player's would.
//
// The input scripts are in tests/e2e/demo_playthrough/. A "stop" is a play's
// input cut at a tick (--ticks): the run's screenshot and --dump-state there.
// The headless clock is virtual, so every stop gives the same frame on every
// run (headless runs date their saves from the virtual clock too). Frames of
// the stops are hashed (64-bit FNV-1a over the pixels, as Frame::Hash) and
// checked against tests/e2e/demo_playthrough/frames.txt. A frame that
// differs fails the test and is kept as <build>/demo_playthrough/<stop>.png.
// After a deliberate change to the demo or to the drawing, look at the kept
// pictures, then write the hashes anew:
//
//   VELMORA_UPDATE_GOLDEN=1 build/<preset>/tests/e2e_tests --gtest_filter='DemoPlaythrough*'
//
// Stops that must show the same picture as another are compared with it
// (ExpectSameFrame) rather than hashed twice, so that the equality is said
// where it is meant.
//
// Text is drawn with IPA Gothic (fonts-ipafont-gothic) given by --font, so
// that the hashes do not hang on the fonts a machine happens to have; without
// that font the plays are still checked, their hashes are not, except under
// CI=true, where build.sh installs the font and its absence fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/png.h"
#include "tests/e2e/game_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kGame = fs::path(VELMORA_BINARY_DIR) / "demo";
// The plays run in a copy of the demo without the player's files that a run
// without --save-dir may have left in the build's: those would be read when
// the save directory has none.
fs::path gGame;
const fs::path kInputs = fs::path(VELMORA_SOURCE_DIR) / "tests" / "e2e" / "demo_playthrough";
const fs::path kGoldenFile = kInputs / "frames.txt";
const fs::path kKept = fs::path(VELMORA_BINARY_DIR) / "demo_playthrough";
const fs::path kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Object numbers of the demo (the engine's names).
constexpr int kTmp = 4;
constexpr int kSel1 = 5, kSel2 = 6;
constexpr int kMesWin = 9, kNameWin = 10;
constexpr int kData1 = 32, kData2 = 33, kData3 = 34, kData4 = 35, kData5 = 36;
constexpr int kDialog = 48;
constexpr int kPage1 = 23;

// A rectangle [left, right) x [top, bottom) of the picture.
struct Box {
  int left, top, right, bottom;
};

// What a run left behind.
struct Shot {
  std::string name;
  int status = -1;
  std::string output;
  json state;
  Frame frame;
  fs::path png;

  const json* Object(int id) const {
    if (!state.contains("objects")) return nullptr;
    for (const json& o : state["objects"])
      if (o["id"] == id) return &o;
    return nullptr;
  }
  std::string Text(int id) const {
    const json* o = Object(id);
    return o ? (*o)["text"].get<std::string>() : "";
  }
  std::string Work(const char* name) const { return Value("work", name); }
  std::string System(const char* name) const { return Value("system", name); }
  bool WorkFlag(int n) const { return HasFlag("workFlags", n); }
  bool Read(int message) const { return HasFlag("systemFlags", 1000 + message); }
  // The script running now: a menu's while one is open.
  std::string Script() const {
    if (!state.contains("frames") || state["frames"].empty()) return "";
    return state["frames"].back()["file"].get<std::string>();
  }
  int LastCode() const { return state.is_object() ? state.value("lastCode", -1) : -1; }

 private:
  std::string Value(const char* group, const char* name) const {
    if (!state.contains(group) || !state[group].contains(name)) return "";
    return state[group][name].get<std::string>();
  }
  bool HasFlag(const char* group, int n) const {
    if (!state.contains(group)) return false;
    for (const json& f : state[group])
      if (f == n) return true;
    return false;
  }
};

// lastCode of the engine's waits.
constexpr int kWaitsForClick = 2;  // a message
constexpr int kWaitsForKey = 3;    // KEYWAIT
constexpr int kWaitsForChoice = 4;
constexpr int kPlaysMovie = 7;

bool HaveFont() { return fs::is_regular_file(kFont); }

// On CI build.sh installs the font, so a missing one is a broken machine,
// not a reason to leave every hash unchecked.
bool FontRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool UpdatingGolden() {
  const char* v = std::getenv("VELMORA_UPDATE_GOLDEN");
  return v && *v && std::string(v) != "0";
}

// Plays `input` for `ticks` ticks with `saveDir` as the save directory and
// keeps what it left in `out`.
Shot RunPlay(const std::string& name, const std::string& input, const fs::path& saveDir, uint32_t ticks,
             const fs::path& out) {
  Shot shot;
  shot.name = name;
  shot.png = out / "shot.png";
  const fs::path stateFile = out / "state.json";
  std::string args = "--headless " + ShellQuote(gGame.string()) + " --input " + ShellQuote((kInputs / input).string()) +
                     " --ticks " + std::to_string(ticks) + " --save-dir " + ShellQuote(saveDir.string()) +
                     " --screenshot " + ShellQuote(shot.png.string()) + " --dump-state " +
                     ShellQuote(stateFile.string());
  if (HaveFont()) args += " --font " + ShellQuote(kFont.string());
  ProgramRun run = RunVelmora(args);
  shot.status = run.status;
  shot.output = run.output;
  std::ifstream in(stateFile);
  if (in) shot.state = json::parse(in, nullptr, false);
  std::string error;
  if (!platform::ReadPng(shot.png.string(), &shot.frame.pixels, &shot.frame.width, &shot.frame.height, &error))
    shot.frame = Frame{};
  return shot;
}

// ---------------------------------------------------------------------------
// The hashes of frames.txt
// ---------------------------------------------------------------------------

class CGolden {
 public:
  CGolden() {
    std::ifstream in(kGoldenFile);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string name, hex;
      if (words >> name >> hex) Set(name, std::stoull(hex, nullptr, 16));
    }
  }

  // Fails when the frame's hash is not the one kept for `name`; keeps the
  // frame as a PNG then. In update mode the hash is written instead.
  void Check(const Shot& shot, const std::vector<Box>& unhashed) {
    if (!HaveFont()) return;
    if (shot.frame.empty()) {
      ADD_FAILURE() << shot.name << ": no frame\n" << shot.output;
      return;
    }
    const uint64_t hash = Hash(shot.frame, unhashed);
    if (UpdatingGolden()) {
      Set(shot.name, hash);
      Write();
      return;
    }
    auto it = index_.find(shot.name);
    if (it == index_.end()) {
      ADD_FAILURE() << shot.name << ": no hash in " << kGoldenFile << "; " << Kept(shot)
                    << " (VELMORA_UPDATE_GOLDEN=1 writes it)";
      return;
    }
    if (entries_[it->second].second != hash) {
      ADD_FAILURE() << shot.name << ": the frame's hash " << Hex(hash) << " is not " << Hex(entries_[it->second].second)
                    << ", kept in " << kGoldenFile << "; " << Kept(shot);
    }
  }

 private:
  static uint64_t Hash(const Frame& frame, const std::vector<Box>& unhashed) {
    Frame f = frame;
    for (const Box& b : unhashed)
      for (int y = std::max(b.top, 0); y < std::min(b.bottom, f.height); ++y)
        for (int x = std::max(b.left, 0); x < std::min(b.right, f.width); ++x)
          f.pixels[static_cast<size_t>(y) * f.width + x] = 0;
    return f.Hash();
  }
  static std::string Kept(const Shot& shot) {
    std::error_code ec;
    fs::create_directories(kKept, ec);
    const fs::path kept = kKept / (shot.name + ".png");
    fs::copy_file(shot.png, kept, fs::copy_options::overwrite_existing, ec);
    return ec ? "the frame could not be kept: " + ec.message() : "the frame is " + kept.string();
  }
  void Set(const std::string& name, uint64_t hash) {
    auto it = index_.find(name);
    if (it != index_.end()) {
      entries_[it->second].second = hash;
      return;
    }
    index_[name] = entries_.size();
    entries_.emplace_back(name, hash);
  }
  static std::string Hex(uint64_t hash) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
  }
  void Write() const {
    std::ofstream out(kGoldenFile, std::ios::trunc);
    out << "# Frames of tests/e2e/demo_playthrough_test.cc: stop, FNV-1a 64 of its pixels.\n"
           "# Written by VELMORA_UPDATE_GOLDEN=1 e2e_tests --gtest_filter='DemoPlaythrough*'.\n";
    for (const auto& [name, hash] : entries_) out << name << ' ' << Hex(hash) << '\n';
  }

  std::vector<std::pair<std::string, uint64_t>> entries_;
  std::map<std::string, size_t> index_;
};

CGolden& Golden() {
  static CGolden golden;
  return golden;
}

// ---------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------

struct Stop {
  const char* name;
  uint32_t tick;
  bool hashed = true;
  std::vector<Box> unhashed = {};
};

// Cuts the play at every stop, each in a copy of `seed` (the save directory
// as the play found it), all at once; checks the hashed frames.
std::map<std::string, Shot> Cut(const char* play, const char* input, const fs::path& seed,
                                const std::vector<Stop>& stops) {
  std::vector<std::unique_ptr<CTempDir>> dirs;
  std::vector<std::future<Shot>> runs;
  for (const Stop& stop : stops) {
    dirs.push_back(std::make_unique<CTempDir>());
    const fs::path out = dirs.back()->path();
    if (!seed.empty()) fs::copy(seed, out / "saves", fs::copy_options::recursive);
    runs.push_back(std::async(std::launch::async, RunPlay, std::string(play) + "." + stop.name, input,
                              out / "saves", stop.tick, out));
  }
  std::map<std::string, Shot> shots;
  for (size_t i = 0; i < stops.size(); ++i) {
    Shot shot = runs[i].get();
    EXPECT_EQ(shot.status, 0) << shot.name << "\n" << shot.output;
    EXPECT_FALSE(shot.state.is_discarded() || shot.state.is_null()) << shot.name << ": no state";
    if (stops[i].hashed) Golden().Check(shot, stops[i].unhashed);
    shots[stops[i].name] = std::move(shot);
  }
  return shots;
}

// Where two frames differ: the count of differing pixels and the smallest
// box [left, right) x [top, bottom) holding them all.
struct FrameDifference {
  int count = 0;
  Box box{0, 0, 0, 0};
};

FrameDifference Differences(const Frame& a, const Frame& b) {
  FrameDifference d;
  d.box = {a.width, a.height, 0, 0};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (((a.At(x, y) ^ b.At(x, y)) & 0xFFFFFFu) == 0) continue;
      ++d.count;
      d.box = {std::min(d.box.left, x), std::min(d.box.top, y), std::max(d.box.right, x + 1),
               std::max(d.box.bottom, y + 1)};
    }
  if (d.count == 0) d.box = {0, 0, 0, 0};
  return d;
}

// Two frames are the same picture; both are kept when they are not, and
// the failure says where they differ.
void ExpectSameFrame(const Shot& a, const Shot& b) {
  ASSERT_FALSE(a.frame.empty()) << a.name;
  ASSERT_FALSE(b.frame.empty()) << b.name;
  std::string why;
  if (a.frame.width != b.frame.width || a.frame.height != b.frame.height) {
    why = std::to_string(a.frame.width) + "x" + std::to_string(a.frame.height) + " against " +
          std::to_string(b.frame.width) + "x" + std::to_string(b.frame.height);
  } else {
    const FrameDifference d = Differences(a.frame, b.frame);
    if (d.count == 0) return;
    why = std::to_string(d.count) + " pixels differ, all within x " + std::to_string(d.box.left) + ".." +
          std::to_string(d.box.right - 1) + ", y " + std::to_string(d.box.top) + ".." +
          std::to_string(d.box.bottom - 1);
  }
  std::error_code ec;
  fs::create_directories(kKept, ec);
  for (const Shot* s : {&a, &b})
    fs::copy_file(s->png, kKept / (s->name + ".png"), fs::copy_options::overwrite_existing, ec);
  ADD_FAILURE() << b.name << " is not the picture of " << a.name << ": " << why << "; both are kept in " << kKept;
}

// Pixels of a button's caption (black on its light face) in a rectangle.
int DarkPixels(const Frame& f, const Box& b) {
  int n = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const uint32_t p = f.At(x, y);
      n += ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
    }
  return n;
}

// A button face drawn in the pointed-at (or selected) style: reddish.
bool Reddish(uint32_t p) { return int((p >> 16) & 0xFF) > int((p >> 8) & 0xFF) + 40; }

// Pixels of text (light on the dark menu backdrop) in a rectangle.
int LightPixels(const Frame& f, const Box& b) {
  int n = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const uint32_t p = f.At(x, y);
      n += ((p >> 16) & 0xFF) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
    }
  return n;
}

// The work variables of the story; the engine's input registers (the last
// click's code, the held button, the last button or slider value) are left
// out: they tell how the player got there.
json StoryVariables(const Shot& shot) {
  json v = shot.state.is_object() ? shot.state.value("work", json::object()) : json::object();
  for (const char* input : {"exec", "hold", "value"}) v.erase(input);
  return v;
}

// ---------------------------------------------------------------------------
// The plays, one after another in one save directory
// ---------------------------------------------------------------------------

class DemoPlaythrough : public ::testing::Test {
 protected:
  // The save directory after each whole play, and what the play ended with.
  struct Chain {
    CTempDir game;
    CTempDir afterFirst, afterSettings, afterSecond, afterLoad;
    CTempDir outFirst, outSettings, outSecond, outLoad;
    Shot first, settings, second, load;
  };

  static void SetUpTestSuite() {
    if (!fs::is_directory(kGame) || !fs::exists(fs::path(VELMORA_BINARY_DIR) / "velmora")) return;
    chain_ = new Chain;
    Chain& c = *chain_;
    gGame = c.game.path() / "demo";
    fs::copy(kGame, gGame, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(gGame)) {
      const std::string name = entry.path().filename().string();
      if (name == "demo.sys" || (name.rfind("save", 0) == 0 && entry.path().extension() == ".dat"))
        fs::remove(entry.path());
    }
    c.first = RunPlay("first.end", "first_play.txt", c.afterFirst.path(), 820, c.outFirst.path());
    fs::copy(c.afterFirst.path(), c.afterSettings.path(), fs::copy_options::recursive);
    c.settings = RunPlay("settings.end", "settings.txt", c.afterSettings.path(), 5000, c.outSettings.path());
    fs::copy(c.afterSettings.path(), c.afterSecond.path(), fs::copy_options::recursive);
    c.second = RunPlay("second.end", "second_play.txt", c.afterSecond.path(), 5000, c.outSecond.path());
    fs::copy(c.afterSecond.path(), c.afterLoad.path(), fs::copy_options::recursive);
    c.load = RunPlay("load.end", "load_game.txt", c.afterLoad.path(), 5000, c.outLoad.path());
  }
  static void TearDownTestSuite() {
    delete chain_;
    chain_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(chain_, nullptr) << kGame << " or the velmora program is missing: build velmora and demo_game";
    if (!HaveFont()) {
      ASSERT_FALSE(FontRequired()) << kFont << " is missing, and CI=true: build.sh installs fonts-ipafont-gothic";
      std::fprintf(stderr, "note: %s is missing; frames are not compared\n", kFont.c_str());
    }
  }

  static Chain* chain_;
};

DemoPlaythrough::Chain* DemoPlaythrough::chain_ = nullptr;

TEST_F(DemoPlaythrough, FirstPlayNamesTheHeroTakesTheRoofAndKeepsThePromise) {
  auto s = Cut("first", "first_play.txt", {},
               {{"in_movie", 75, false},
                {"movie_skipped", 85},
                {"name", 98},
                {"named_speaker", 145, false},
                {"choice1", 240},
                {"roof", 275, false},
                {"before_backlog", 307},
                {"backlog", 315},
                {"backlog_older", 325},
                {"backlog_closed", 371, false},
                {"before_save", 399},
                {"save_screen", 405},
                {"saved", 425},
                {"after_save", 461, false},
                {"before_qsave", 529},
                {"moved_on", 549, false},
                {"qloaded", 581, false},
                {"choice2", 625},
                {"promised", 635, false},
                {"ending", 705}});

  // The movie plays from tick 38 for its three seconds; Return at 80 ends it.
  EXPECT_EQ(s["in_movie"].LastCode(), kPlaysMovie);
  EXPECT_EQ(s["movie_skipped"].LastCode(), kWaitsForClick);
  EXPECT_EQ(s["movie_skipped"].Text(kMesWin), "あなたの名前を教えてください。");

  // The name dialog's answer is the hero's name in the text and on the plate.
  EXPECT_EQ(s["name"].Work("name"), "タロウ");
  EXPECT_EQ(s["name"].Text(kMesWin), "タロウ、それがこの物語の主人公の名前。");
  EXPECT_EQ(s["named_speaker"].Text(kNameWin), "【タロウ】");
  EXPECT_EQ(s["named_speaker"].Text(kMesWin), "美咲こそ。今日は部活じゃないのか？");

  EXPECT_EQ(s["choice1"].LastCode(), kWaitsForChoice);
  EXPECT_EQ(s["choice1"].Text(kSel1), "屋上へ行く");
  EXPECT_EQ(s["choice1"].Text(kSel2), "健一と職員室へ行く");
  EXPECT_EQ(s["roof"].Work("love"), "1");
  EXPECT_EQ(s["roof"].Text(kMesWin), "屋上には、強い風が吹いていた。");

  // The wheel opens the backlog on the four newest lines, pages back, and
  // closes past the newest onto the screen as it was.
  const Shot& log = s["backlog"];
  EXPECT_EQ(log.Script(), "scx\\S_SHORT_LOG.scx");
  EXPECT_EQ(log.Work("mode"), "1");
  EXPECT_EQ(log.Work("lp"), "0");
  EXPECT_EQ(log.Text(kData1), "【美咲】\nあとで屋上に来て。待ってるから。");
  EXPECT_EQ(log.Text(kData2), "屋上には、強い風が吹いていた。");
  EXPECT_EQ(log.Text(kData3), "【美咲】\n来てくれたんだ。ありがとう。");
  EXPECT_EQ(log.Text(kData4), "【美咲】\nあのね、来月、遠くの町に引っ越すの。");
  for (int row = 0; row < 4; ++row)
    EXPECT_GT(LightPixels(log.frame, {60, 80 + 120 * row, 720, 200 + 120 * row}), 200) << "backlog row " << row;
  // ♪ only beside the lines with a speaker: narration has no voice.
  for (int row = 0; row < 4; ++row) {
    const json* button = log.Object(kPage1 + row);
    const int opacity = button ? (*button)["opacity"].get<int>() : 0;
    EXPECT_EQ(opacity, row == 1 ? 0 : 255) << "the voice button of row " << row;
  }
  EXPECT_EQ(s["backlog_older"].Work("lp"), "1");
  EXPECT_EQ(s["backlog_older"].Text(kData1), "【担任・佐伯】\n職員室まで来なさい。……と、伝えてくれと言われただけだがな。");
  EXPECT_EQ(s["backlog_older"].Text(kData4), "【美咲】\n来てくれたんだ。ありがとう。");
  EXPECT_EQ(s["backlog_closed"].Work("mode"), "0");
  // The blinking wait mark goes on from where it was when the log opened: it
  // has come round by 371.
  ExpectSameFrame(s["before_backlog"], s["backlog_closed"]);

  // The save screen: every place is free; the first takes the comment typed
  // into the box.
  EXPECT_EQ(s["save_screen"].Script(), "scx\\S_SAVE.scx");
  for (int place = kData1; place < kData1 + 6; ++place) EXPECT_EQ(s["save_screen"].Text(place), "未使用");
  const std::string entry = s["saved"].Text(kData1);
  EXPECT_EQ(entry.size(), std::string("2026/01/01 00:00\n屋上の約束").size()) << entry;
  EXPECT_EQ(entry.substr(entry.find('\n') + 1), "屋上の約束") << entry;
  EXPECT_EQ(s["saved"].Text(kData2), "未使用");
  ExpectSameFrame(s["before_save"], s["after_save"]);
  EXPECT_EQ(s["after_save"].Text(kMesWin), "……そうか。急だな。");

  // The quick load goes back to the quick save's line and picture.
  EXPECT_EQ(s["before_qsave"].Text(kMesWin), "帰り道。夕焼けが町をオレンジ色に染めていた。");
  EXPECT_EQ(s["moved_on"].Text(kMesWin), "ねえ、タロウくん。離れても、忘れないでいてくれる？");
  EXPECT_EQ(s["qloaded"].Text(kMesWin), "帰り道。夕焼けが町をオレンジ色に染めていた。");
  ExpectSameFrame(s["before_qsave"], s["qloaded"]);

  // The promise sets flag 20; with the roof it ends in the promise kept.
  EXPECT_EQ(s["choice2"].LastCode(), kWaitsForChoice);
  EXPECT_EQ(s["choice2"].Text(kSel1), "「必ずまた会おう」と約束する");
  EXPECT_FALSE(s["choice2"].WorkFlag(20));
  EXPECT_TRUE(s["promised"].WorkFlag(20));
  EXPECT_EQ(s["promised"].Text(kMesWin), "約束する。必ず、また会おう。");
  EXPECT_EQ(s["ending"].Text(kMesWin), "一年後の夏。屋上の扉を開けると、そこに彼女がいた。");

  // The whole play ends on the title, with the lines it passed marked read
  // in the system data and the saves in the save directory.
  const Shot& end = chain_->first;
  ASSERT_EQ(end.status, 0) << end.output;
  Golden().Check(end, {});
  EXPECT_EQ(end.Script(), "scx\\title.scx");
  EXPECT_EQ(end.LastCode(), kWaitsForKey);
  for (int m : {1, 2, 3, 10, 11, 14, 33, 19, 20, 21, 22, 25, 30, 31, 32}) EXPECT_TRUE(end.Read(m)) << m;
  for (int m : {15, 18, 23, 24, 26, 28}) EXPECT_FALSE(end.Read(m)) << m;
  for (const char* file : {"demo.sys", "save11.dat", "save99.dat"})
    EXPECT_TRUE(fs::is_regular_file(chain_->afterFirst.path() / file)) << file;
}

TEST_F(DemoPlaythrough, TheMovieLeftAlonePlaysToItsEndAndTheStoryBegins) {
  auto s = Cut("movie", "movie_to_end.txt", {}, {{"playing", 100, false}, {"over", 140}});
  EXPECT_EQ(s["playing"].LastCode(), kPlaysMovie);
  EXPECT_EQ(s["over"].LastCode(), kWaitsForClick);
  EXPECT_EQ(s["over"].Text(kMesWin), "あなたの名前を教えてください。");
}

TEST_F(DemoPlaythrough, SettingsOutliveTheProgramThatClosesOnOk) {
  auto s = Cut("settings", "settings.txt", chain_->afterFirst.path(),
               {{"title", 55, false}, {"config", 65}, {"changed", 95}, {"cancelled", 135, false}});
  EXPECT_EQ(s["title"].Script(), "scx\\title.scx");
  // The title the first play ended on, as the new process draws it; the
  // wheel before it opened no backlog, with no story read yet.
  ExpectSameFrame(chain_->first, s["title"]);
  // Captions sit in the middle of their buttons: nothing of them in the
  // rows under the top border, the caption below.
  struct Button {
    const char* name;
    const Shot* shot;
    Box face;
  } buttons[] = {
      {"はじめから", &s["title"], {296, 362, 504, 398}},
      {"戻る", &s["config"], {686, 26, 774, 54}},
      {"演出", &s["config"], {66, 402, 354, 430}},
  };
  for (const Button& b : buttons) {
    const Frame& f = b.shot->frame;
    EXPECT_EQ(DarkPixels(f, {b.face.left, b.face.top, b.face.right, b.face.top + 3}), 0) << b.name;
    EXPECT_GT(DarkPixels(f, {b.face.left, b.face.top + 3, b.face.right, b.face.bottom}), 20) << b.name;
  }
  EXPECT_EQ(s["title"].Text(kTmp), "夕凪の約束");
  EXPECT_EQ(s["config"].Script(), "scx\\S_CONFIG.scx");
  EXPECT_EQ(s["config"].System("mvb"), "80");
  EXPECT_EQ(s["config"].Text(kData5), "女性の声：ＯＮ");
  // The program's keys switch the screen too, so the switch does not claim
  // a mode.
  EXPECT_EQ(s["config"].Text(kData2), "全画面／ウィンドウ");
  // The thumb dragged 82 pixels along the 328 it can travel: 25.
  EXPECT_EQ(s["changed"].System("mvb"), "25");
  EXPECT_EQ(s["changed"].System("fvoice"), "0");
  EXPECT_EQ(s["changed"].Text(kData5), "女性の声：ＯＦＦ");
  // Cancel on the close question: the game goes on and opens its settings.
  EXPECT_NE(s["cancelled"].output.find("ゲームを終了します -> Cancel"), std::string::npos) << s["cancelled"].output;
  EXPECT_EQ(s["cancelled"].output.find("-> OK"), std::string::npos);
  EXPECT_EQ(s["cancelled"].Script(), "scx\\S_CONFIG.scx");

  // OK ends the program with status 0 at once: the key after it is never
  // seen, and the settings are in the save directory's system data.
  const Shot& end = chain_->settings;
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_NE(end.output.find("ゲームを終了します -> OK"), std::string::npos) << end.output;
  EXPECT_EQ(end.Script(), "scx\\title.scx");
  EXPECT_EQ(end.System("mvb"), "25");
  EXPECT_TRUE(fs::is_regular_file(chain_->afterSettings.path() / "demo.sys"));

  // A new process reads them back; its settings screen is the one left.
  auto again = Cut("second", "second_play.txt", chain_->afterSettings.path(), {{"settings", 35, false}});
  const Shot& shown = again["settings"];
  EXPECT_EQ(shown.Script(), "scx\\S_CONFIG.scx");
  EXPECT_EQ(shown.System("mvb"), "25");
  EXPECT_EQ(shown.System("fvoice"), "0");
  EXPECT_EQ(shown.Text(kData5), "女性の声：ＯＦＦ");
  ExpectSameFrame(s["changed"], shown);
}

TEST_F(DemoPlaythrough, SecondPlaySkipsWhatWasReadAndEndsApartOrWithTheLetter) {
  auto s = Cut("second", "second_play.txt", chain_->afterSettings.path(),
               {{"title", 25, false},
                {"in_movie", 70, false},
                {"movie_skipped", 80, false},
                {"skipped_to_choice", 132, false},
                {"office", 145, false},
                {"choice2", 255, false},
                {"laughed", 275, false},
                {"skip_stopped", 340},
                {"parting", 360, false},
                {"qloaded", 380},
                {"letter", 465},
                {"title_again", 556, false},
                {"exit_question", 563},
                {"exit_declined", 580, false}});

  // The first play's read marks came back from the system data file.
  const Shot& title = s["title"];
  for (int m = 1; m <= 14; ++m) EXPECT_TRUE(title.Read(m)) << m;
  for (int m : {15, 16, 17, 18, 23, 24, 26, 27, 28, 29}) EXPECT_FALSE(title.Read(m)) << m;

  // A click ends the movie, which began at 60.
  EXPECT_EQ(s["in_movie"].LastCode(), kPlaysMovie);
  EXPECT_EQ(s["movie_skipped"].Text(kMesWin), "あなたの名前を教えてください。");

  // Ctrl from 92 passes the read lines 2 to 10 with no click and waits at
  // the first choice by 132; the first play took to 229 for them.
  EXPECT_EQ(s["skipped_to_choice"].LastCode(), kWaitsForChoice);
  EXPECT_EQ(s["skipped_to_choice"].Text(kSel2), "健一と職員室へ行く");
  // Skipping leaves the choice as reading up to it did.
  auto first = Cut("first", "first_play.txt", {}, {{"choice1", 240, false}});
  ExpectSameFrame(first["choice1"], s["skipped_to_choice"]);
  EXPECT_EQ(s["office"].Text(kMesWin), "教室を出ようとしたところで、健一が急に立ち止まった。");
  EXPECT_EQ(s["office"].Work("answer"), "1");
  EXPECT_EQ(s["office"].Work("love"), "0");

  // Held from 285 on line 24, Ctrl goes past 24 and the read 25 and stops at
  // 26, the parting's first line, unread: still there at 340, Ctrl down.
  EXPECT_EQ(s["laughed"].Text(kMesWin), "忘れるわけないだろ。大げさだな。");
  EXPECT_FALSE(s["laughed"].WorkFlag(20));
  const Shot& stopped = s["skip_stopped"];
  EXPECT_EQ(stopped.LastCode(), kWaitsForClick);
  EXPECT_EQ(stopped.Text(kMesWin), "そして美咲は、遠い町へ引っ越していった。");
  EXPECT_TRUE(stopped.Read(24));
  EXPECT_TRUE(stopped.Read(25));
  EXPECT_FALSE(stopped.Read(26));
  EXPECT_EQ(s["parting"].Text(kMesWin), "あの日の夕凪を、タロウは今も時々思い出す。");

  // The quick save at the second choice brings the choice back; the promise
  // without the roof ends with the letter.
  EXPECT_EQ(s["choice2"].LastCode(), kWaitsForChoice);
  EXPECT_EQ(s["qloaded"].LastCode(), kWaitsForChoice);
  EXPECT_EQ(s["qloaded"].Text(kSel2), "笑ってごまかす");
  EXPECT_TRUE(s["letter"].WorkFlag(20));
  EXPECT_EQ(s["letter"].Work("love"), "0");
  EXPECT_EQ(s["letter"].Text(kMesWin), "一年後。机の中に、美咲からの手紙が届いていた。");

  // The title's 終了 asks; いいえ leaves the title as it was.
  EXPECT_EQ(s["exit_question"].Script(), "scx\\S_EXIT.scx");
  EXPECT_EQ(s["exit_question"].Text(kDialog), "ゲームを終了しますか？");
  EXPECT_EQ(s["exit_declined"].Script(), "scx\\title.scx");
  ExpectSameFrame(chain_->first, s["title_again"]);
  ExpectSameFrame(s["title_again"], s["exit_declined"]);

  // はい ends the program with status 0 before the key that follows; every
  // line has been read by now.
  const Shot& end = chain_->second;
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_EQ(end.Script(), "scx\\S_EXIT.scx");
  for (int m = 1; m <= 33; ++m) EXPECT_TRUE(end.Read(m)) << m;
}

TEST_F(DemoPlaythrough, ANewProcessLoadsTheSaveAsItWasMade) {
  auto s = Cut("load", "load_game.txt", chain_->afterSecond.path(),
               {{"screen", 45}, {"pointed", 49, false}, {"loaded", 83, false}, {"on", 135, false},
                {"exit_question", 158}});
  auto saved = Cut("first", "first_play.txt", {}, {{"before_save", 399, false}});

  const Shot& screen = s["screen"];
  EXPECT_EQ(screen.Script(), "scx\\S_LOAD.scx");
  EXPECT_EQ(screen.Text(kData1).substr(screen.Text(kData1).find('\n') + 1), "屋上の約束");
  EXPECT_EQ(screen.Text(kData2), "未使用");
  // The page on show is marked, the others not.
  EXPECT_TRUE(Reddish(screen.frame.At(437, 30)));
  EXPECT_FALSE(Reddish(screen.frame.At(507, 30)));
  EXPECT_FALSE(Reddish(screen.frame.At(577, 30)));
  // The pointer on the saved place lights up its frame, and nothing else.
  const FrameDifference lit = Differences(screen.frame, s["pointed"].frame);
  EXPECT_GT(lit.count, 500);
  EXPECT_GE(lit.box.left, 60);
  EXPECT_GE(lit.box.top, 110);
  EXPECT_LE(lit.box.right, 172);
  EXPECT_LE(lit.box.bottom, 194);

  // 33 ticks after the load the wait mark has come round to where it was
  // when the save screen opened: the picture is the one the save was made
  // from, and so are the story's variables and the objects.
  const Shot& loaded = s["loaded"];
  const Shot& before = saved["before_save"];
  ExpectSameFrame(before, loaded);
  EXPECT_EQ(StoryVariables(loaded), StoryVariables(before));
  EXPECT_EQ(loaded.state["workFlags"], before.state["workFlags"]);
  EXPECT_EQ(loaded.state["objects"], before.state["objects"]);
  EXPECT_EQ(loaded.state["frames"], before.state["frames"]);
  EXPECT_EQ(loaded.LastCode(), kWaitsForClick);

  // The game goes on from there; Q asks over the story, はい ends it.
  EXPECT_EQ(s["on"].Text(kMesWin), "荷物を取りに教室へ戻ると、もう誰もいなかった。");
  EXPECT_EQ(s["exit_question"].Script(), "scx\\S_EXIT.scx");
  const Shot& end = chain_->load;
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_EQ(end.Script(), "scx\\S_EXIT.scx");
}

}  // namespace
