// The commands that reach the shell (text entry, saves, screen mode, movies,
// archives, external programs, system data) against a fake shell that
// records what it was asked and answers from its own small state.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/script_args.h"
#include "engine/host_services.h"
#include "engine/system_variable_commands.h"
#include "engine/system_store.h"
#include "media/file_source.h"
#include "tests/support/memory_files.h"

namespace {

// The text is Shift-JIS like the game's other strings; byte escapes keep it the same whatever
// encoding the source file is read in.
const std::string kUnused = "\x96\xA2\x8E\x67\x97\x70";  // 未使用

struct FakeSlot {
  std::vector<uint8_t> record;
  std::string date, comment;
};

// Actions are logged as one line of text and questions are answered from the fields below, which a
// test sets beforehand. A slot that is not in the map counts as empty: null for its data, date and
// comment, and 0 for its size.
class CFakeShell : public IHostServices {
 public:
  const uint8_t* SlotData(int32_t slot) override {
    auto it = slots.find(slot);
    return it == slots.end() ? nullptr : it->second.record.data();
  }
  uint32_t SlotSize(int32_t slot) override {
    auto it = slots.find(slot);
    return it == slots.end() ? 0 : static_cast<uint32_t>(it->second.record.size());
  }
  const char* SlotDate(int32_t slot) override {
    auto it = slots.find(slot);
    return it == slots.end() ? nullptr : it->second.date.c_str();
  }
  const char* SlotComment(int32_t slot) override {
    auto it = slots.find(slot);
    return it == slots.end() ? nullptr : it->second.comment.c_str();
  }
  // Log always returns true, so an action that returns its result is recorded and succeeds in one
  // go.
  bool CaptureToSlot(int32_t slot) override { return Log("capture " + std::to_string(slot)); }
  bool WriteSlot(int32_t slot, const char* path) override {
    return Log("write " + std::to_string(slot) + " " + path);
  }
  bool WriteCapture(const char* path) override { return Log(std::string("writecapture ") + path); }
  bool ReadSlot(int32_t slot, const char* path) override {
    Log("read " + std::to_string(slot) + " " + path);
    // Whether the path is listed is what counts, not the value stored with it. The attempt is
    // logged first, so a failed read shows up in the calls as well.
    return readable.count(path) != 0;
  }
  bool ApplySlotScene(int32_t slot) override { return Log("scene " + std::to_string(slot)); }
  bool ApplySlotGame(int32_t slot) override {
    Log("game " + std::to_string(slot));
    // The call is logged before the slot is looked at, which lets a test see that an empty slot
    // was tried. The hook then changes the game in the way a restored save would.
    if (!SlotData(slot)) return false;
    if (onApply) onApply();
    return true;
  }
  bool RebuildScreen(int32_t slot, int32_t target) override {
    return Log("rebuild " + std::to_string(slot) + " " + std::to_string(target));
  }
  void StampDate(char* dest, size_t size) override {
    std::snprintf(dest, size, "%s", now.c_str());
  }

  void EditShow(bool on) override { Log(on ? "show" : "hide"); }
  void EditSetText(const char* sjis) override { Log(std::string("text ") + sjis); }
  // No text set stands for an empty box and gives null, so the commands have to cope with null as
  // well as with "".
  const char* EditGetText() override { return editText ? editText->c_str() : nullptr; }
  void EditSetLimit(int bytes) override { Log("limit " + std::to_string(bytes)); }
  void EditMove(int x, int y, int width, int height) override {
    Log("move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
        std::to_string(height));
  }
  void EditSetFont(const char* face, int size, bool bold, bool italic) override {
    Log(std::string("font ") + face + " " + std::to_string(size) + (bold ? " bold" : "") +
        (italic ? " italic" : ""));
  }
  bool RunNameDialog(int x, int y, const char* name, std::string* typed) override {
    Log("dialog " + std::to_string(x) + " " + std::to_string(y) + " " + name);
    // Without an answer the dialog counts as not shown, and the caller's string is left untouched.
    if (!nameAnswer) return false;
    *typed = *nameAnswer;
    return true;
  }

