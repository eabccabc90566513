// The message, text and backlog commands against an engine with a fake
// message controller: the message window and its buttons, MES and skipping
// at unread text, choices, text styles, the backlog and the text register.
#include "engine/message_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/script_args.h"
#include "engine/system_store.h"
#include "media/file_source.h"
#include "platform/platform.h"
#include "tests/support/memory_files.h"

namespace {

using message_objects::kMessageWindow;
using message_objects::kNameWindow;

// Scripts reach this object as <TMP>, while the second one is addressed by its bare number, <11>.
constexpr int32_t kTmp = 4;
constexpr int32_t kOther = 11;

// Every glyph is a 4 x 4 box whose top row lies one pixel below the pen.
class CBoxFont : public platform::IFont {
 public:
  int Ascent() const override { return 10; }
  // The pointer leads into the font itself, and each call rebuilds the same box there whatever the
  // character, so a text's pixels depend on its length and not on its letters.
  const platform::GlyphBitmap* GetGlyph(uint32_t) override {
    glyph_ = platform::GlyphBitmap();
    glyph_.blackBoxX = glyph_.blackBoxY = glyph_.pitch = 4;
    glyph_.originY = 10;
    // A coverage of 64 draws as fully opaque: the tests read such a pixel back as 0xFFFFFFFF.
    glyph_.bits.assign(16, 64);
    return &glyph_;
  }

 private:
  platform::GlyphBitmap glyph_;
};

class CBoxFonts : public platform::IFontService {
 public:
  // The request is ignored and one font serves all sizes and faces. A changed font therefore shows
  // in the object's style fields and layer size, not in the glyphs.
  std::shared_ptr<platform::IFont> CreateFont(const platform::FontRequest&) override { return font_; }
  uint64_t RasterisedGlyphs() const override { return 0; }

 private:
  std::shared_ptr<CBoxFont> font_ = std::make_shared<CBoxFont>();
};

using CMemoryFiles = CMemoryFilesOf<std::string>;

// A backlog ring as the controller keeps it: serials count up from 0, the
// last 100 stay readable, and the getters test only the lower end of the
// range (so a command asking past the newest would get an old slot).
class CFakeMessageText : public IMessageText {
 public:
  static constexpr int32_t kSlots = 100;

  struct Added {
    std::string text;
    int32_t number;
    std::string name;
    std::string voice;
  };

  void SetObjects(CSceneObject* window, CSceneObject* name, CSceneObject* icon) override {
    bound = {window, name, icon};
  }
  // Empties the ring only. The recorded calls (added, voicesPlayed, waitIconHides) stay, so a test
  // that loops over cases has to clear those itself.
  void Reset() override {
    for (Slot& slot : slots_) slot = Slot();
    newest_ = oldest_ = current_ = -1;
  }
  // A new message becomes both the newest and the current one. After 150 messages newest_ is 149
  // and oldest_ is 50, and serial 149 lies in slot 49, where serial 49 was before.
  bool AddMessage(const char* text, int32_t number, const char* name, const char* voice) override {
    added.push_back({text ? text : "", number, name ? name : "", voice ? voice : ""});
    newest_ += 1;
    current_ = newest_;
    oldest_ = std::max(0, newest_ - 99);
    // The read flag is the message number plus 1000, so message 5 carries flag 1005, the same flag
    // the MES test looks up in the store.
    slots_[newest_ % kSlots] = {text ? text : "", voice ? voice : "", name ? name : "", number + 1000};
    return true;
  }
  const char* GetText(int32_t serial) override { return Field(serial, &Slot::text); }
  const char* GetVoice(int32_t serial) override { return Field(serial, &Slot::voice); }
  const char* GetName(int32_t serial) override { return Field(serial, &Slot::name); }
  // A speaker with a name plate gets the plate's text; others get their name between the Shift-JIS
  // brackets 【 and 】. The result lives in one shared buffer, so the next call overwrites it. An
  // entry without a speaker gives null.
  const char* GetLabel(int32_t serial) override {
    const char* name = GetName(serial);
    if (!name) return nullptr;
    auto plate = namePlates.find(name);
    label_ = plate != namePlates.end() ? plate->second : "\x81\x79" + std::string(name) + "\x81\x7A";
    return label_.c_str();
  }
  int32_t GetReadFlag(int32_t serial) override {
    const Slot* slot = SlotOf(serial);
    return slot ? slot->readFlag : 0;
  }
  bool ShowEntry(int32_t, bool, bool, bool) override { return true; }
  bool Update(bool) override { return false; }
  void ShowWaitIcon(int32_t, int32_t, bool show) override {
    if (!show) ++waitIconHides;
  }
  // Records the serial without testing its range, so a command that asks for an entry outside the
  // backlog is caught by the test.
  bool PlayVoice(int32_t serial) override {
    voicesPlayed.push_back(serial);
    return true;
  }
  // Expects the framed label as GetLabel builds it, brackets included, not the bare name.
  bool IsMaleLabel(const char* label) override { return label && maleLabels.count(label) != 0; }
  int32_t Newest() const override { return newest_; }
  int32_t Oldest() const override { return oldest_; }
  int32_t Current() const override { return current_; }
  bool VoicePlaying() const override { return false; }
  void SetVoicePlaying(bool) override {}
  bool TypingNow() const override { return false; }
  uint32_t IdleTicks() const override { return 0; }
  void SetIdleTicks(uint32_t) override {}

  std::vector<Added> added;
  std::vector<CSceneObject*> bound;  // window, name plate, wait icon
  std::vector<int32_t> voicesPlayed;
  int waitIconHides = 0;
  std::map<std::string, std::string> namePlates;
  std::set<std::string> maleLabels;

 private:
  struct Slot {
    std::string text, voice, name;
    int32_t readFlag = -1;
  };
  // A serial of -1 means the current message, and stays -1 (no slot) while the log is empty. A
  // caller that computes newest minus distance can hit this by accident: with 3 messages, distance
  // 3 gives 2 - 3 = -1 and would read the newest entry. The commands must therefore check the
  // range before they ask.
  const Slot* SlotOf(int32_t serial) const {
    if (serial == -1) serial = current_;
    if (serial < 0 || serial < oldest_) return nullptr;
    return &slots_[serial % kSlots];
  }
  // An empty string is handed out as null, so callers see no difference between an entry without
  // this field and no entry at all. The pointer goes stale once the slot is reused or the log is
  // reset.
  const char* Field(int32_t serial, std::string Slot::*field) const {
    const Slot* slot = SlotOf(serial);
    return slot && !(slot->*field).empty() ? (slot->*field).c_str() : nullptr;
  }

