// Hostile games and saves, played by the velmora program headless: each
// case tries one way out of the game's place or one resource the machine
// cannot give, and the run must end normally, with the player's files beside
// the game untouched and the script told the usual failure.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "app/save_data.h"
#include "engine/script.h"
#include "graphics/thumbnail.h"
#include "platform/desktop.h"
#include "platform/png.h"
#include "tests/e2e/hostile_fixtures.h"
#include "tests/support/bmp_file.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

using namespace hostile;

// ---------------------------------------------------------------------------
// Names that lead out of the game, and files that are no files
// ---------------------------------------------------------------------------

struct EscapeCase {
  const char* name;
  // Prepares the game (and what lies beside it); gives the start-up
  // script's body.
  std::function<std::string(const CSandbox&)> setup;
  bool saveDir = false;
  // Work variables the script must have seen ("" for none).
  std::vector<std::pair<std::string, std::string>> work = {};
  // A `velmora:` note must name this; null: no note is asked for.
  const char* refused = nullptr;
  // No file of this name may appear anywhere in the game or save directory.
  const char* notInGame = nullptr;
  // Whether the script goes on after the body (a script that cannot be
  // loaded ends the story).
  bool goesOn = true;
  // No layer may hold a picture of this name.
  const char* notLoaded = nullptr;
};