  bool HasDisplay() override { return display; }
  bool IsFullScreen() override { return full; }
  bool ToggleFullScreen() override {
    Log("toggle");
    // A failed switch is logged but leaves the mode as it was, so asking for it and achieving it
    // can be checked apart.
    if (!toggleWorks) return false;
    full = !full;
    return true;
  }
  void DisplayOn() override { Log("displayon"); }
  void SoundOn() override { Log("soundon"); }
  void AcceptDroppedFiles() override { Log("dragdrop"); }
  bool StartMovie(const char* file) override {
    Log(std::string("movie ") + file);
    // False tells the command that no movie has started, and so that no end of one will come to
    // resume the script.
    return playsMovies;
  }
  int WindowsVersion() override { return windows; }
  int DirectXMajor() override { return directX; }
  bool OpenExternal(const char* target, bool wait) override {
    return Log(std::string("open ") + target + (wait ? " wait" : ""));
  }
  bool BuildArchive(const char* directory) override { return Log(std::string("archive ") + directory); }
  bool AddArchive(const char* path) override { return Log(std::string("addarchive ") + path); }

  bool Log(const std::string& call) {
    calls.push_back(call);
    return true;
  }

  std::vector<std::string> calls;
  std::map<int32_t, FakeSlot> slots;
  std::map<std::string, bool> readable;
  std::function<void()> onApply;
  std::string now = "2026/12/ 3 09:05";
  std::optional<std::string> editText;
  std::optional<std::string> nameAnswer;
  bool display = true, full = false, toggleWorks = true, playsMovies = true;
  int windows = 0, directX = 0;
};

class CFakeSystemData : public ISystemDataWriter {
 public:
  bool SaveSystemData() override { return true; }
  bool LoadSystemData(const char* path) override {
    asked = path;
    return answer;
  }
  std::string asked;
  bool answer = false;
};

using CMemoryFiles = CMemoryFilesOf<std::string>;

// A 24-bit BMP of one colour (0x00RRGGBB), then `tail` bytes, as a save
// record begins with its thumbnail.
std::vector<uint8_t> ThumbnailRecord(int32_t w, int32_t h, uint32_t rgb, size_t tail) {
  std::vector<uint8_t> b;
  // Writes low byte first, as the BMP format has it; u32 is built from two of these, low half
  // first.
  auto u16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // BMP rows are padded to a multiple of four bytes. A width of 5 would take 15 bytes and be
  // rounded to 16; the widths 4 and 112 used here give 12 and 336 and need no padding.
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  b.push_back('B');
  b.push_back('M');
  // 54 is the 14 bytes of the file header plus the 40 of the info header. The size covers the
  // picture alone and not the tail, as the picture is just the beginning of a longer record.
  u32(54 + row * h);
  u32(0);
  u32(54);
  u32(40); u32(w); u32(h); u16(1); u16(24); u32(0); u32(row * h); u32(0); u32(0); u32(0); u32(0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // BMP stores a pixel as blue, green, red. The rows run from the bottom up, which makes no
      // difference with a single colour.
      b.push_back(static_cast<uint8_t>(rgb));
      b.push_back(static_cast<uint8_t>(rgb >> 8));
      b.push_back(static_cast<uint8_t>(rgb >> 16));
    }
    for (uint32_t p = static_cast<uint32_t>(w) * 3; p < row; ++p) b.push_back(0);
  }
  b.resize(b.size() + tail, 0x5A);
  return b;
}

class HostCommandsTest : public ::testing::Test {
 protected:
  HostCommandsTest() { UseShell(&shell); }

  // Starts from empty services each time, so whatever is not set here, such as the messages and
  // the queue, stays absent. With a null shell the commands have to manage without one.
  void UseShell(IHostServices* s) {
    GameServices services;
    services.store = &store;
    services.files = &files;
    services.systemData = &systemData;
    services.host = s;
    game.SetServices(services);
  }

  // Looks the handler up in this family's own list, so a command that has moved to another family
  // fails here even if the full dispatch would still find it. The targets are resolved directly:
  // -1 gives null and the default object is not put in its place.
  int Exec(int32_t opcode, ScriptArgs args = {}) {
    args.opcode = opcode;
    for (const CommandEntry& entry : HostCommands()) {
      if (entry.opcode != opcode) continue;
      CommandContext ctx{game, args, game.ObjectAt(args.target1), game.ObjectAt(args.target2)};
      return entry.handler(ctx);
    }
    ADD_FAILURE() << "no handler for opcode " << opcode;
    return -1;
  }

  // -1 stands for a number that was not written and "" for a string that was not, so a test names
  // just the arguments it is about. Strings too long for their field are cut.
  static ScriptArgs Args(int32_t value = -1, const char* s1 = "", const char* s2 = "", int32_t pair1 = -1,
                         int32_t pair2 = -1, int32_t target = -1) {
    ScriptArgs a;
    a.value = value;
    std::snprintf(a.string1, sizeof a.string1, "%s", s1);
    std::snprintf(a.string2, sizeof a.string2, "%s", s2);
    a.pair1 = pair1;
    a.pair2 = pair2;
    a.target1 = target;
    return a;
  }