  Slot slots_[kSlots];
  int32_t newest_ = -1, oldest_ = -1, current_ = -1;
  std::string label_;
};

// Lets the tests write scripts with plain \n while the engine loads them with CR LF line ends.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A w x h 24-bit BMP of one grey.
std::string Bmp(int32_t w, int32_t h) {
  // BMP rows are padded to a multiple of 4 bytes. For w = 6 that is (18 + 3) / 4 * 4 = 20 bytes,
  // so a 6 x 3 picture has 60 bytes of pixels.
  const int32_t row = (w * 3 + 3) / 4 * 4;
  std::string out;
  // BMP fields are little-endian, low byte first.
  auto u16 = [&out](uint32_t v) { out += char(v & 0xFF); out += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  out += "BM";
  // 54 is the 14-byte file header plus the 40-byte info header, and it is where the pixels start.
  u32(54 + row * h); u32(0); u32(54);
  u32(40); u32(w); u32(h); u16(1); u16(24); u32(0); u32(row * h); u32(0); u32(0); u32(0); u32(0);
  // The padding gets the same value as the pixels, and with a single grey the bottom-up row order
  // of a BMP makes no difference.
  out += std::string(row * h, '\x80');
  return out;
}

// Holds a whole engine with its services replaced by fakes. A test drives it by Exec, which calls
// one handler with hand-made arguments, or by RunScript, which also goes through the parser and
// the run loop. It then reads the objects, the store, the fake log, the text register or the "ret"
// variable.
class MessageCommandsTest : public ::testing::Test {
 protected:
  MessageCommandsTest() {
    store.SetNumber("alpha", 50);  // the window's layer 0 at (50 + 14) * 2 = 128
    game.work.SetNumber("mode", 0);
  }

  // Static because it runs while the fixture is still being built. It passes on only addresses, so
  // files or messages a test adds later are visible to the engine. Services not set here keep
  // their defaults.
  static GameServices Services(CSystemStore& store, CFakeMessageText& log, CBoxFonts& fonts,
                               CMemoryFiles& files) {
    GameServices s;
    s.store = &store;
    s.messages = &log;
    s.fonts = &fonts;
    s.files = &files;
    return s;
  }

  CSceneObject& Object(int32_t n) { return *game.ObjectAt(n); }

  // Runs one command of the family directly.
  int Exec(int32_t opcode, ScriptArgs args, int32_t target = -1) {
    args.opcode = opcode;
    args.target1 = target;
    for (const CommandEntry& entry : MessageCommands()) {
      if (entry.opcode != opcode) continue;
      CommandContext ctx{game, args, game.ObjectAt(target), nullptr};
      return entry.handler(ctx);
    }
    ADD_FAILURE() << "no handler for opcode " << opcode;
    return -1;
  }
  // Leaves the other arguments at their defaults, so a handler sees them as not given.
  static ScriptArgs Value(int32_t v) {
    ScriptArgs args;
    args.value = v;
    return args;
  }

  // Loads the lines as the main script and runs it to its first wait.
  int RunScript(const std::string& source) {
    files.files["scx\\t.scx"] = Crlf(source);
    EXPECT_TRUE(game.script->LoadMainScript("scx\\t.scx"));
    return game.Run();
  }

  // An object with a 300 x 100 text layer, as SETTEXTAREA leaves it.
  void MakeTextObject(int32_t n) { Object(n).SetTextArea(CRect(0, 0, 300, 100)); }

  // Objects that ShowMessageWindow touches, at a recognisable opacity and
  // state, so that untouched ones stand out.
  void PrepareWindowObjects() {
    CSceneObject& window = Object(kMessageWindow);
    window.Reset(CSceneObject::kKindMessageWindow);
    ASSERT_TRUE(window.Layer(0).Create(8, 8));
    ASSERT_TRUE(window.Layer(1).Create(8, 8));
    window.Layer(1).SetVisible(true);
    // 7 differs from the opacities these commands set (0, 128 and 255), so a layer that still
    // reads 7 was left alone. The pointed state below does the same job for the buttons.
    window.SetOpacity(7);
    for (int32_t n = 14; n <= 22; ++n) {
      Object(n).Reset(CSceneObject::kKindButton);
      ASSERT_TRUE(Object(n).Layer(0).Create(4, 4));
      Object(n).SetOpacity(7);
      Object(n).SetState(CSceneObject::kStatePointed);
    }
    for (int32_t n : {5, 6, 7, 8, 10}) Object(n).SetOpacity(7);
  }

  std::string Register() const { return game.textRegister; }
  // Reads the number as text, so tests compare with "2" rather than 2.
  std::string Ret() const { return game.work.GetText(game.work.Lookup("ret")); }
  // Turns a null text into a visible word, so that a comparison never builds a string from null.
  static std::string TextOf(const CSceneObject& object) {
    return object.text.Text() ? object.text.Text() : "<none>";
  }

  CSystemStore store;
  CFakeMessageText log;
  CBoxFonts fonts;
  CMemoryFiles files;
  // Must stay the last member: it is built from the addresses of the four above, and as members
  // are destroyed in reverse order it goes before them.
  CGameSystem game{Services(store, log, fonts, files)};
};

// ---- the message and name windows ----

struct WindowCase {
  const char* name;
  int32_t mode;
  bool autopilot;
  bool skip;
  bool autoRead;
  bool show;
  // expected
  int windowLayer0;
  int windowLayer1;
  int barOpacity;
  int barState;  // of the seven plain bar buttons
  int skipState;
  int autoState;
  int othersOpacity;  // name window and choice buttons
  int waitIconHides;
};

class ShowMessageWindowTest : public MessageCommandsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ShowMessageWindowTest, SetsWindowAndButtonBar) {
  // The objects are prepared before the mode and flags are set, and the call comes last, so the
  // checks below see only what ShowMessageWindow did to the known starting values.
  const WindowCase& c = GetParam();
  PrepareWindowObjects();
  game.work.SetNumber("mode", c.mode);
  game.autopilot = c.autopilot;
  store.SetSkipFlag(c.skip);
  store.SetNumber("auto", c.autoRead ? 1 : 0);

  ShowMessageWindow(game, c.show);