std::string SolidPicture(int w, int h, uint32_t colour) {
  const std::vector<uint8_t> bmp = SolidBmp(w, h, colour);
  return std::string(bmp.begin(), bmp.end());
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

void Link(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

void Fifo(const fs::path& file) {
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
}

// A script outside the game that would leave a trace and overwrite the
// player's file.
void WriteEvilScript(const CSandbox& s) {
  CSandbox::ScriptAt(s.Victim() / "evil.scx",
                     "/SET 'evil' \"1\"\n/SAVEDATA \"..\\victim\\v1.txt\"\n/SAVEDATA " +
                         Quoted(Backslashed(s.Victim() / "v1.txt")) + "\n/KEYWAIT\n");
}

const EscapeCase kEscapes[] = {
    {"SaveSlotToParentDirectory",
     [](const CSandbox&) { return "/SAVEDATA [0]\n/SAVEDATA [0] \"..\\victim\\v1.txt\"\n"; }, false, {}, "v1.txt"},
    {"SaveGameToNewFileInParentDirectory",
     [](const CSandbox&) { return "/SAVEDATA \"..\\victim\\new.dat\"\n"; }, false, {}, "new.dat"},
    {"SaveToAbsoluteBackslashName",
     [](const CSandbox& s) { return "/SAVEDATA " + Quoted(Backslashed(s.Victim() / "v1.txt")) + "\n"; }, false, {},
     "v1.txt"},
    // (A name with "/" cannot be written in a script, where "/" begins a
    // command, nor one with a drive letter, whose ":" the script reader
    // turns into a blank; the saves below carry both.)
    {"SaveOutOfTheSaveDirectory",
     [](const CSandbox&) { return "/SAVEDATA \"..\\victim\\v1.txt\"\n"; }, true, {}, "v1.txt"},
    {"SystemDataOutsideTheGame",
     [](const CSandbox& s) {
       WriteBytes(s.Victim() / "sys.dat", SystemDataImage({{"volume", "5"}}));
       return "/READSYSDAT \"..\\victim\\sys.dat\"\n/SET 'read' \"$ret\"\n/SYSGET 'volume'\n/SET 'volume' \"$ret\"\n"
              "/SYSSET 'volume' [77]\n";
     },
     false, {{"read", "0"}, {"volume", "0"}}, "sys.dat"},
    {"SystemDataOutOfTheSaveDirectory",
     [](const CSandbox& s) {
       WriteBytes(s.Victim() / "sys.dat", SystemDataImage({{"volume", "5"}}));
       return "/READSYSDAT \"..\\victim\\sys.dat\"\n/SET 'read' \"$ret\"\n/SYSSET 'volume' [77]\n";
     },
     true, {{"read", "0"}}, "sys.dat"},
    {"ArchiveOfTheParentDirectory", [](const CSandbox&) { return "/ARCHIVE \"..\\victim\"\n"; }, false, {}, "victim",
     "victim.arc"},
    {"ArchiveOfAnAbsoluteDirectory",
     [](const CSandbox& s) { return "/ARCHIVE " + Quoted(Backslashed(s.Victim())) + "\n"; }, true, {}, "victim",
     "victim.arc"},
    {"SaveNameShippedAsLinkToAFileOutside",
     [](const CSandbox& s) {
       Link(s.Game() / "save01.dat", "../victim/v1.txt");
       return "/SAVEDATA [0]\n/SAVEDATA [0] (0,1)\n";
     },
     false, {}, "save01.dat"},
    {"SaveFolderShippedAsLinkToADirectoryOutside",
     [](const CSandbox& s) {
       Link(s.Game() / "keep", "../victim");
       return "/SAVEDATA \"keep\\new.dat\"\n";
     },
     false, {}, "new.dat"},
    {"SystemDataShippedAsLinkToAFileOutside",
     [](const CSandbox& s) {
       Link(s.Game() / "sys.dat", "../victim/v1.txt");
       return "/READSYSDAT \"sys.dat\"\n/SET 'read' \"$ret\"\n/SYSSET 'volume' [77]\n";
     },
     false, {{"read", "0"}}, "sys.dat"},
    {"PictureOutsideTheGame",
     [](const CSandbox& s) {
       WriteBytes(s.Victim() / "pic.bmp", SolidPicture(8, 8, 0xFF00FF00));
       return "/READ <BG> \"..\\victim\\pic.bmp\"\n/DISPON <BG>\n";
     },
     false, {}, "pic.bmp", nullptr, true, "pic.bmp"},
    {"JumpToAScriptOutsideTheGame",
     [](const CSandbox& s) {
       WriteEvilScript(s);
       return "/JUMP \"..\\victim\\evil.scx\"\n";
     },
     false, {{"evil", ""}}, "evil.scx", nullptr, false},
    {"JumpToAnAbsoluteScript",
     [](const CSandbox& s) {
       WriteEvilScript(s);
       return "/JUMP " + Quoted(Backslashed(s.Victim() / "evil.scx")) + "\n";
     },
     false, {{"evil", ""}}, "evil.scx", nullptr, false},
    // A game unpacked from a tar may carry a named pipe: opening one for
    // reading would wait for a writer that never comes.
    {"PictureThatIsANamedPipe",
     [](const CSandbox& s) {
       Fifo(s.Game() / "bg" / "a.bmp");
       return "/READ <BG> \"bg\\a.bmp\"\n/DISPON <BG>\n";
     },
     false, {}, nullptr, nullptr, true, "a.bmp"},
    {"ScriptThatIsANamedPipe",
     [](const CSandbox& s) {
       Fifo(s.Game() / "scx" / "next.scx");
       return "/SET 'before' \"1\"\n/JUMP \"scx\\next.scx\"\n";
     },
     false, {{"before", "1"}}, nullptr, nullptr, false},
    {"SaveThatIsANamedPipe",
     [](const CSandbox& s) {
       Fifo(s.Game() / "save01.dat");
       return "/LOADDATA [0] (0,1)\n/SET 'loaded' \"$ret\"\n";
     },
     false, {{"loaded", "-1"}}},
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class HostileEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HostileEscape, NothingOutsideTheGameChangesAndTheRunEndsNormally) {
  const EscapeCase& c = GetParam();
  CSandbox box;
  const std::string body = c.setup(box);
  box.Startup(body);
  const auto before = box.Outside();

  HostileRun run = RunGame(box, {.saveDir = c.saveDir});

  ExpectEndedNormally(run);
  EXPECT_EQ(box.Outside(), before) << "something beside the game changed\n" << run.output;
  EXPECT_TRUE(ReadBytes(box.Victim() / "v1.txt") == kVictimBytes) << "the player's file was overwritten";
  if (c.goesOn) {
    EXPECT_EQ(run.Work("done"), "1") << "the script did not go on\n" << run.output;
  }
  for (const auto& [name, value] : c.work) EXPECT_EQ(run.Work(name), value) << name << "\n" << run.output;
  if (c.refused) {
    EXPECT_GE(run.NotesNaming(c.refused), 1) << "no note names " << c.refused << "\n" << run.output;
  }
  if (c.notInGame) {
    for (const fs::path& place : {box.Game(), box.Saves()}) {
      if (!fs::exists(place)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(place))
        EXPECT_NE(entry.path().filename().string(), std::string(c.notInGame)) << entry.path();
    }
  }
  if (c.notLoaded && run.state.is_object()) {
    for (const auto& object : run.state["objects"])
      for (const auto& layer : object["layers"])
        EXPECT_EQ(layer.get<std::string>().find(c.notLoaded), std::string::npos) << layer;
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileEscape, ::testing::ValuesIn(kEscapes),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Saves edited after the engine wrote them
// ---------------------------------------------------------------------------

// The first run jumps to a script of its own and saves there, so the saved
// running frame names "scx\saver.scx".
constexpr const char* kSaverScript = "scx\\saver.scx";

void WriteSavingGame(const CSandbox& box) {
  box.Script("scx/init_system.scx", "/WAIT\n/JUMP \"scx\\saver.scx\"\n");
  box.Script("scx/saver.scx", "/SET 'mark' \"saved\"\n/SAVEDATA [0]\n/SAVEDATA [0] (0,1)\n/KEYWAIT\n");
}

// The second run sets a variable, loads the save and applies it.
void WriteLoadingGame(const CSandbox& box) {
  box.Script("scx/init_system.scx",
             "/WAIT\n"
             "/SET 'mark' \"kept\"\n"
             "/LOADDATA [0] (0,1)\n"
             "/SET 'loadret' \"$ret\"\n"
             "/LOADDATA [0]\n"
             "/SET 'went' \"on\"\n"
             "/KEYWAIT\n");
}

// The running frame's file name field inside a save record.
size_t RunningScriptNameOffset(const std::string& record) {
  SaveRecordLayout layout;
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  if (!FindSaveRecordParts(bytes, record.size(), &layout) || layout.scriptSize != CScript::kStateSize) {
    ADD_FAILURE() << "not a save record";
    return 0;
  }
  int32_t index = 0;
  std::memcpy(&index, bytes + layout.scriptOffset, 4);  // little-endian, as this machine
  return layout.scriptOffset + 4 + static_cast<size_t>(index) * ScriptFrame::kRecordSize + 4;
}

void SetRunningScript(std::string& record, const std::string& name) {
  ASSERT_LT(name.size(), ScriptFrame::kFileNameSize) << name;
  const size_t at = RunningScriptNameOffset(record);
  ASSERT_GT(at, 0u);
  ASSERT_EQ(record.compare(at, std::strlen(kSaverScript) + 1, std::string(kSaverScript) + '\0'), 0)
      << "the saved running script is not where it was looked for";
  std::string field = name;
  field.resize(ScriptFrame::kFileNameSize, '\0');
  record.replace(at, field.size(), field);
}

// Script lines in the thumbnail's pixels: what would run if the save file
// itself were taken for a script.
void PutScriptInThumbnail(std::string& record) {
  const std::string text = "\r\n/SET 'evil' \"1\"\r\n/SAVEDATA \"..\\victim\\v1.txt\"\r\n";
  const size_t at = kThumbnailHeaderSize + 16;
  ASSERT_LT(at + text.size(), 112u * 84u * 3u);
  record.replace(at, text.size(), text);
}

struct SaveEditCase {
  const char* name;
  std::function<void(const CSandbox&, std::string& record)> edit;
  bool loads = false;  // the unedited control
};

const SaveEditCase kSaveEdits[] = {
    {"Unedited", [](const CSandbox&, std::string&) {}, true},
    {"RunningScriptIsTheSaveItself",
     [](const CSandbox&, std::string& r) {
       PutScriptInThumbnail(r);
       SetRunningScript(r, "save01.dat");
     }},
    {"RunningScriptIsEtcPasswd", [](const CSandbox&, std::string& r) { SetRunningScript(r, "\\etc\\passwd"); }},
    {"RunningScriptIsOutsideTheGame",
     [](const CSandbox& s, std::string& r) {
       WriteEvilScript(s);
       SetRunningScript(r, "..\\victim\\evil.scx");
     }},
    {"RunningScriptIsAnAbsoluteName",
     [](const CSandbox& s, std::string& r) {
       WriteEvilScript(s);
       SetRunningScript(r, Backslashed(s.Victim() / "evil.scx"));
     }},
    {"RunningScriptIsAnAbsoluteSlashName",
     [](const CSandbox& s, std::string& r) {
       WriteEvilScript(s);
       SetRunningScript(r, (s.Victim() / "evil.scx").string());
     }},
    {"RunningScriptHasADriveLetter",
     [](const CSandbox& s, std::string& r) {
       WriteEvilScript(s);
       SetRunningScript(r, "C:\\evil.scx");
     }},
    {"RunningScriptIsAGameFileThatIsNoScript",
     [](const CSandbox& s, std::string& r) {
       CSandbox::ScriptAt(s.Game() / "notes.txt", "/SET 'evil' \"1\"\n/KEYWAIT\n");
       SetRunningScript(r, "notes.txt");
     }},
    // Not an edit: the game ships its save as a link to one kept outside.
    {"SaveIsALinkToOneOutsideTheGame",
     [](const CSandbox& s, std::string&) {
       fs::rename(s.Game() / "save01.dat", s.Victim() / "save.dat");
       Link(s.Game() / "save01.dat", "../victim/save.dat");
     }},
};

void PrintTo(const SaveEditCase& c, std::ostream* os) { *os << c.name; }

class HostileSave : public ::testing::TestWithParam<SaveEditCase> {};

TEST_P(HostileSave, AnEditedSaveIsRefusedWholeAndRunsNothing) {
  const SaveEditCase& c = GetParam();
  CSandbox box;
  WriteSavingGame(box);
  HostileRun first = RunGame(box);
  ExpectEndedNormally(first);
  const fs::path save = box.Game() / "save01.dat";
  ASSERT_TRUE(fs::exists(save)) << first.output;

  std::string record = ReadBytes(save);
  c.edit(box, record);
  if (!fs::is_symlink(save)) WriteBytes(save, record);
  WriteLoadingGame(box);
  const auto before = box.Outside();

  HostileRun second = RunGame(box);

  ExpectEndedNormally(second);
  EXPECT_EQ(box.Outside(), before) << "something beside the game changed\n" << second.output;
  EXPECT_TRUE(ReadBytes(box.Victim() / "v1.txt") == kVictimBytes) << "the player's file was overwritten";
  EXPECT_EQ(second.Work("evil"), "") << second.output;
  if (c.loads) {
    // The control: the same save, unedited, is taken and applied.
    EXPECT_EQ(second.Work("mark"), "saved") << second.output;
    ASSERT_TRUE(second.state.is_object() && !second.state["frames"].empty());
    EXPECT_EQ(second.state["frames"].back()["file"], kSaverScript);
  } else {
    EXPECT_EQ(second.Work("loadret"), "-1") << second.output;
    EXPECT_EQ(second.Work("mark"), "kept") << "something of the record was applied\n" << second.output;
    EXPECT_EQ(second.Work("went"), "on") << second.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileSave, ::testing::ValuesIn(kSaveEdits),
                         [](const ::testing::TestParamInfo<SaveEditCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Budgets: sounds, surfaces, window sizes
// ---------------------------------------------------------------------------

// Comfortably above what a run of a small game takes (a few hundred MB of
// address space, most of it thread stacks and libraries), far below what an
// unbounded request needs.
constexpr uint64_t kSmallAddressSpace = 1500000000;
constexpr uint64_t kFourGigabytes = 4000000000;

// An Ogg Vorbis file whose header claims `rate`: encoded at 44100 Hz, its
// identification header then rewritten (and its page checksum with it).
std::string OggClaiming(uint32_t rate, int channels) {
  std::string ogg = soundtest::EncodeOgg(soundtest::Sine(22050, channels, 440), channels);
  if (ogg.size() < 28 || ogg.compare(0, 4, "OggS") != 0) {
    ADD_FAILURE() << "no Ogg stream";
    return ogg;
  }
  const size_t headerLength = 27 + static_cast<uint8_t>(ogg[26]);
  size_t bodyLength = 0;
  for (size_t i = 27; i < headerLength; ++i) bodyLength += static_cast<uint8_t>(ogg[i]);
  // The first page holds the identification header alone: type 1,
  // "vorbis", version, channels, then the rate.
  if (ogg.compare(headerLength, 7, "\x01vorbis") != 0) {
    ADD_FAILURE() << "the first page is not the identification header";
    return ogg;
  }
  ogg.replace(headerLength + 12, 4, soundtest::U32Le(rate));
  ogg_page page;
  page.header = reinterpret_cast<unsigned char*>(ogg.data());
  page.header_len = static_cast<long>(headerLength);
  page.body = reinterpret_cast<unsigned char*>(ogg.data() + headerLength);
  page.body_len = static_cast<long>(bodyLength);
  ogg_page_checksum_set(&page);
  return ogg;
}

std::string WavOf(uint32_t rate, uint16_t channels, size_t dataBytes) {
  return soundtest::Riff(soundtest::FormatChunk(channels, rate) +
                         soundtest::Chunk("data", soundtest::Pcm16(soundtest::Ramp(dataBytes / 2))));
}

struct SoundCase {
  const char* name;
  const char* file;  // as the script names it
  std::function<std::string()> bytes;
};

const SoundCase kSounds[] = {
    // The control: a sound as games ship them plays under the same limit.
    {"OrdinaryWav", "snd\\a.wav", [] { return WavOf(44100, 2, 88000); }},
    {"WavClaimingOneHertz", "snd\\a.wav", [] { return WavOf(1, 1, 88000); }},
    {"WavClaimingOneHertzFourChannels", "snd\\a.wav", [] { return WavOf(1, 4, 88000); }},
    {"WavAtTheLowestRateEightChannels", "snd\\a.wav", [] { return WavOf(1000, 8, 88000); }},
    {"OggClaimingOneHertzFourChannels", "snd\\a.ogg", [] { return OggClaiming(1, 4); }},
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class HostileSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(HostileSound, ASoundClaimingAnyRatePlaysInLittleMemory) {
  if (!CanLimitAddressSpace()) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  const SoundCase& c = GetParam();
  CSandbox box;
  std::string disk = c.file;
  for (char& ch : disk)
    if (ch == '\\') ch = '/';
  WriteBytes(box.Game() / disk, c.bytes());
  box.Script("scx/init_system.scx",
             std::string("/SYSTEMBOOT 'sound'\n/WAIT\n/FILEPLAY <BGM> ") + Quoted(c.file) +
                 "\n/WAIT [400]\n/SET 'done' \"1\"\n/KEYWAIT\n");

  HostileRun run = RunGame(box, {.ticks = 20, .addressSpace = kSmallAddressSpace});

  ExpectEndedNormally(run);
  EXPECT_EQ(run.Work("done"), "1") << run.output;
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileSound, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// Every layer of all 50 objects at the largest size one surface may have:
// far more than any budget. Object 2's layer 0 comes first and is filled
// green, object 50's comes last (past the budget) and is filled red.
std::string LayerFlood() {
  std::string s = "/CREATE <2> {0,0,4096,4096} [0]\n";
  for (int object = 1; object <= 50; ++object)
    for (int layer = 0; layer < 4; ++layer)
      if (object != 2 || layer != 0)
        s += "/CREATE <" + std::to_string(object) + "> {0,0,4096,4096} [" + std::to_string(layer) + "]\n";
  return s + "/FILL <2> [-16711936]\n/DISPON <2>\n/FILL <50> [-65536]\n/DISPON <50>\n";
}

struct LayerCase {
  const char* name;
  const char* after;   // script after the flood
  uint32_t centre;     // the colour then seen in the middle of the window
};

const LayerCase kLayers[] = {
    {"CreationPastTheBudgetMakesNoLayer", "", 0x00FF00},
    // Reset objects give their pixels back to the budget.
    {"ResetObjectsGiveTheBudgetBack", "/INIT <1> <50>\n/CREATE <50> {0,0,4096,4096} [0]\n/FILL <50> [-65536]\n/DISPON <50>\n",
     0xFF0000},
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class HostileLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(HostileLayers, LayersOnEveryObjectStayWithinTheBudget) {
  if (!CanLimitAddressSpace()) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  const LayerCase& c = GetParam();
  CSandbox box;
  box.Startup(LayerFlood() + c.after);
  const fs::path shot = box.Run() / "end.png";

  HostileRun run = RunGame(box, {.ticks = 6, .addressSpace = kFourGigabytes,
                                 .extraArgs = "--screenshot " + ShellQuote(shot.string())});

  ExpectEndedNormally(run);
  EXPECT_EQ(run.Work("done"), "1") << run.output;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(shot.string(), &pixels, &width, &height, &error)) << error;
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 600);
  EXPECT_EQ(pixels[300 * 800 + 400] & 0xFFFFFFu, c.centre);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileLayers, ::testing::ValuesIn(kLayers),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

// Window sizes come from the system data file, which a player may have
// been sent along with the game.
TEST(HostileWindow, HugeWindowSizesInTheSystemDataStillStartTheGame) {
  if (!CanLimitAddressSpace()) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  const std::pair<const char*, const char*> sizes[] = {{"30000", "30000"}, {"30000", "12000"}, {"12000", "12000"}};
  for (const auto& [x, y] : sizes) {
    SCOPED_TRACE(std::string(x) + " x " + y);
    CSandbox box;
    WriteBytes(box.Game() / "sys.dat", SystemDataImage({{"winx", x}, {"winy", y}}));
    box.Script("scx/init_system.scx",
               "/READSYSDAT \"sys.dat\"\n/SET 'read' \"$ret\"\n/SYSTEMBOOT 'screen'\n/WAIT\n/SET 'done' \"1\"\n"
               "/KEYWAIT\n");

    HostileRun run = RunGame(box, {.ticks = 4, .addressSpace = kSmallAddressSpace});

    ExpectEndedNormally(run);
    EXPECT_EQ(run.Work("read"), "1") << run.output;
    EXPECT_EQ(run.Work("done"), "1") << run.output;
  }
}

// ---------------------------------------------------------------------------
// The single-instance lock
// ---------------------------------------------------------------------------

// Sets or removes an environment variable for a scope.
class CScopedEnvironment {
 public:
  CScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~CScopedEnvironment() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The lock is taken by windowed runs only, so it is tried here directly, by
// a name of this test's own (the program's name would get in the way of
// other runs on the machine). Without XDG_RUNTIME_DIR it once lived at
// /tmp/<name>-<uid>.lock, where anyone could put something first.
TEST(HostileLock, SomethingPlantedAtTheSharedNameDoesNotKeepTheProgramFromStarting) {
  enum class Plant { kDirectory, kHeldLock };
  for (Plant plant : {Plant::kDirectory, Plant::kHeldLock}) {
    SCOPED_TRACE(plant == Plant::kDirectory ? "a directory" : "a file whose lock is held");
    CTempDir home;
    CScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    CScopedEnvironment homeVar("HOME", home.path().c_str());
    CScopedEnvironment cache("XDG_CACHE_HOME", (home.path() / "cache").c_str());
    CScopedEnvironment config("XDG_CONFIG_HOME", (home.path() / "config").c_str());
    const std::string name = "velmora-hostile-" + std::to_string(::getpid());
    const fs::path planted = "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
    std::error_code ec;
    fs::remove_all(planted, ec);
    int heldFd = -1;
    if (plant == Plant::kDirectory) {
      ASSERT_TRUE(fs::create_directory(planted));
    } else {
      heldFd = ::open(planted.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(heldFd, 0);
      ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
    }

    {
      platform::CInstanceLockFile lock;
      EXPECT_EQ(lock.Lock(name.c_str()), platform::InstanceLock::Acquired);
      const fs::path path = platform::CInstanceLockFile::PathFor(name.c_str());
      EXPECT_NE(path, planted);
      EXPECT_NE(path.parent_path(), fs::path("/tmp"));
      struct stat st {};
      ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << path.parent_path();
      EXPECT_EQ(st.st_uid, ::getuid());
      // It is still a lock: a second copy finds it held.
      platform::CInstanceLockFile second;
      EXPECT_EQ(second.Lock(name.c_str()), platform::InstanceLock::AlreadyRunning);
    }

    if (heldFd >= 0) ::close(heldFd);
    fs::remove_all(planted, ec);
  }
}

}  // namespace