  std::string Work(const char* name) const {
    const int slot = game.work.Lookup(name);
    return slot >= 0 && slot < CWorkMemory::kVariableCount ? game.work.GetText(slot) : "<none>";
  }
  CSceneObject& Object(int32_t n) { return *game.ObjectAt(n); }
  static std::string TextOf(const CSceneObject& o) { return o.text.Text() ? o.text.Text() : "<none>"; }

  CFakeShell shell;
  CSystemStore store;
  CMemoryFiles files;
  CFakeSystemData systemData;
  CGameSystem game;
};

// ---------------------------------------------------------------------------
// GETSYSTEXT
// ---------------------------------------------------------------------------

TEST_F(HostCommandsTest, GetSysTextAppendsByKeyIgnoringCase) {
  // Slot 2 is the one slot with data, so every other number, 25 included, has to give the
  // placeholder texts.
  shell.slots[2] = {ThumbnailRecord(4, 3, 0, 0), "2025/ 1/ 2 03:04", "chapter"};
  shell.windows = 9;
  shell.directX = 8;
  Object(5).SetTextArea(CRect(0, 0, 100, 20));
  ASSERT_TRUE(Object(5).SetText("label"));
  struct Case {
    const char* key;
    int32_t slot;
    int32_t target;
    std::string appended;
    std::string ret;  // "" = left as it was
  } cases[] = {
      {"savetime", 2, -1, "2025/ 1/ 2 03:04", ""},
      {"SaveTime", 3, -1, "----/--/-- --:--", ""},
      {"savetime", 25, -1, "----/--/-- --:--", ""},
      {"coment", 2, -1, "chapter", ""},
      {"COMENT", 7, -1, kUnused, ""},
      {"nowtime", -1, -1, "2026/12/ 3 09:05", ""},
      {"layertext", -1, 5, "label", ""},
      {"layertext", -1, -1, "", ""},
      {"os", -1, -1, "", "9"},
      {"Os", -1, 5, "2000", "9"},
      {"directx", -1, 5, "", "8"},
      {"volume", 2, 5, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The bracket shows that text is added to the register and does not replace it, and the "x"
    // below shows whether ret was written at all. For "os" the number 9 always goes to ret, while
    // its name "2000" is appended only if an object is given.
    std::strcpy(game.textRegister, "[");
    game.work.Set("ret", "x");
    EXPECT_EQ(Exec(op::GETSYSTEXT, Args(c.slot, "", c.key, -1, -1, c.target)), kResultNext);
    EXPECT_EQ(std::string(game.textRegister), "[" + c.appended);
    EXPECT_EQ(Work("ret"), c.ret.empty() ? "x" : c.ret);
  }
}

TEST_F(HostCommandsTest, GetSysTextOsNamesOnlyKnownVersions) {
  Object(5).SetTextArea(CRect(0, 0, 100, 20));
  // Version 0 has a name of its own, whereas 11 lies past the last known one and gives an empty
  // name. The number still reaches ret in both cases.
  const std::pair<int, std::string> names[] = {{0, "\x95\x73\x96\xBE"}, {1, "3.1"}, {3, "95OSR2"},
                                               {5, "98SE"}, {7, "NT3.5"}, {10, "XP"}, {11, ""}};
  for (const auto& [version, name] : names) {
    shell.windows = version;
    game.textRegister[0] = '\0';
    Exec(op::GETSYSTEXT, Args(-1, "", "os", -1, -1, 5));
    EXPECT_EQ(std::string(game.textRegister), name) << version;
    EXPECT_EQ(Work("ret"), std::to_string(version));
  }
}

TEST_F(HostCommandsTest, GetSysTextWithoutShellTreatsSlotsAsEmpty) {
  UseShell(nullptr);
  Exec(op::GETSYSTEXT, Args(0, "", "savetime"));
  Exec(op::GETSYSTEXT, Args(0, "", "coment"));
  // Both placeholders stand in the register, one after the other, since neither command clears it
  // first.
  EXPECT_EQ(std::string(game.textRegister), "----/--/-- --:--" + kUnused);
}

// ---------------------------------------------------------------------------
// Text entry
// ---------------------------------------------------------------------------

TEST_F(HostCommandsTest, EditOpenOverTextLayerTakesItsPlaceFontAndText) {
  CSceneObject& o = Object(6);
  o.x = 100;
  o.y = 200;
  o.SetTextArea(CRect(10, 20, 310, 60));
  o.text.size = 20;
  o.text.bold = 1;
  o.text.SetFace("Face");
  ASSERT_TRUE(o.SetText("Taro"));
  // The place on the screen depends on the object's position as well as on the area, so it is
  // asked of the object and not written down. The size comes from the area alone: 310 - 10 = 300
  // by 60 - 20 = 40.
  const CRect area = o.ScreenBounds(CSceneObject::kTextLayer);
  ASSERT_EQ(area.Width(), 300);
  Exec(op::EDITOPEN, Args(-1, "", "ignored", -1, -1, 6));
  // The limit counts bytes: 30 agrees with 300 / 20 = 15 characters of two bytes each. The layer's
  // own "Taro" wins over the string given with the command. The box is shown last, once it is
  // completely set up.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{
                             "move " + std::to_string(area.left) + " " + std::to_string(area.top) + " 300 40",
                             "limit 30", "font Face 20 bold", "text Taro", "show"}));
}