  EXPECT_EQ(Object(kMessageWindow).Layer(0).opacity, c.windowLayer0);
  EXPECT_EQ(Object(kMessageWindow).Layer(1).opacity, c.windowLayer1);
  // Buttons 19 and 20 are left out of this loop because their state depends on the skip flag and
  // on "auto".
  for (int32_t n : {14, 15, 16, 17, 18, 21, 22}) {
    EXPECT_EQ(Object(n).Layer(0).opacity, c.barOpacity) << "button " << n;
    EXPECT_EQ(Object(n).state, c.barState) << "button " << n;
  }
  EXPECT_EQ(Object(19).Layer(0).opacity, c.barOpacity);
  EXPECT_EQ(Object(19).state, c.skipState);
  EXPECT_EQ(Object(20).Layer(0).opacity, c.barOpacity);
  EXPECT_EQ(Object(20).state, c.autoState);
  for (int32_t n : {5, 6, 7, 8, 10}) EXPECT_EQ(Object(n).Layer(0).opacity, c.othersOpacity) << "object " << n;
  EXPECT_EQ(log.waitIconHides, c.waitIconHides);
}

// Showing sets layer 0 from "alpha", (50 + 14) * 2 = 128, and leaves layer 1 and the name window
// and choices at 7. Hiding takes these to 0 as well and hides the wait icon once. The autopilot
// turns a show into that same hide. In mode 1 neither call does anything, so the prepared 7 and
// state 4 remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowMessageWindowTest,
    ::testing::Values(
        WindowCase{"Show", 0, false, false, false, true, 128, 7, 255, 3, 3, 3, 7, 0},
        WindowCase{"ShowWhileSkippingAndAutoReading", 0, false, true, true, true, 128, 7, 255, 3, 1, 1, 7, 0},
        WindowCase{"ShowUnderAutopilotHides", 0, true, false, false, true, 0, 0, 0, 0, 0, 0, 0, 1},
        WindowCase{"Hide", 0, false, false, false, false, 0, 0, 0, 0, 0, 0, 0, 1},
        WindowCase{"ShowInSystemScriptDoesNothing", 1, false, false, false, true, 7, 7, 7, 4, 4, 4, 7, 0},
        WindowCase{"HideInSystemScriptDoesNothing", 1, false, false, false, false, 7, 7, 7, 4, 4, 4, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageCommandsTest, NameWindowShowsOnlyForASpeaker) {
  struct Case {
    bool show;
    const char* speaker;
    int32_t mode;
    int expected;
  } cases[] = {
      {true, "taro", 0, 255},
      {true, "", 0, 0},      // narration
      {false, "taro", 0, 0},
      {true, "taro", 1, 255},  // the name window has no "mode" test of its own
  };
  for (const Case& c : cases) {
    // The fake makes the added message the current one, so each case is judged by its own speaker
    // and not by the one before.
    log.AddMessage("text", 1, c.speaker, "");
    game.work.SetNumber("mode", c.mode);
    // Set anew for each case, so that a call that did nothing would be seen as 7 and not as the
    // result of the case before.
    Object(kNameWindow).SetOpacity(7);
    ShowNameWindow(game, c.show);
    EXPECT_EQ(Object(kNameWindow).Layer(0).opacity, c.expected) << c.speaker << " show " << c.show;
  }
}

TEST_F(MessageCommandsTest, NameWindowHiddenWithoutAnyMessage) {
  // With an empty log the fake returns null for the speaker, which must count as narration, even
  // when a show is asked for.
  Object(kNameWindow).SetOpacity(7);
  ShowNameWindow(game, true);
  EXPECT_EQ(Object(kNameWindow).Layer(0).opacity, 0);
}

// ---- MES, MESCLS ----

TEST_F(MessageCommandsTest, MesHandsTheMessageToTheControllerAndShowsTheWindow) {
  PrepareWindowObjects();
  // The brackets give the message number, the single quotes the speaker, the double quotes the
  // voice, and the rest of the line is the text. MES does not stop the run itself: the click
  // result comes from MESWAIT.
  EXPECT_EQ(RunScript("/MES [5] 'taro' \"00005\" Hello\n/MESWAIT\n"), kResultClick);
  ASSERT_EQ(log.added.size(), 1u);
  EXPECT_EQ(log.added[0].text, "Hello");
  EXPECT_EQ(log.added[0].number, 5);
  EXPECT_EQ(log.added[0].name, "taro");
  EXPECT_EQ(log.added[0].voice, "00005");
  // Kept for a save made while the message shows; a message without a voice
  // leaves none behind.
  EXPECT_STREQ(game.voiceFile, "00005");
  // The engine is the same one as before, so the voice of message 5 would still be there if MES
  // did not clear it.
  RunScript("/MES [6] 'taro' Silent\n/MESWAIT\n");
  EXPECT_STREQ(game.voiceFile, "");
  EXPECT_EQ(Object(kMessageWindow).Layer(0).opacity, 128);
  EXPECT_EQ(Object(14).Layer(0).opacity, 255);
}

TEST_F(MessageCommandsTest, MesStopsSkippingAtUnreadTextWhenAsked) {
  struct Case {
    int32_t kidoku;
    bool read;
    bool skipAfter;
  } cases[] = {
      {1, false, false},  // unread: skipping ends here
      {1, true, true},
      {0, false, true},  // the switch is off: skip through everything
  };
  for (const Case& c : cases) {
    store.SetNumber("kidoku", c.kidoku);
    store.SetSkipFlag(true);
    if (c.read) {
      store.SetReadFlag(5);
    } else {
      // The store keeps its flags from case to case, and the case before has marked message 5 as
      // read, so the flag has to be taken back here.
      store.ResetFlag(CSystemStore::ReadFlag(5));
    }
    ScriptArgs args = Value(5);
    std::strcpy(args.text, "line");
    EXPECT_EQ(Exec(op::MES, args), kResultNext);
    EXPECT_EQ(store.GetSkipFlag(), c.skipAfter) << "kidoku " << c.kidoku << " read " << c.read;
    // Message 5 has read flag 1005, its number plus 1000. It must be as the case set it, since a
    // message marked read by MES would no longer count as unread the next time.
    EXPECT_TRUE(store.GetFlag(1005) == c.read) << "MES itself marks nothing read";
  }
  // The message reaches the log in all three cases, also while skipping goes on, so skipped text
  // can still be found in the backlog.
  EXPECT_EQ(log.added.size(), 3u);
}

TEST_F(MessageCommandsTest, MesClsShowsOrHidesInEveryMode) {
  // A hide works in mode 1 and mode 10, although ShowMessageWindow called directly does nothing in
  // mode 1. A missing value arrives as -1 and counts as a hide. A show in mode 1 changes only the
  // name window, which has no mode test, so the window and bar keep their 7.
  struct Case {
    const char* name;
    int32_t value;
    int32_t mode;
    bool autopilot;
    int window;
    int nameWindow;
    int bar;
  } cases[] = {
      {"show", 1, 0, false, 128, 255, 255},
      {"hide", 0, 0, false, 0, 0, 0},
      {"hide in a system script", 0, 1, false, 0, 0, 0},
      {"hide without a value in mode 10", -1, 10, false, 0, 0, 0},
      {"show under the autopilot stays hidden", 1, 0, true, 0, 0, 0},
      {"show in a system script: the name only", 1, 1, false, 7, 255, 7},
  };
  for (const Case& c : cases) {
    PrepareWindowObjects();
    // A speaker is needed, or the name window would stay hidden in the show cases too.
    log.AddMessage("text", 1, "taro", "");
    game.work.SetNumber("mode", c.mode);
    game.autopilot = c.autopilot;
    Exec(op::MESCLS, Value(c.value));
    EXPECT_EQ(Object(kMessageWindow).Layer(0).opacity, c.window) << c.name;
    EXPECT_EQ(Object(kNameWindow).Layer(0).opacity, c.nameWindow) << c.name;
    EXPECT_EQ(Object(14).Layer(0).opacity, c.bar) << c.name;
    EXPECT_EQ(game.Mode(), c.mode) << c.name << ": the mode is left as it was";
  }
}

// ---- CREATEMESWIN ----

TEST_F(MessageCommandsTest, CreateMesWinMakesAMessageWindow) {
  files.files["sys\\win.bmp"] = Bmp(6, 3);
  // Both objects start with an alignment other than left, so the checks below prove that the
  // command resets it.
  Object(kMessageWindow).text.align = CTextStyle::kAlignCentre;
  Object(kOther).text.align = CTextStyle::kAlignRight;
  // Object 11 gets an old layer that the command without a picture has to drop.
  ASSERT_TRUE(Object(kOther).Layer(0).Create(2, 2));
  RunScript("/CREATEMESWIN <MESWIN> \"sys\\win.bmp\"\n");
  // The name plate and the wait icon are objects 10 and 12 whichever object becomes the window.
  // The fake keeps only the last binding, so it is checked after each script.
  EXPECT_EQ(log.bound, (std::vector<CSceneObject*>{&Object(kMessageWindow), &Object(10), &Object(12)}));
  RunScript("/CREATEMESWIN <11>\n");
  EXPECT_EQ(log.bound, (std::vector<CSceneObject*>{&Object(kOther), &Object(10), &Object(12)}));

  const CSceneObject& window = Object(kMessageWindow);
  EXPECT_EQ(window.kind, CSceneObject::kKindMessageWindow);
  EXPECT_EQ(window.text.align, CTextStyle::kAlignLeft);
  EXPECT_EQ(window.Layer(0).Width(), 6);
  EXPECT_EQ(window.Layer(0).Height(), 3);

  const CSceneObject& bare = Object(kOther);
  EXPECT_EQ(bare.kind, CSceneObject::kKindMessageWindow);
  EXPECT_EQ(bare.text.align, CTextStyle::kAlignLeft);
  EXPECT_FALSE(bare.Layer(0).IsCreated());
}

// ---- text styles ----

struct StyleCase {
  const char* script;  // on object 4 (TMP)
  // 0 is centred, 1 left and 2 right. These are not the numbers of the script words, where LEFT is
  // 1, CENTER 2 and RIGHT 3.
  uint8_t align;
  const char* face;
  int size;
  int bold;
  int italic;
  uint32_t colour;
  const char* text;
  bool edge;
};

class TextStyleCommandTest : public MessageCommandsTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(TextStyleCommandTest, ChangesOnlyWhatTheCommandGives) {
  const StyleCase& c = GetParam();
  CSceneObject& object = Object(kTmp);
  MakeTextObject(kTmp);
  // The edge is on and a text is present from the start, so that switching the edge off or
  // dropping the text can be seen. The colour is not preset, which is why most rows expect the
  // default white.
  object.Layer(CSceneObject::kTextLayer).SetEdge(true);
  object.text.SetFace("Preset");
  object.text.size = 20;
  object.text.bold = 1;
  object.text.italic = 0;
  object.text.align = CTextStyle::kAlignLeft;
  object.text.SetText("old");

  RunScript(c.script);

  EXPECT_EQ(object.text.align, c.align);
  EXPECT_STREQ(object.text.face, c.face);
  EXPECT_EQ(object.text.size, c.size);
  EXPECT_EQ(object.text.bold, c.bold);
  EXPECT_EQ(object.text.italic, c.italic);
  EXPECT_EQ(object.text.colour, c.colour);
  EXPECT_EQ(TextOf(object), c.text);
  EXPECT_EQ(object.Layer(CSceneObject::kTextLayer).Edge(), c.edge);
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Some results are less obvious. SETTEXTEDGE [2] switches the edge off just as [0] does. STRING
// centres its text when given (1) and otherwise keeps the alignment. SETQUESTION brings its own
// style: centred, colour 0 and no edge. SETFONT changes only the parts written in the command.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextStyleCommandTest,
    ::testing::Values(
        StyleCase{"/SETTEXTALIGN <TMP> (CENTER)\n", 0, "Preset", 20, 1, 0, kWhite, "old", true},
        StyleCase{"/SETTEXTALIGN <TMP> (RIGHT)\n", 2, "Preset", 20, 1, 0, kWhite, "old", true},
        StyleCase{"/SETTEXTALIGN <TMP> (RIGHT)\n/SETTEXTALIGN <TMP> (LEFT)\n", 1, "Preset", 20, 1, 0, kWhite, "old",
                  true},
        StyleCase{"/SETTEXTALIGN <TMP> (2,3)\n", 1, "Preset", 20, 1, 0, kWhite, "old", true},
        StyleCase{"/SETFONT <TMP> 'Gothic' [30] (1,1)\n", 1, "Gothic", 30, 1, 1, kWhite, "old", true},
        StyleCase{"/SETFONT <TMP> [18]\n", 1, "Preset", 18, 1, 0, kWhite, "old", true},
        StyleCase{"/SETFONT <TMP> (0,1)\n", 1, "Preset", 20, 0, 1, kWhite, "old", true},
        StyleCase{"/SETTEXTCOLOR <TMP> [255]\n", 1, "Preset", 20, 1, 0, 255u, "old", true},
        StyleCase{"/SETTEXTEDGE <TMP> [0]\n", 1, "Preset", 20, 1, 0, kWhite, "old", false},
        StyleCase{"/SETTEXTEDGE <TMP> [2]\n", 1, "Preset", 20, 1, 0, kWhite, "old", false},
        StyleCase{"/SETTEXTEDGE <TMP> [0]\n/SETTEXTEDGE <TMP> [1]\n", 1, "Preset", 20, 1, 0, kWhite, "old", true},
        StyleCase{"/STRING <TMP> (1) abc\n", 0, "Preset", 20, 1, 0, kWhite, "abc", true},
        StyleCase{"/STRING <TMP> abc\n", 1, "Preset", 20, 1, 0, kWhite, "abc", true},
        StyleCase{"/SETQUESTION <TMP> Yes\n", 0, "Preset", 20, 1, 0, 0u, "Yes", false},
        // A new text area: the text goes, the layer gets its edge back.
        StyleCase{"/SETTEXTEDGE <TMP> [0]\n/SETTEXTAREA <TMP> {10,20,110,70}\n", 1, "Preset", 20, 1, 0, kWhite,
                  "<none>", true}));

TEST_F(MessageCommandsTest, SetTextAreaPlacesTheTextLayer) {
  RunScript("/SETTEXTAREA <TMP> {10,20,110,70}\n/STRING <TMP> ab\n");
  const CSurface& layer = Object(kTmp).Layer(CSceneObject::kTextLayer);
  // The box gives two corners and not a size: 110 - 10 = 100 wide and 70 - 20 = 50 high.
  EXPECT_EQ(layer.Width(), 100);
  EXPECT_EQ(layer.Height(), 50);
  // The layer starts one pixel left of and above the box, 10 - 1 and 20 - 1, which leaves a margin
  // before the first glyph.
  EXPECT_EQ(layer.x, 9);
  EXPECT_EQ(layer.y, 19);
  EXPECT_TRUE(layer.Visible());
  // The box glyph of "a" at the pen (0, 0), in the default white.
  EXPECT_EQ(layer.GetPixel(1, 2), 0xFFFFFFFFu);
  EXPECT_EQ(TextOf(Object(kTmp)), "ab");
}

TEST_F(MessageCommandsTest, StyleCommandsWithoutAnObjectDoNothing) {
  // Targets outside 1..50 name no object; none of these may touch anything.
  RunScript(
      "/STRING <77> a\n/SETTEXTAREA <0> {0,0,10,10}\n/SETTEXTALIGN <60> (CENTER)\n/SETFONT 'x' [9]\n"
      "/SETTEXTCOLOR [1]\n/SETTEXTEDGE [1]\n/SETQUESTION x\n/PUTTEXT\n/GETTEXT\n/EXTEXT abc\n/CREATEMESWIN\n"
      "/DRAWLOG [0]\n");
  // A fresh object is plain and has no text, so a command that fell back on some object for want
  // of a valid target would show up here.
  for (int32_t n = 1; n <= CGameSystem::kObjectCount; ++n) {
    EXPECT_FALSE(Object(n).text.HasText()) << n;
    EXPECT_EQ(Object(n).kind, CSceneObject::kKindPlain) << n;
  }
}

// ---- QUESTION ----

struct QuestionCase {
  int32_t count;
  int32_t top;
  int shown;
};

class QuestionTest : public MessageCommandsTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, PlacesTheChoicesAndWaitsForOne) {
  const QuestionCase& c = GetParam();
  // The choices are objects 5 to 8. They get a layer first, so that clearing the surplus ones can
  // be told from never having had one.
  for (int32_t i = 0; i < 4; ++i) {
    CSceneObject& choice = Object(5 + i);
    choice.Reset(CSceneObject::kKindButton);
    ASSERT_TRUE(choice.Layer(0).Create(200, 40));
    choice.Layer(0).SetVisible(true);
  }
  Object(6).SetOpacity(255);  // already on show: no new fade
  // Both start switched on because the command has to end skipping and auto-reading when it asks
  // for a choice.
  store.SetSkipFlag(true);
  store.SetNumber("auto", 1);