TEST_F(HostCommandsTest, EditOpenOverObjectWithoutTextLayerDoesNothing) {
  Exec(op::EDITOPEN, Args(-1, "", "", -1, -1, 6));
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(HostCommandsTest, EditOpenWithBoxTakesLimitAndInitialText) {
  std::strcpy(game.textRegister, "register");
  // Without a value the limit is 4, and without a string the box starts with the text register. No
  // font call is expected here, because there is no text layer to take a font from.
  struct Case {
    int32_t value;
    const char* s2;
    std::string limit, text;
  } cases[] = {{-1, "", "limit 4", "text register"}, {12, "given", "limit 12", "text given"}};
  for (const Case& c : cases) {
    shell.calls.clear();
    ScriptArgs a = Args(c.value, "", c.s2);
    // Args has no parameter for the box, so its four numbers are filled in by hand as x, y, width
    // and height.
    a.box[0] = 10; a.box[1] = 20; a.box[2] = 200; a.box[3] = 30;
    Exec(op::EDITOPEN, a);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"move 10 20 200 30", c.limit, c.text, "show"}));
  }
}

TEST_F(HostCommandsTest, EditFontMissingPairMeansBoldAndItalic) {
  // Just 0 switches a style off. A missing number is -1 and so counts as on, just as 2 does.
  struct Case {
    int32_t x, y;
    std::string call;
  } cases[] = {{-1, -1, "font F 18 bold italic"}, {0, 0, "font F 18"}, {1, 0, "font F 18 bold"},
               {0, 2, "font F 18 italic"}};
  for (const Case& c : cases) {
    shell.calls.clear();
    Exec(op::EDITFONT, Args(18, "", "F", c.x, c.y));
    EXPECT_EQ(shell.calls, std::vector<std::string>{c.call});
  }
}

TEST_F(HostCommandsTest, EditCloseHidesTheBox) {
  Exec(op::EDITCLOSE);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"hide"});
}

TEST_F(HostCommandsTest, EditGetGivesFirstFifteenBytesOrZero) {
  shell.editText = "abcdefghijklmnopqrst";
  Exec(op::EDITGET);
  EXPECT_EQ(Work("exec"), "1");
  EXPECT_EQ(Work("ret"), "abcdefghijklmno");
  // Never half of a two-byte character.
  shell.editText = "abcdefghijklmn\x82\xA0";
  // Fourteen letters and one two-byte character make 16 bytes. A plain cut at 15 would leave the
  // first half of the character, so the whole character goes and 14 bytes remain.
  Exec(op::EDITGET);
  EXPECT_EQ(Work("ret"), "abcdefghijklmn");
  shell.editText.reset();
  Exec(op::EDITGET);
  // An empty box is reported twice: exec says that nothing was read, and ret holds "0" so that it
  // does not keep the text of the call before.
  EXPECT_EQ(Work("exec"), "0");
  EXPECT_EQ(Work("ret"), "0");
}

TEST_F(HostCommandsTest, EditAttachRendersOnObjectOrFillsRegister) {
  Object(7).SetTextArea(CRect(0, 0, 200, 30));
  shell.editText = "typed";
  Exec(op::EDITATTACH, Args(-1, "", "", -1, -1, 7));
  EXPECT_EQ(TextOf(Object(7)), "typed");
  // Without an object the same text goes to the register, so the script can use it in a later
  // command.
  Exec(op::EDITATTACH);
  EXPECT_EQ(std::string(game.textRegister), "typed");
  // An empty box gives the empty text.
  shell.editText.reset();
  Exec(op::EDITATTACH);
  EXPECT_EQ(std::string(game.textRegister), "");
  Exec(op::EDITATTACH, Args(-1, "", "", -1, -1, 7));
  EXPECT_EQ(TextOf(Object(7)), "");
}

TEST_F(HostCommandsTest, EntryShowsNameAndStoresAtMostFifteenBytes) {
  game.work.Set("name", "Taro");
  shell.nameAnswer = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The pair is the dialog's position and the current name is its starting text. Of the 26 letters
  // typed, the first 15 are kept, A to O.
  EXPECT_EQ(Exec(op::ENTRY, Args(-1, "", "", 120, 80)), kResultNext);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"dialog 120 80 Taro"});
  EXPECT_EQ(Work("name"), "ABCDEFGHIJKLMNO");

  // A dialog that could not be shown leaves the name alone.
  shell.nameAnswer.reset();
  Exec(op::ENTRY, Args(-1, "", "", 0, 0));
  EXPECT_EQ(Work("name"), "ABCDEFGHIJKLMNO");
}

TEST_F(HostCommandsTest, EntryWithoutNameVariableStartsEmptyAndCreatesIt) {
  // The variable must not exist yet, or the test would show a change and not a creation. The space
  // at the end of the expected call is followed by the empty name.
  ASSERT_EQ(Work("name"), "<none>");
  shell.nameAnswer = "Hana";
  Exec(op::ENTRY, Args(-1, "", "", 5, 6));
  EXPECT_EQ(shell.calls, std::vector<std::string>{"dialog 5 6 "});
  EXPECT_EQ(Work("name"), "Hana");
}

TEST_F(HostCommandsTest, AtcDateAndComentFromSlotStampOrBox) {
  shell.slots[4] = {ThumbnailRecord(4, 3, 0, 0), "2020/ 5/ 6 07:08", "saved here"};
  shell.editText = "from box";
  Object(8).SetTextArea(CRect(0, 0, 300, 30));
  struct Case {
    // A filled slot always wins. With an empty slot, an object gets the current time as its date
    // and the comment already held by the game; with no object either, both texts come from the
    // edit box.
    int32_t slot, target;
    std::string date, comment, shown;  // shown: object 8's text after ATCCOMENT ("" = untouched)
  } cases[] = {
      {4, 8, "2020/ 5/ 6 07:08", "saved here", "saved here"},
      {4, -1, "2020/ 5/ 6 07:08", "saved here", ""},
      {9, 8, "2026/12/ 3 09:05", "old", "old"},
      {9, -1, "from box", "from box", ""},
  };
  for (const Case& c : cases) {
    // Gives each row a number for the failure message: slot 4 with object 8 is 408, and slot 4
    // without an object is 399.
    SCOPED_TRACE(c.slot * 100 + c.target);
    // Both texts are put back for every row, so neither the comment nor the object's text can be
    // left over from the row before.
    std::strcpy(game.commentText, "old");
    ASSERT_TRUE(Object(8).SetText("untouched"));
    Exec(op::ATCDATE, Args(c.slot, "", "", -1, -1, c.target));
    EXPECT_EQ(std::string(game.dateText), c.date);
    if (c.target != -1) {
      EXPECT_EQ(TextOf(Object(8)), c.date);
    }
    Exec(op::ATCCOMENT, Args(c.slot, "", "", -1, -1, c.target));
    EXPECT_EQ(std::string(game.commentText), c.comment);
    EXPECT_EQ(TextOf(Object(8)), c.shown.empty() ? "untouched" : c.shown);
  }
}

TEST_F(HostCommandsTest, AtcComentCutsLongTextsToTheField) {
  shell.editText = std::string(40, 'c');
  Exec(op::ATCCOMENT, Args(11));
  // One byte of the field is kept for the terminator, so the 40 letters are cut to the field's
  // size less one.
  EXPECT_EQ(std::string(game.commentText), std::string(CGameSystem::kCommentTextSize - 1, 'c'));
}

// ---------------------------------------------------------------------------
// Save data
// ---------------------------------------------------------------------------