  EXPECT_EQ(Exec(op::QUESTION, Value(c.count)), kResultChoice);

  for (int32_t i = 0; i < 4; ++i) {
    const CSceneObject& choice = Object(5 + i);
    if (i < c.shown) {
      EXPECT_EQ(choice.x, 120) << i;
      EXPECT_EQ(choice.y, c.top + 64 * i) << i;
      EXPECT_EQ(choice.state, CSceneObject::kStateNormal) << i;
      EXPECT_EQ(choice.fadeMode, i == 1 ? CSceneObject::kFadeNone : CSceneObject::kFadeNormal) << i;
      if (i != 1) {
        EXPECT_EQ(choice.fadeStep, 16) << i;
      }
    } else {
      EXPECT_FALSE(choice.Layer(0).IsCreated()) << i << " is cleared";
    }
  }
  // Region 1 covers the whole 800 x 600 area under id 0.
  EXPECT_TRUE(game.hitMap.IsActive(1));
  EXPECT_EQ(game.hitMap.RegionId(1), 0u);
  EXPECT_EQ(game.hitMap.regions[1], CRect(0, 0, 800, 600));
  EXPECT_FALSE(store.GetSkipFlag());
  EXPECT_EQ(store.Get("auto"), 0);
}

// A count of 9 is cut to the four choices there are. With 0 or -1 all four are cleared, and the 96
// in those rows is never compared.
INSTANTIATE_TEST_SUITE_P(Cases, QuestionTest,
                         ::testing::Values(QuestionCase{1, 240, 1}, QuestionCase{2, 192, 2}, QuestionCase{3, 144, 3},
                                           QuestionCase{4, 96, 4}, QuestionCase{0, 96, 0},
                                           QuestionCase{-1, 96, 0}, QuestionCase{9, 96, 4}));

TEST_F(MessageCommandsTest, QuestionStopsTheRun) {
  for (int32_t n = 5; n <= 7; ++n) {
    Object(n).Reset(CSceneObject::kKindButton);
    ASSERT_TRUE(Object(n).Layer(0).Create(10, 10));
  }
  EXPECT_EQ(RunScript("/SETQUESTION <SEL_1> A\n/QUESTION [3]\n/MES [1] after\n"), kResultChoice);
  // The MES after the QUESTION must not have run: the choice result ends the run at that line.
  EXPECT_TRUE(log.added.empty());
  // Object 7 is the third choice of three: 144 + 2 * 64 = 272.
  EXPECT_EQ(Object(7).y, 272);
}

// ---- MESSKIP ----

TEST_F(MessageCommandsTest, MesSkipSetsTheSkipFlagInEveryMode) {
  // A value of -1, which is what a command without one gets, switches skipping on like 1. In mode
  // 0 this also ends auto-reading, but in mode 1 "auto" keeps its 1 even though the skip flag
  // changes.
  struct Case {
    int32_t mode;
    int32_t value;
    bool skip;
    int32_t autoAfter;  // SetAuto acts only in normal play
  } cases[] = {
      {0, 1, true, 0}, {0, -1, true, 0}, {0, 0, false, 1}, {1, 1, true, 1}, {1, 0, false, 1},
  };
  for (const Case& c : cases) {
    game.work.SetNumber("mode", c.mode);
    // Starts from the opposite of the expected result, so a handler that did nothing would fail.
    store.SetSkipFlag(c.value == 0);
    store.SetNumber("auto", 1);
    Exec(op::MESSKIP, Value(c.value));
    EXPECT_EQ(store.GetFlag(CSystemStore::kSkipFlag), c.skip) << c.mode << "/" << c.value;
    EXPECT_EQ(store.Get("auto"), c.autoAfter) << c.mode << "/" << c.value;
  }
}

// ---- the text register ----

TEST_F(MessageCommandsTest, TextRegisterCollectsAndPutsText) {
  MakeTextObject(kTmp);
  MakeTextObject(kOther);
  Object(kOther).text.SetText("from the object");
  RunScript(
      "/RESETTEXT\n/ADDTEXT abc\n/ADDTEXT\n/ADDTEXT def\n/PUTTEXT <TMP>\n"
      "/GETTEXT <11>\n/ADDTEXT x\n");
  // ADDTEXT without a text adds a line break, which is where the \n between the two parts comes
  // from.
  EXPECT_EQ(TextOf(Object(kTmp)), "abc\ndef");
  // GETTEXT replaces the register and does not append to it: the earlier "abc\ndef" is gone, and
  // only the x added later follows the object's text.
  EXPECT_EQ(Register(), "from the objectx");
  RunScript("/RESETTEXT\n");
  EXPECT_EQ(Register(), "");
}

TEST_F(MessageCommandsTest, TextRegisterKeepsWholeCharactersWithin1023Bytes) {
  // With 1020 bytes in place, three of "bcdef" fit. With 1022 a two-byte character would need
  // 1024, so it is left out whole and the length stays 1022. An empty text stands for a line
  // break, which takes one byte and is dropped at 1023.
  struct Case {
    size_t filled;
    const char* added;
    std::string tail;  // what the register ends with
    size_t length;
  } cases[] = {
      {1020, "bcdef", "abcd", 1023},
      {1021, "\x82\xA0", "a\x82\xA0", 1023},
      {1022, "\x82\xA0", "aa", 1022},  // a two-byte character is never cut
      {1023, "", "aa", 1023},          // no room for the line break
      {1022, "", "a\n", 1023},
  };
  for (const Case& c : cases) {
    // Writes the register directly, terminator included, so that each case starts at an exact
    // length.
    std::memset(game.textRegister, 'a', c.filled);
    game.textRegister[c.filled] = '\0';
    ScriptArgs args;
    std::strcpy(args.text, c.added);
    Exec(op::ADDTEXT, args);
    const std::string reg = Register();
    EXPECT_EQ(reg.size(), c.length) << c.filled;
    // The expected tail starts with one of the filler bytes, which shows that the new text was
    // joined on without a gap.
    EXPECT_EQ(reg.substr(reg.size() - c.tail.size()), c.tail) << c.filled;
  }
}

TEST_F(MessageCommandsTest, GetTextCutsALongTextAndEmptiesForNone) {
  std::string longText;
  for (int i = 0; i < 800; ++i) longText += "\x82\xA0";  // 1600 bytes
  Object(kTmp).text.SetText(longText.c_str());
  Exec(op::GETTEXT, ScriptArgs(), kTmp);
  // The cut falls at 1022, or 511 characters of two bytes, because a 1023rd byte would be half a
  // character.
  EXPECT_EQ(Register(), longText.substr(0, 1022));

  Exec(op::GETTEXT, ScriptArgs(), kOther);  // no text at all
  // An object without text empties the register, unlike a missing object, which leaves it as it
  // was.
  EXPECT_EQ(Register(), "");

  std::strcpy(game.textRegister, "kept");
  Exec(op::GETTEXT, ScriptArgs());  // no object
  EXPECT_EQ(Register(), "kept");
}

TEST_F(MessageCommandsTest, ExTextMakesATextLabel) {
  // A size of -1 gives the default 22, and an empty face the default face. The flags count as set
  // when they are not 0, so 5 gives an italic of 1. Only the pair (0, 0) means no shadow, and so
  // the -1 values of a missing pair do make one.
  struct Case {
    const char* name;
    const char* face;
    int32_t size;
    int32_t boldFlag, italicFlag;
    int32_t shadowX, shadowY;
    // expected
    const char* expectedFace;
    int expectedSize;
    int bold, italic;
    bool shadow;
  } cases[] = {
      {"all given", "Mincho", 30, 1, 5, 3, 4, "Mincho", 30, 1, 1, true},
      {"defaults", "", -1, 0, 0, 0, 0, CTextStyle::kDefaultFace, 22, 0, 0, false},
      // Without a pair the shadow lies at (-1, -1), as scripts have always had it.
      {"no pair", "", -1, 0, 0, -1, -1, CTextStyle::kDefaultFace, 22, 0, 0, true},
  };
  for (const Case& c : cases) {
    CSceneObject& a = Object(kTmp);
    // Gives the object a face and colour of its own, which EXTEXT must replace and not inherit.
    // The same object serves all cases, so the shadow made by the first one has to be gone in the
    // second.
    a.text.SetFace("Preset");
    a.text.colour = 0x123456;
    ScriptArgs args;
    std::strcpy(args.string2, c.face);
    args.value = c.size;
    args.box[0] = c.boldFlag;
    args.box[1] = c.italicFlag;
    args.pair1 = c.shadowX;
    args.pair2 = c.shadowY;
    std::strcpy(args.text, "Hi");
    Exec(op::EXTEXT, args, kTmp);

    EXPECT_EQ(a.kind, CSceneObject::kKindTextLabel) << c.name;
    EXPECT_STREQ(a.text.face, c.expectedFace) << c.name;
    EXPECT_EQ(a.text.size, c.expectedSize) << c.name;
    EXPECT_EQ(a.text.bold, c.bold) << c.name;
    EXPECT_EQ(a.text.italic, c.italic) << c.name;
    EXPECT_EQ(a.text.colour, 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(TextOf(a), "Hi") << c.name;
    // Two characters: width size / 2 + size, height size + 2, and a pixel
    // of margin round the text.
    const CSurface& face = a.Layer(CSceneObject::kTextLayer);
    // For size 30 this is 15 + 30 + 2 = 47 wide and 30 + 4 = 34 high; for size 22 it is 35 by 26.
    EXPECT_EQ(face.Width(), c.expectedSize / 2 + c.expectedSize + 2) << c.name;
    EXPECT_EQ(face.Height(), c.expectedSize + 4) << c.name;
    // One pixel further right and down than in a SETTEXTAREA layer.
    EXPECT_EQ(face.GetPixel(2, 3), 0xFFFFFFFFu) << c.name;
    // The outline: the text widened, in black.
    ASSERT_TRUE(a.Layer(1).IsCreated()) << c.name;
    // The colour is compared without its top byte, which holds the opacity; the next line asks
    // only that some of it is there.
    EXPECT_EQ(a.Layer(1).GetPixel(2, 3) & 0x00FFFFFFu, 0u) << c.name;
    EXPECT_GT(a.Layer(1).GetPixel(2, 3) >> 24, 0u) << c.name;
    EXPECT_EQ(a.Layer(0).IsCreated(), c.shadow) << c.name;
    if (c.shadow) {
      EXPECT_EQ(a.Layer(0).x, c.shadowX) << c.name;
      EXPECT_EQ(a.Layer(0).y, c.shadowY) << c.name;
    }
  }
}

// ---- the backlog ----

class BacklogTest : public MessageCommandsTest {
 protected:
  BacklogTest() {
    log.namePlates["taro"] = "Taro";
    // Registered as the framed label because that is what IsMaleLabel is asked about.
    log.maleLabels.insert("\x81\x79ken\x81\x7A");  // 【ken】
  }

  // Serial s: text "m<s>", none for every fifth; speaker none, "taro" (a
  // name plate) or "hana" by turns.
  void AddMessages(int count) {
    // The two patterns can be worked out for any serial: 148 % 3 = 1 makes "taro" the speaker, 50
    // % 3 = 2 makes it "hana", and serial 4 has no text as 4 % 5 = 4.
    for (int s = 0; s < count; ++s) {
      const std::string text = s % 5 == 4 ? "" : "m" + std::to_string(s);
      const char* names[] = {"", "taro", "hana"};
      log.AddMessage(text.c_str(), s, names[s % 3], "");
    }
  }
};

TEST_F(BacklogTest, GetLogAndGetLogNameReadByDistanceFromTheNewest) {
  // The distance is taken from the newest serial. Of 150 messages, 99 back is 149 - 99 = 50, the
  // oldest kept. A distance of -2 gives 151, which the fake would answer from slot 51 with "m51",
  // so the command itself must refuse it.
  struct Case {
    const char* name;
    int32_t opcode;
    int messages;
    int32_t distance;
    bool toObject;
    // The serial of the entry that was read, or "0" when there was none, which is also what serial
    // 0 gives; only the copied text tells the two apart. A distance of -1 counts as not given and
    // leaves the 77 in place.
    const char* ret;
    const char* copied;  // onto the register or the object
  } cases[] = {
      {"newest", op::GETLOG, 3, 0, false, "2", "m2"},
      {"oldest", op::GETLOG, 3, 2, false, "0", "m0"},
      {"before the first", op::GETLOG, 3, 3, false, "0", ""},
      {"nothing shown yet", op::GETLOG, 0, 0, false, "0", ""},
      {"entry without text", op::GETLOG, 5, 0, false, "0", ""},
      {"oldest kept of 150", op::GETLOG, 150, 99, false, "50", "m50"},
      {"past the kept 100", op::GETLOG, 150, 100, false, "0", ""},
      {"past the newest", op::GETLOG, 150, -2, false, "0", ""},
      {"no distance", op::GETLOG, 3, -1, false, "77", ""},
      {"onto an object", op::GETLOG, 3, 1, true, "1", "m1"},
      {"name plate", op::GETLOGNAME, 3, 1, false, "1", "Taro"},
      {"framed name", op::GETLOGNAME, 3, 0, false, "2", "\x81\x79hana\x81\x7A"},
      {"narration has no name", op::GETLOGNAME, 3, 2, false, "0", ""},
      {"name onto an object", op::GETLOGNAME, 3, 1, true, "1", "Taro"},
  };
  for (const Case& c : cases) {
    // Serials start again from 0 for each case, which the expected "ret" values depend on.
    log.Reset();
    AddMessages(c.messages);
    // Setting a new text area also drops the text, so nothing from the previous case is left on
    // the object.
    MakeTextObject(kTmp);
    game.work.SetNumber("ret", 77);
    // Shows that text is appended to the register, and that the register is not touched when an
    // object is given as the target.
    std::strcpy(game.textRegister, "pre:");
    Exec(c.opcode, Value(c.distance), c.toObject ? kTmp : -1);
    EXPECT_EQ(Ret(), c.ret) << c.name;
    if (c.toObject) {
      EXPECT_EQ(TextOf(Object(kTmp)), c.copied) << c.name;
      EXPECT_EQ(Register(), "pre:") << c.name;
    } else {
      EXPECT_EQ(Register(), std::string("pre:") + c.copied) << c.name;
    }
  }
}

TEST_F(BacklogTest, InitLogEmptiesTheBacklog) {
  AddMessages(3);
  RunScript("/INITLOG\n/GETLOG [0]\n");
  // A newest serial of -1 means an empty log, so GETLOG finds nothing at distance 0, sets "ret" to
  // 0 and adds nothing to the register.
  EXPECT_EQ(log.Newest(), -1);
  EXPECT_EQ(Ret(), "0");
  EXPECT_EQ(Register(), "");
}

TEST_F(BacklogTest, DrawLogWritesTheEntryInItsColour) {
  log.AddMessage("hello", 0, "ken", "00001");   // male voice
  log.AddMessage("hi", 1, "hana", "00002");     // other voice
  log.AddMessage("voiced", 2, "", "00003");     // voice without a speaker
  log.AddMessage("plain", 3, "ken", "");        // no voice
  // The voice decides the colour before the speaker does: "ken" has a male label but gets the
  // plain colour when his line has no voice. A voice without a speaker counts as an other voice,
  // and its text has no label line above it.
  struct Case {
    int32_t distance;
    const char* text;
    uint32_t colour;
    const char* ret;
  } cases[] = {
      {3, "\x81\x79ken\x81\x7A\nhello", kLogColourMaleVoice, "0"},
      {2, "\x81\x79hana\x81\x7A\nhi", kLogColourOtherVoice, "1"},
      {1, "voiced", kLogColourOtherVoice, "2"},
      {0, "\x81\x79ken\x81\x7A\nplain", kLogColourPlain, "3"},
  };
  for (const Case& c : cases) {
    CSceneObject& a = Object(kTmp);
    MakeTextObject(kTmp);
    // The object starts invisible and in a foreign colour, as DRAWLOG has to set both the opacity
    // and the colour itself.
    a.SetOpacity(0);
    a.text.colour = 0x123456;
    Exec(op::DRAWLOG, Value(c.distance), kTmp);
    EXPECT_EQ(TextOf(a), c.text) << c.distance;
    EXPECT_EQ(a.text.colour, c.colour) << c.distance;
    EXPECT_EQ(Ret(), c.ret) << c.distance;
    // The new colour has to be in place before the text is drawn, or the pixels would still show
    // the old one.
    EXPECT_EQ(a.Layer(CSceneObject::kTextLayer).GetPixel(1, 2), a.text.PixelColour()) << c.distance;
    EXPECT_EQ(a.GetOpacity(), 255) << c.distance;
  }
}

TEST_F(BacklogTest, DrawLogClearsTheObjectForAMissingEntry) {
  AddMessages(5);  // serial 4 has no text
  // The newest serial is 4, so these ask for 4, which has no text, for -1, which is before the
  // first, and for 7, which is past the newest.
  for (int32_t distance : {0, 5, -3}) {
    CSceneObject& a = Object(kTmp);
    MakeTextObject(kTmp);
    a.text.SetText("old");
    // Coloured pixels are needed to prove that the layer is wiped and not just that the text
    // string is gone.
    a.Layer(CSceneObject::kTextLayer).Fill(0xFF123456u);
    a.SetOpacity(0);
    game.work.SetNumber("ret", 77);
    Exec(op::DRAWLOG, Value(distance), kTmp);
    EXPECT_FALSE(a.text.HasText()) << distance;
    const CSurface& layer = a.Layer(CSceneObject::kTextLayer);
    EXPECT_TRUE(std::all_of(layer.Pixels(), layer.Pixels() + layer.PixelCount(), [](uint32_t p) { return p == 0; }))
        << distance;
    EXPECT_EQ(Ret(), "0") << distance;
    EXPECT_EQ(a.GetOpacity(), 255) << distance;
  }

  // Without a distance nothing happens at all.
  CSceneObject& a = Object(kTmp);
  a.text.SetText("old");
  a.SetOpacity(0);
  // Distance -1 means none was given and must not be taken as one past the newest, which would
  // clear the object.
  Exec(op::DRAWLOG, Value(-1), kTmp);
  EXPECT_EQ(TextOf(a), "old");
  EXPECT_EQ(a.GetOpacity(), 0);
}

TEST_F(BacklogTest, DrawLogCountsFromTheOldestKeptEntry) {
  AddMessages(150);
  MakeTextObject(kTmp);
  Exec(op::DRAWLOG, Value(1), kTmp);  // serial 148
  // Unlike GETLOG, which returns the serial, DRAWLOG returns the position among the kept entries:
  // 148 - 50 = 98. The oldest kept entry is therefore 0.
  EXPECT_EQ(Ret(), "98");
  EXPECT_EQ(TextOf(Object(kTmp)), "Taro\nm148");
  Exec(op::DRAWLOG, Value(99), kTmp);  // serial 50, the oldest
  EXPECT_EQ(Ret(), "0");
  EXPECT_EQ(TextOf(Object(kTmp)), "\x81\x79hana\x81\x7A\nm50");
}

TEST_F(BacklogTest, LogVoicePlaysOnlyKeptEntries) {
  // Distance 3 with 3 messages works out as serial -1, which the controller would take for the
  // current message, so the command has to refuse it and play nothing.
  struct Case {
    int messages;
    int32_t distance;
    int32_t played;  // -1: nothing
  } cases[] = {
      {3, 0, 2}, {3, 2, 0}, {3, 3, -1}, {150, 99, 50}, {150, 100, -1}, {3, -1, -1}, {3, -2, -1}, {0, 0, -1},
  };
  for (const Case& c : cases) {
    log.Reset();
    // Reset leaves the recorded calls alone, so they are cleared by hand.
    log.voicesPlayed.clear();
    AddMessages(c.messages);
    // The test entries carry no voice, yet the controller is still called for them: the command
    // checks the range and not whether there is something to play.
    Exec(op::LOGVOICE, Value(c.distance));
    if (c.played < 0) {
      EXPECT_TRUE(log.voicesPlayed.empty()) << c.messages << "/" << c.distance;
    } else {
      EXPECT_EQ(log.voicesPlayed, std::vector<int32_t>{c.played}) << c.messages << "/" << c.distance;
    }
  }
}

TEST_F(MessageCommandsTest, WithoutAControllerTheBacklogIsEmpty) {
  // The engine allows for having no message controller, so each of these commands must test for
  // null before using it.
  game.services.messages = nullptr;
  MakeTextObject(kTmp);
  game.work.SetNumber("ret", 77);
  // GETLOG comes last so that its "ret" of 0 also proves that the run got through the three
  // commands before it.
  RunScript("/MES [1] hello\n/INITLOG\n/LOGVOICE [0]\n/GETLOG [0]\n");
  EXPECT_EQ(Ret(), "0");
  // Set back to 77, as the 0 from the first script would otherwise hide a DRAWLOG that did
  // nothing.
  game.work.SetNumber("ret", 77);
  RunScript("/DRAWLOG <TMP> [0]\n");
  EXPECT_EQ(Ret(), "0");
  EXPECT_FALSE(Object(kTmp).text.HasText());
}

// ---- the table ----

TEST(MessageCommandTable, HasEveryCommandOfTheFamilyOnce) {
  const int32_t family[] = {
      op::STRING,     op::MES,        op::MESCLS,    op::CREATEMESWIN, op::DIALOG,           op::SETTEXTAREA,
      op::SETTEXTALIGN, op::SETFONT,  op::SETTEXTEDGE, op::SETTEXTCOLOR, op::BACKLOG,        op::INITLOG,
      op::GETLOG,     op::GETLOGNAME, op::LOGVOICE,  op::INITLOG_SHADOWED, op::SETQUESTION,  op::QUESTION,
      op::DRAWLOG,    op::MESSKIP,    op::AUTOREAD,  op::RESETTEXT,    op::ADDTEXT,          op::PUTTEXT,
      op::GETTEXT,    op::EXTEXT,
  };
  // A multiset keeps repeated opcodes, so a command entered twice is counted as 2 and fails below,
  // where a set would hide it.
  std::multiset<int32_t> opcodes;
  for (const CommandEntry& entry : MessageCommands()) {
    opcodes.insert(entry.opcode);
    EXPECT_NE(entry.handler, nullptr) << entry.opcode;
  }
  for (int32_t opcode : family) EXPECT_EQ(opcodes.count(opcode), 1u) << opcode;
  // Together with the counts of 1 above, an equal size rules out a command in the table that is
  // not on the list.
  EXPECT_EQ(opcodes.size(), std::size(family));
}

}  // namespace