TEST_F(HostCommandsTest, SaveDataChoosesOperationByArguments) {
  // A pair comes first and makes the file name from its two numbers, so 1 and 2 give save12.dat
  // even if a name is written too. Then a name with a slot writes that slot, a name alone writes
  // the capture, and a slot alone takes the capture. With none of them nothing happens.
  struct Case {
    ScriptArgs args;
    std::vector<std::string> calls;
  } cases[] = {
      {Args(0, "", "", 1, 2), {"write 0 save12.dat"}},
      {Args(0, "ignored.dat", "my comment", 3, 4), {"write 0 save34.dat"}},
      {Args(5, "file.dat"), {"write 5 file.dat"}},
      {Args(-1, "file.dat"), {"writecapture file.dat"}},
      {Args(6), {"capture 6"}},
      {Args(), {}},
  };
  for (const Case& c : cases) {
    shell.calls.clear();
    EXPECT_EQ(Exec(op::SAVEDATA, c.args), kResultNext);
    EXPECT_EQ(shell.calls, c.calls);
  }
  // The comment came with the second row. The rows after it have none, and a missing comment
  // leaves the old one in place.
  EXPECT_EQ(std::string(game.commentText), "my comment");
}

TEST_F(HostCommandsTest, LoadDataWithPairReportsPlaceOrMinusOne) {
  shell.readable["save12.dat"] = true;
  Exec(op::LOADDATA, Args(3, "", "", 1, 2));
  // The pair is reported back as a two-digit number, 1 and 2 giving 12, so that the script can
  // tell which place was read. The file for 0 and 1 is not readable and gives -1.
  EXPECT_EQ(Work("ret"), "12");
  Exec(op::LOADDATA, Args(3, "", "", 0, 1));
  EXPECT_EQ(Work("ret"), "-1");
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"read 3 save12.dat", "read 3 save01.dat"}));
  UseShell(nullptr);
  Exec(op::LOADDATA, Args(3, "", "", 1, 2));
  EXPECT_EQ(Work("ret"), "-1");
}

TEST_F(HostCommandsTest, LoadDataFileOrSlot) {
  Exec(op::LOADDATA, Args(2, "other.dat"));
  // A file name only reads the file into the slot. The game itself is left alone until a later
  // command applies that slot.
  EXPECT_EQ(shell.calls, std::vector<std::string>{"read 2 other.dat"});
  // An empty slot changes nothing and the script goes on.
  shell.calls.clear();
  EXPECT_EQ(Exec(op::LOADDATA, Args(2)), kResultNext);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"game 2"});
}

TEST_F(HostCommandsTest, LoadDataOfSlotRunsTheRestoredCommandAgain) {
  files.files["scx\\t.scx"] = "/WAIT 1\r\n/WAIT 2\r\n/WAIT 3\r\n";
  ASSERT_TRUE(game.script->LoadMainScript("scx\\t.scx"));
  // Two steps forward put the cursor well past the first line, so there is a command to go back
  // to.
  ASSERT_TRUE(game.script->Advance(1, true));
  ASSERT_TRUE(game.script->Advance(1, true));
  shell.slots[1] = {ThumbnailRecord(4, 3, 0, 0), "", ""};
  // Stands in for a restored save that was waiting for a click. The command that made the wait has
  // to run again to set it up, so the cursor is expected one line back.
  shell.onApply = [this] { game.lastCode = kResultClick; };
  const int32_t before = game.script->CurrentFrame().cursor;
  EXPECT_EQ(Exec(op::LOADDATA, Args(1)), kResultNext);
  EXPECT_EQ(game.script->CurrentFrame().cursor, before - 1);

  // A restored choice stays on show.
  shell.onApply = [this] { game.lastCode = kResultChoice; };
  const int32_t now = game.script->CurrentFrame().cursor;
  // Running the choice again would build it a second time, so its code is returned as it is and
  // the cursor stays where it was.
  EXPECT_EQ(Exec(op::LOADDATA, Args(1)), kResultChoice);
  EXPECT_EQ(game.script->CurrentFrame().cursor, now);
}

TEST_F(HostCommandsTest, RestoreAndRebuild) {
  Exec(op::RESTORE, Args(4));
  // REBUILD without a slot number falls back to slot 9, so that slot needs data for the first call
  // to get through.
  shell.slots[9] = {ThumbnailRecord(4, 3, 0, 0), "", ""};
  shell.slots[2] = shell.slots[9];
  Exec(op::REBUILD, Args(-1, "", "", -1, -1, 3));
  Exec(op::REBUILD, Args(2, "", "", -1, -1, 50));
  Exec(op::REBUILD, Args(5, "", "", -1, -1, 3));  // no data
  Exec(op::REBUILD, Args(2, "", "", -1, -1, 0));  // no object
  Exec(op::REBUILD, Args(2, "", "", -1, -1, 51));
  // The default object does not stand in for a missing one.
  game.defaultObject = 4;
  Exec(op::REBUILD, Args(2));
  // Of the seven commands three reach the shell. Those with an empty slot, or with an object
  // outside 1 to 50, are dropped before it is asked.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"scene 4", "rebuild 9 3", "rebuild 2 50"}));
}

TEST_F(HostCommandsTest, SamnailShowsThumbnailOrWhitePanel) {
  shell.slots[0] = {ThumbnailRecord(112, 84, 0x00336699, 500), "", ""};
  CSceneObject& o = Object(20);
  // A layer the thumbnail does not use. If it is gone afterwards, the object was reset and not
  // just painted over.
  ASSERT_TRUE(o.Layer(2).Create(5, 5));
  Exec(op::SAMNAIL, Args(0, "", "", -1, -1, 20));
  EXPECT_EQ(Work("ret"), "1");
  ASSERT_EQ(o.Layer(0).Width(), 112);
  // The mask leaves the alpha byte out, as a 24-bit picture has none of its own.
  EXPECT_EQ(o.Layer(0).GetPixel(10, 10) & 0xFFFFFF, 0x336699u);
  EXPECT_FALSE(o.Layer(2).IsCreated());  // the object was reset

  // An empty slot gives a panel of the thumbnail's size, 112 by 84, so a screen of slots keeps its
  // layout. The first and last pixels show that all of it is filled with opaque white.
  Exec(op::SAMNAIL, Args(1, "", "", -1, -1, 20));
  EXPECT_EQ(Work("ret"), "0");
  ASSERT_EQ(o.Layer(0).Width(), 112);
  EXPECT_EQ(o.Layer(0).Height(), 84);
  EXPECT_TRUE(o.Layer(0).Visible());
  EXPECT_EQ(o.Layer(0).GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(o.Layer(0).GetPixel(111, 83), 0xFFFFFFFFu);

  // Without an object nothing happens.
  game.work.Set("ret", "x");
  Exec(op::SAMNAIL, Args(0));
  EXPECT_EQ(Work("ret"), "x");
}

TEST_F(HostCommandsTest, ScanDataMakesSlotButton) {
  shell.slots[3] = {ThumbnailRecord(112, 84, 0x00204060, 100), "2024/ 2/ 3 04:05", "the end"};
  CSceneObject& o = Object(30);
  Exec(op::SCANDATA, Args(3, "", "", -1, -1, 30));
  EXPECT_EQ(Work("ret"), "1");
  EXPECT_EQ(o.kind, CSceneObject::kKindButton);
  EXPECT_EQ(o.state, CSceneObject::kStateNormal);
  EXPECT_EQ(o.Layer(0).GetPixel(0, 0) & 0xFFFFFF, 0x204060u);
  // Layer 1 is the same picture with a white frame, so the corner differs from layer 0 while a
  // point well inside does not.
  EXPECT_EQ(o.Layer(1).GetPixel(0, 0), 0xFFFFFFFFu);  // the frame
  EXPECT_EQ(o.Layer(1).GetPixel(50, 40) & 0xFFFFFF, 0x204060u);
  EXPECT_EQ(TextOf(o), "2024/ 2/ 3 04:05\nthe end");
  EXPECT_EQ(o.text.colour, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(o.text.face), CTextStyle::kDefaultFace);
  EXPECT_EQ(o.text.size, 14);
  EXPECT_EQ(o.text.bold, 1);
  EXPECT_EQ(o.text.italic, 0);
  EXPECT_EQ(o.text.align, CTextStyle::kAlignLeft);
  EXPECT_EQ(o.Layer(CSceneObject::kTextLayer).Width(), 114);
  EXPECT_EQ(o.Layer(CSceneObject::kTextLayer).Height(), 34);
  EXPECT_EQ(o.GetOpacity(), 255);

  // The same object is used again, so the picture, the state and the text of the filled slot all
  // have to be replaced.
  Exec(op::SCANDATA, Args(8, "", "", -1, -1, 30));
  EXPECT_EQ(Work("ret"), "0");
  EXPECT_EQ(o.state, CSceneObject::kStateSelected);
  for (int n : {0, 1}) {
    EXPECT_EQ(o.Layer(n).Width(), 112);
    EXPECT_EQ(o.Layer(n).Height(), 84);
    EXPECT_TRUE(o.Layer(n).Visible());
    // The centre of 112 by 84. Zero means transparent, alpha included, so the empty button keeps
    // its size but shows what lies behind it.
    EXPECT_EQ(o.Layer(n).GetPixel(56, 42), 0u);
  }
  EXPECT_EQ(TextOf(o), kUnused);
}

// ---------------------------------------------------------------------------
// System
// ---------------------------------------------------------------------------

TEST_F(HostCommandsTest, ScreenModeSwitchesOnlyToTheOtherMode) {
  // A value of 1 asks for full screen and 0 for the window. The shell can only toggle, so the
  // command has to compare with the current mode first. A failed toggle is still a call, but must
  // not be stored as a change.
  struct Case {
    bool display, full, works;
    int32_t value;
    bool toggled;
    std::string fullVar;  // "" = not set
  } cases[] = {
      {true, false, true, 1, true, "1"},  {true, true, true, 0, true, "0"},
      {true, true, true, 1, false, ""},   {true, false, true, 0, false, ""},
      {true, false, true, -1, false, ""}, {false, false, true, 1, false, ""},
      {true, false, false, 1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display << c.full << c.works << c.value);
    shell.calls.clear();
    shell.display = c.display;
    shell.full = c.full;
    shell.toggleWorks = c.works;
    // Emptying the variable makes sure that it exists for the lookup below and that a value from
    // the row before is gone.
    store.Set("full", "");
    Exec(op::SCREENMODE, Args(c.value));
    EXPECT_EQ(shell.calls.size(), c.toggled ? 1u : 0u);
    const int slot = store.Lookup("full");
    EXPECT_EQ(std::string(store.GetText(slot)), c.fullVar);
  }
}

TEST_F(HostCommandsTest, MovieWaitsForItsEnd) {
  // The wait begins only when the shell reports that the movie has started. With a refusal or no
  // shell at all, the script must go on at once.
  EXPECT_EQ(Exec(op::MOVIE, Args(-1, "mov\\op.mpg")), kResultMovie);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"movie mov\\op.mpg"});
  // Nothing would end the wait where no movie can play.
  shell.playsMovies = false;
  EXPECT_EQ(Exec(op::MOVIE, Args(-1, "mov\\op.mpg")), kResultNext);
  UseShell(nullptr);
  EXPECT_EQ(Exec(op::MOVIE, Args(-1, "mov\\op.mpg")), kResultNext);
}

TEST_F(HostCommandsTest, SystemBootArchivesAndOpener) {
  Exec(op::SYSTEMBOOT, Args(-1, "", "SOUND"));
  Exec(op::SYSTEMBOOT, Args(-1, "", "screen"));
  Exec(op::SYSTEMBOOT, Args(-1, "", "DragDrop"));
  Exec(op::SYSTEMBOOT, Args(-1, "", "network"));
  Exec(op::ARCHIVE, Args(-1, "data"));
  Exec(op::ARCHIVE, Args());
  Exec(op::OPENARCHIVE, Args(-1, "data.arc"));
  EXPECT_EQ(Exec(op::SHELLEXEC, Args(-1, "http://example.com/a b")), kResultNext);
  // Waiting for the program is a wait its end resumes, not a stop.
  EXPECT_EQ(Exec(op::SHELLEXEC, Args(0, "readme.txt")), kResultMovie);
  EXPECT_EQ(Exec(op::SHELLEXEC, Args()), kResultNext);
  // Ten commands leave seven calls: the unknown word "network", ARCHIVE without a directory and
  // SHELLEXEC without a target ask nothing of the shell. "SOUND" and "DragDrop" show that the case
  // of the word does not matter.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"soundon", "displayon", "dragdrop", "archive data",
                                                   "addarchive data.arc", "open http://example.com/a b",
                                                   "open readme.txt wait"}));
}

TEST_F(HostCommandsTest, ReadSysDatReportsWhetherStoreWasRead) {
  systemData.answer = true;
  Exec(op::READSYSDAT, Args(-1, "save\\system.dat"));
  EXPECT_EQ(systemData.asked, "save\\system.dat");
  // The path is passed on unchanged, and ret takes the answer as 1 or 0, so the script can act on
  // a missing file.
  EXPECT_EQ(Work("ret"), "1");
  systemData.answer = false;
  Exec(op::READSYSDAT, Args(-1, "save\\system.dat"));
  EXPECT_EQ(Work("ret"), "0");
}

TEST_F(HostCommandsTest, EveryCommandGoesOnWithoutShell) {
  UseShell(nullptr);
  GameServices none;
  // Takes away the store, the files and the system data as well as the shell, so that a handler
  // which uses any of them without checking fails here.
  game.SetServices(none);
  for (const CommandEntry& entry : HostCommands()) {
    // Gives every kind of argument the handlers look for except a box, so they do not stop early
    // for want of one. MOVIE must also go on here, since a wait could not end without a shell.
    ScriptArgs a = Args(1, "f.dat", "sound", 1, 1, 5);
    EXPECT_EQ(Exec(entry.opcode, a), kResultNext) << entry.opcode;
  }
}

}  // namespace
