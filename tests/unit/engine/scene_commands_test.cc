// The scene, image and effect commands, run through the engine's own
// dispatch: each case is a script line, parsed and executed by the game
// system against pictures held in memory.
#include "engine/scene_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/filter_table.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script.h"
#include "engine/system_store.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "tests/support/bmp_file.h"
#include "tests/support/memory_files.h"

namespace {

using CMemoryFiles = CMemoryFilesOf<std::vector<uint8_t>>;

// An 8-bit mask the size of the screen, every weight the same.
std::vector<uint8_t> MaskBmp(uint8_t weight) {
  // The header adds up to the 54 bytes that the data offset names: 2 + 4 + 4 + 4 + 40. The 40
  // bytes after that offset stay zero, so width, height and depth are not written anywhere, and
  // only the 480000 bytes that follow tell the size of the mask.
  CByteWriter b;
  b.Bytes("BM", 2);
  b.U32(54 + 800 * 600);
  b.U32(0);
  b.U32(54);
  b.Zeros(40);
  std::vector<uint8_t> bytes = b.bytes();
  // Growing the vector appends 800 * 600 copies of the weight, one byte a pixel, without touching
  // the header written before.
  bytes.resize(bytes.size() + 800 * 600, weight);
  return bytes;
}

// Colours are 0xAARRGGBB. The three differ in channel as well as in value, so one pixel tells
// which picture was drawn there, and half of each is easy to recognise: 0xC0 becomes 0x60 and 0xA0
// becomes 0x50 in the mask tests.
constexpr uint32_t kRed = 0xFFC00000u;
constexpr uint32_t kGreen = 0xFF00A000u;
constexpr uint32_t kBlue = 0xFF0000B0u;

// Holds one engine with its files and settings in memory. A test runs script lines through Exec,
// lets time pass with Tick where it needs to, and then looks at the objects directly. Objects,
// filters and saved screens live on between Exec calls, so cases in a loop have to reset what they
// depend on.
class SceneCommandsTest : public ::testing::Test {
 protected:
  SceneCommandsTest() {
    files.files["bg\\room.bmp"] = SolidBmp(800, 600, kRed);
    files.files["bg\\black.bmp"] = SolidBmp(800, 600, 0xFF000000u);
    files.files["bg\\white.bmp"] = SolidBmp(800, 600, 0xFFFFFFFFu);
    files.files["chr\\a.bmp"] = SolidBmp(300, 400, kGreen);
    // One pixel wider than a.bmp, so that halving an odd width is covered too: 301 / 2 gives 150.
    files.files["chr\\b.bmp"] = SolidBmp(301, 400, kBlue);
    // Left half dark, right half light: filters and copies show on it.
    files.files["chr\\half.bmp"] = MakeBmp(40, 20, 24, [](int x, int) { return x < 20 ? 0xFF202020u : 0xFFE0E0E0u; });
    GameServices services;
    services.files = &files;
    services.store = &store;
    game = std::make_unique<CGameSystem>(services);
    // Most cases expect effects to run, so the switch is on from the start; SetEffect(0) turns it
    // off for the branches that swap pictures at once.
    store.SetNumber("effect", 1);
  }

  // Executes the lines one after another through the engine; the result
  // code of the last.
  int Exec(const std::string& lines) {
    // Rewrites the input as a script file with CRLF line ends, loads it as the main script and
    // executes as many commands as there are lines. Empty lines are neither written nor counted,
    // so the count matches the commands. Loading again starts at the first line but leaves the
    // scene as it was.
    std::string text;
    int count = 0;
    size_t start = 0;
    // The comparison includes the end of the string: after the last line start is size + 1, which
    // ends the loop. An empty string goes round once, adds nothing and leaves the result at -1.
    while (start <= lines.size()) {
      size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      if (end > start) {
        text += lines.substr(start, end - start) + "\r\n";
        ++count;
      }
      start = end + 1;
    }
    files.files["t.scx"] = std::vector<uint8_t>(text.begin(), text.end());
    EXPECT_TRUE(game->script->LoadMainScript("t.scx"));
    int code = -1;
    // The result code of a command is kept but not acted on, so a command that asks to wait does
    // not hold up the next line. A test that needs the wait passes the code to ApplyResult itself.
    for (int i = 0; i < count; ++i) code = game->Execute();
    return code;
  }

  // The pointer is dereferenced unchecked, so n has to be an object number that exists; numbering
  // starts at 1.
  CSceneObject& Obj(int n) { return *game->ObjectAt(n); }
  CSurface& Layer(int n, int layer) { return Obj(n).Layer(layer); }
  void SetSkip(bool on) { store.SetSkipFlag(on); }
  void SetEffect(int v) { store.SetNumber("effect", v); }
  // Ticks until nothing runs any more (at most `limit`); the count.
  int TicksUntilIdle(int limit = 100) {
    // Tick returns true once nothing runs, and that tick is counted as well. A fade of eight steps
    // therefore gives 9. The result is -1 when the limit is reached first, so a scene that never
    // settles fails the expectation instead of hanging.
    for (int t = 1; t <= limit; ++t)
      if (game->Tick(40)) return t;
    return -1;
  }

  CMemoryFiles files;
  CSystemStore store;
  // Declared last and so destroyed first: the engine was given pointers to files and store, which
  // have to outlive it.
  std::unique_ptr<CGameSystem> game;
};

// Everything a command could change, as bytes.
std::string Snapshot(CGameSystem& game) {
  // The pieces are appended raw, without separators or sizes. The string is good only for
  // comparing two states of the same run, not for reading values back.
  std::string s;
  auto add = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    CSceneObject& o = *game.ObjectAt(n);
    const std::vector<uint8_t> record = o.SaveRecord();
    add(record.data(), record.size());
    for (int l = 0; l < CSceneObject::kLayerCount; ++l) {
      const CSurface& layer = o.Layer(l);
      // Four bytes a pixel. A layer that is not created adds nothing, so creating or releasing one
      // changes the length of the snapshot and is noticed too.
      if (layer.IsCreated()) add(layer.Pixels(), layer.PixelCount() * 4);
    }
  }
  for (auto& screen : game.savedScreens) add(screen.data(), screen.size());
  for (int i = 0; i < CFilterTable::kEntryCount; ++i) add(game.filters.EntryAt(i), sizeof(CFilterTable::Entry));
  const uint8_t extra[] = {game.buttonLow, game.buttonHigh, static_cast<uint8_t>(game.focusIndex),
                           static_cast<uint8_t>(game.maskTransition->IsActive())};
  add(extra, sizeof extra);
  // Of the script variables only ret is included, as that is where GETBAR leaves its answer. A
  // command that changed another variable would not show here.
  s += game.work.GetText(game.work.Lookup("ret"));
  return s;
}

// ---- the table ------------------------------------------------------------------------

TEST_F(SceneCommandsTest, EveryCommandOfTheFamilyHasAHandler) {
  const int32_t opcodes[] = {
      op::BIND,        op::CREATE,       op::SHADOW,       op::INIT,        op::INITALL,    op::CREATEBUTTON,
      op::BUTTONRANGE, op::CREATEBAR,    op::SETBAR,       op::GETBAR,      op::SETBUTTON,  op::CHANGEBUTTON,
      op::FOCUSBUTTON, op::DISPON,       op::DISPOFF,      op::ALPHA,       op::READ,       op::ZOOMREAD,
      op::INITFILTER,  op::FILTER,       op::ADDFILTER,    op::COPY,        op::COMBINE,    op::FILL,
      op::CLEAR,       op::BLACK,        op::WHITE,        op::BGLOCK,      op::SAVESCREEN, op::LOADSCREEN,
      op::FADEOUT,     op::FADEIN,       op::FADEWAIT,     op::ANIMATION,   op::ROLL,       op::SETPOS,
      op::MOVEPOS,     op::AUTOMOVE,     op::BLACKFADEIN,  op::BLACKFADEOUT, op::WHITEFADEIN, op::WHITEFADEOUT,
      op::SHAKE,       op::TATEYURE,     op::ALLFADEOUT,   op::EXFADEOUT,   op::EXFADE,     op::BLUR,
      op::STOP,        op::CHANGE,       op::DISOLVE,      op::CROSS,       op::CHRIN,      op::CHROUT,
      op::WINDOWS,     op::WINDOWL,      op::WINDOWSX,     op::WINDOWLX,    op::ALPHADISC};
  for (int32_t opcode : opcodes) EXPECT_NE(scene_commands::FindSceneCommand(opcode), nullptr) << opcode;
  // Together with the loop above this works in both directions: each opcode listed has a handler,
  // and a handler added to the table without an entry here makes the sizes differ.
  EXPECT_EQ(SceneCommands().size(), std::size(opcodes));
  // A command of another family has to come back as null, which is how a lookup that finds nothing
  // is told from a hit.
  EXPECT_EQ(scene_commands::FindSceneCommand(op::MES), nullptr);
}

// Commands that act on an object do nothing at all without one, whatever
// else they are given, and go on with the next command.
TEST_F(SceneCommandsTest, CommandsWithoutAnObjectDoNothing) {
  // The scene is filled first so that a stray command has something to damage: shown pictures, a
  // button, a bar, a stored filter and a saved screen. With slot 0 and 'neg' present, LOADSCREEN
  // and FILTER cannot pass merely because there was nothing to load or apply.
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n"
       "/CREATEBUTTON <BTN_1> {0,0,50,20} (10,10)\n/CREATEBAR <BTN_2> {0,0,20,200}\n"
       "/ADDFILTER 'neg' [3] {255,0,0,0}\n/SAVESCREEN <CHR_1> [0]");
  // If the setup had failed, an unchanged snapshot would prove nothing, so the test stops here.
  ASSERT_TRUE(Layer(2, 0).IsCreated());
  const char* lines[] = {
      "/INIT",
      "/CREATE {0,0,10,10}",
      "/CREATE [1] {0,0,10,10}",
      "/READ \"chr\\a.bmp\"",
      "/ZOOMREAD \"chr\\a.bmp\" [50]",
      "/SHADOW",
      "/SETPOS (CENTER)",
      "/SETPOS (5,5)",
      "/DISPON",
      "/DISPOFF",
      "/ALPHA [7]",
      "/COPY \"chr\\a.bmp\" (0,0)",
      "/COPY (0,0) [1]",
      "/COMBINE",
      "/CLEAR",
      "/SAVESCREEN [1]",
      "/LOADSCREEN [0]",
      "/BIND \"scx\\menu.scx\"",
      "/FILTER [3] {255,0,0,0}",
      "/FILTER 'neg'",
      "/MOVEPOS (100,100) [4]",
      "/AUTOMOVE (1,1)",
      "/ROLL (0,0) {1,2,3,4} [2]",
      "/ANIMATION",
      "/STOP",
      "/SHAKE [4]",
      "/EXFADE [0]",
      "/EXFADE <CHR_1> [0]",
      "/BLUR [8]",
      "/CHANGE \"chr\\b.bmp\"",
      "/DISOLVE \"chr\\b.bmp\"",
      "/CROSS \"chr\\b.bmp\" (CENTER)",
      "/CHRIN \"chr\\b.bmp\"",
      "/CHROUT",
      "/CREATEBUTTON \"chr\\a.bmp\" (1,1)",
      "/CREATEBUTTON {0,0,50,20} (1,1) text",
      "/SETBUTTON \"chr\\a.bmp\" [1]",
      "/CHANGEBUTTON",
      "/CHANGEBUTTON [0]",
      "/FOCUSBUTTON",
      "/CREATEBAR {0,0,20,100}",
      "/SETBAR [50]",
      "/GETBAR [10]",
      "/WINDOWS [0] {0,0,10,10}",
      "/WINDOWL [0] {0,0,10,10}",
      "/WINDOWSX [0] {0,0,10,10}",
      "/WINDOWLX [0] {0,0,10,10}",
  };
  // A value no bar position gives, as readings run from 0 to 100. Should GETBAR write its result
  // without an object, the snapshot changes.
  game->work.SetNumber("ret", 77);
  // Taken once and compared after each line, so damage done by one line also fails the lines after
  // it; the first failure reported is the one to look at.
  const std::string before = Snapshot(*game);
  for (const char* line : lines) {
    EXPECT_EQ(Exec(line), kResultNext) << line;
    EXPECT_TRUE(Snapshot(*game) == before) << line;
  }
  // A second target alone (no parse gives it, a handler may still see it)
  // reaches no object either.
  ScriptArgs args;
  // The handler is called directly, past the parser. The context carries null as its object and
  // object 5 as its second one, and INIT must not fall back on the second.
  args.opcode = op::INIT;
  args.target2 = 5;
  CommandContext ctx{*game, args, nullptr, game->ObjectAt(5)};
  EXPECT_EQ(scene_commands::FindSceneCommand(op::INIT)(ctx), kResultNext);
  EXPECT_TRUE(Snapshot(*game) == before);
}

// ---- objects and images -------------------------------------------------------------

TEST_F(SceneCommandsTest, InitResetsOneObjectOrARangeInsideTheScene) {
  // CHR_1 is object 2, SEL_1 is 5 and SEL_2 is 6. A range includes both ends, so CHR_1 to SEL_1
  // resets 2, 3, 4 and 5. An end beyond the last object, such as 99, is no error: the objects from
  // 6 upwards are still reset.
  struct Case {
    const char* line;
    std::vector<int> reset;
  } cases[] = {
      {"/INIT <CHR_1>", {2}},
      {"/INIT <CHR_1> <SEL_1>", {2, 3, 4, 5}},
      {"/INIT <SEL_1> <CHR_1>", {}},  // a range that runs backwards
      {"/INIT <SEL_2> <99>", {6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    Exec("/INITALL");
    for (int n = 1; n <= 10; ++n) {
      // A small created layer serves as the mark: a reset releases it, so a missing layer 0
      // afterwards means the object was reset.
      ASSERT_TRUE(Obj(n).Layer(0).Create(4, 4));
      Obj(n).Layer(0).SetVisible(true);
    }
    Exec(c.line);
    for (int n = 1; n <= 10; ++n) {
      const bool expectReset = std::find(c.reset.begin(), c.reset.end(), n) != c.reset.end();
      EXPECT_EQ(!Layer(n, 0).IsCreated(), expectReset) << c.line << " object " << n;
    }
  }
}

TEST_F(SceneCommandsTest, InitAllKeepsTheTargetsGiven) {
  // MESWIN and NAMEWIN are objects 9 and 10. Here the targets name what survives, the opposite of
  // INIT, and with no targets nothing is spared.
  for (int n = 1; n <= 50; ++n) ASSERT_TRUE(Obj(n).Layer(0).Create(2, 2));
  Exec("/INITALL <MESWIN> <NAMEWIN>");
  for (int n = 1; n <= 50; ++n) EXPECT_EQ(Layer(n, 0).IsCreated(), n == 9 || n == 10) << n;
  Exec("/INITALL");
  EXPECT_FALSE(Layer(9, 0).IsCreated());
}

TEST_F(SceneCommandsTest, CreateMakesAVisibleLayerOfTheBoxSize) {
  // A box is left, top, right, bottom, so {10,20,110,70} gives 110 - 10 = 100 by 70 - 20 = 50.
  // With a layer number the rest of the object is left alone.
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/CREATE <CHR_1> [2] {10,20,110,70}");
  EXPECT_EQ(Layer(2, 0).Width(), 300) << "layer 0 stays";
  EXPECT_EQ(Layer(2, 2).Width(), 100);
  EXPECT_EQ(Layer(2, 2).Height(), 50);
  EXPECT_TRUE(Layer(2, 2).Visible());

  Exec("/CREATE <CHR_1> {0,0,64,32}");
  EXPECT_EQ(Layer(2, 0).Width(), 64);
  EXPECT_EQ(Layer(2, 0).Height(), 32);
  EXPECT_TRUE(Layer(2, 0).Visible());
  EXPECT_FALSE(Layer(2, 2).IsCreated()) << "without a layer the object starts anew";

  Exec("/CREATE <CHR_1> [4] {0,0,8,8}");  // no such layer
  // The width still is the 64 of the command before, so a bad layer number neither resets the
  // object nor falls back to layer 0.
  EXPECT_EQ(Layer(2, 0).Width(), 64);
}

TEST_F(SceneCommandsTest, ReadIntoALayerKeepsTheOthers) {
  // The order matters: READ without a layer starts the object anew, so the base picture has to be
  // read before further layers are added. The second Exec shows this, as layer 1 is gone
  // afterwards.
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/READ <CHR_1> \"chr\\half.bmp\" [1]");
  EXPECT_EQ(Layer(2, 0).Width(), 300);
  EXPECT_EQ(Layer(2, 1).Width(), 40);
  EXPECT_TRUE(Layer(2, 1).Visible());
  EXPECT_STREQ(Layer(2, 1).Name(), "chr\\half.bmp");
  Exec("/READ <CHR_1> \"chr\\half.bmp\"");
  EXPECT_EQ(Layer(2, 0).Width(), 40);
  EXPECT_FALSE(Layer(2, 1).IsCreated());

  Exec("/ZOOMREAD <CHR_2> \"chr\\half.bmp\" [50]");
  // The central half enlarged: the dark left half starts at x = 10.
  EXPECT_EQ(Layer(3, 0).GetPixel(0, 0), 0xFF202020u);
  // Column 39 comes from source column 10 + 39 / 2 = 29, in the light half. The edge at source
  // column 20 lands at (20 - 10) * 2 = 20, and the exact greys at 19 and 20 show that pixels are
  // repeated and not blended.
  EXPECT_EQ(Layer(3, 0).GetPixel(39, 0), 0xFFE0E0E0u);
  EXPECT_EQ(Layer(3, 0).GetPixel(19, 0), 0xFF202020u);
  EXPECT_EQ(Layer(3, 0).GetPixel(20, 0), 0xFFE0E0E0u);
}

// The alignments put the object at a quarter, half or three quarters of the 800 wide screen: 200,
// 400 and 600. Layer 0 is then shifted left by half its width, 300 / 2 = 150, so the middle of the
// picture lies on that point. CHRIN uses 400 for one picture and 200 and 600 for a pair, while
// CHANGE keeps the object's x and only centres the layer.
TEST_F(SceneCommandsTest, QuarterPositionsCentreLayerZero) {
  struct Case {
    const char* line;
    int object;
    int32_t x;
    int32_t layerX;
  } cases[] = {
      {"/READ <CHR_1> \"chr\\a.bmp\"\n/SETPOS <CHR_1> (LEFT)", 2, 200, -150},
      {"/READ <CHR_1> \"chr\\a.bmp\"\n/SETPOS <CHR_1> (CENTER)", 2, 400, -150},
      {"/READ <CHR_1> \"chr\\a.bmp\"\n/SETPOS <CHR_1> (RIGHT)", 2, 600, -150},
      {"/READ <CHR_2> \"chr\\b.bmp\"\n/SETPOS <CHR_2> (CENTER)", 3, 400, -150},  // 301 / 2 truncates
      {"/CHRIN <CHR_1> \"chr\\a.bmp\" (RIGHT)", 2, 600, -150},
      {"/CHRIN <CHR_1> \"chr\\a.bmp\"", 2, 400, -150},
      {"/CHRIN <CHR_1> <CHR_2> \"chr\\a.bmp\" 'chr\\b.bmp'", 2, 200, -150},
      {"/CHRIN <CHR_1> <CHR_2> \"chr\\a.bmp\" 'chr\\b.bmp'", 3, 600, -150},
      {"/SETPOS <CHR_1> (20,0)\n/CHANGE <CHR_1> \"chr\\b.bmp\"", 2, 20, -150},
  };
  for (const Case& c : cases) {
    // Positions survive from one Exec to the next, so without this reset a case could pass on what
    // the one before left behind.
    Exec("/INITALL");
    Exec(c.line);
    EXPECT_EQ(Obj(c.object).x, c.x) << c.line;
    EXPECT_EQ(Obj(c.object).y, 0) << c.line;
    EXPECT_EQ(Layer(c.object, 0).x, c.layerX) << c.line;
    EXPECT_EQ(Layer(c.object, 0).y, 0) << c.line;
  }
}

TEST_F(SceneCommandsTest, SetPosMovesTheObjectOrALayer) {
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/READ <CHR_1> \"chr\\half.bmp\" [1]\n/SETPOS <CHR_1> (120,-30)");
  EXPECT_EQ(Obj(2).x, 120);
  EXPECT_EQ(Obj(2).y, -30);
  // With a layer number the pair is the layer's offset within the object; the object's own
  // position and the other layers keep theirs.
  Exec("/SETPOS <CHR_1> (5,6) [1]");
  EXPECT_EQ(Obj(2).x, 120);
  EXPECT_EQ(Layer(2, 1).x, 5);
  EXPECT_EQ(Layer(2, 1).y, 6);
  EXPECT_EQ(Layer(2, 0).x, 0);
}

// The value is stored as a byte: 300 - 256 = 44. A missing value counts as -1, which as a byte is
// 255, so ALPHA alone makes the object fully opaque.
TEST_F(SceneCommandsTest, OpacityCommands) {
  struct Case {
    const char* line;
    uint8_t opacity;
  } cases[] = {
      {"/DISPON <CHR_1>", 255}, {"/DISPOFF <CHR_1>", 0},   {"/ALPHA <CHR_1> [100]", 100},
      {"/ALPHA <CHR_1>", 255},  {"/ALPHA <CHR_1> [300]", 44},  // a byte
  };
  for (const Case& c : cases) {
    // Starting from 9, which no case expects, each result has to come from the command under test.
    Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/ALPHA <CHR_1> [9]");
    Exec(c.line);
    EXPECT_EQ(Obj(2).GetOpacity(), c.opacity) << c.line;
  }
}

TEST_F(SceneCommandsTest, ShadowSetsTheFlagOfTheLayer) {
  // Without a number SHADOW means layer 0. The 7 names no layer and is ignored, so layer 1 must
  // still be without the flag before it is set by number.
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/READ <CHR_1> \"chr\\half.bmp\" [1]\n/SHADOW <CHR_1>\n/SHADOW <CHR_1> [7]");
  EXPECT_TRUE(Layer(2, 0).Shadow());
  EXPECT_FALSE(Layer(2, 1).Shadow());
  Exec("/SHADOW <CHR_1> [1]");
  EXPECT_TRUE(Layer(2, 1).Shadow());
}

TEST_F(SceneCommandsTest, CopyDrawsAFileOrAnotherObjectIntoALayer) {
  // CREATE without a layer starts the object anew and so has to come before CREATE [1]. The 40 by
  // 20 picture at (10,5) covers x 10 to 49 and y 5 to 24, so the pixels checked are its first and
  // last corners and the columns just outside, 9 and 50.
  Exec("/CREATE <TMP> {0,0,100,100}\n/CREATE <TMP> [1] {0,0,100,100}\n/COPY <TMP> \"chr\\half.bmp\" (10,5) [1]");
  CSurface& into = Layer(4, 1);
  EXPECT_EQ(into.GetPixel(10, 5), 0xFF202020u);
  EXPECT_EQ(into.GetPixel(49, 24), 0xFFE0E0E0u);
  EXPECT_EQ(into.GetPixel(9, 5), 0u);
  EXPECT_EQ(into.GetPixel(50, 5), 0u);
  EXPECT_EQ(Layer(4, 0).GetPixel(10, 5), 0u) << "only the layer named";

  // With a filter name the file is filtered before it is drawn.
  Exec("/ADDFILTER 'neg' [3] {255,0,0,0}\n/COPY <TMP> \"chr\\half.bmp\" 'neg' (0,50)");
  // Inverting the dark half gives 0xFF - 0x20 = 0xDF in each channel. Only the colour is compared,
  // not the alpha byte.
  EXPECT_EQ(Layer(4, 0).GetPixel(0, 50) & 0xFFFFFF, 0xDFDFDFu);

  // With two targets the first is the source and the second the destination. Drawn at (60,60), the
  // picture ends at x = 99 and y = 79, just inside the 100 wide layer.
  Exec("/READ <CHR_1> \"chr\\half.bmp\"\n/ALPHA <CHR_1> [255]\n/COPY <CHR_1> <TMP> (60,60) [1]");
  EXPECT_EQ(into.GetPixel(60, 60), 0xFF202020u);
  EXPECT_EQ(into.GetPixel(99, 79), 0xFFE0E0E0u);
}

TEST_F(SceneCommandsTest, CombineClearAndBind) {
  // Layer 0 starts 40 wide and layer 2 is 300 wide. After COMBINE layer 0 has the larger width and
  // the layer merged into it is released.
  Exec("/READ <CHR_1> \"chr\\half.bmp\"\n/READ <CHR_1> \"chr\\a.bmp\" [2]\n/COMBINE <CHR_1>");
  EXPECT_EQ(Layer(2, 0).Width(), 300);
  EXPECT_FALSE(Layer(2, 2).IsCreated());

  Exec("/READ <CHR_1> \"chr\\half.bmp\"\n/CREATE <CHR_1> [3] {0,0,4,4}\n/FILL <CHR_1> [-1] {0,0,4,4}\n/CLEAR <CHR_1>");
  // The point (30, 3) lies outside the 4 by 4 box filled before, so it held the picture's light
  // grey. Reading 0 there shows that CLEAR wiped the picture and not just the filled box.
  EXPECT_EQ(Layer(2, 0).GetPixel(30, 3), 0u);
  EXPECT_EQ(Layer(2, 0).Width(), 40) << "the layers keep their size";

  Exec("/BIND <SAVE> \"scx\\S_SAVE_MENU_AND_MORE_THAN_31_BYTES.scx\"");
  // The label keeps the first 31 characters and drops the rest without an error, so two long
  // script names that agree that far would become equal.
  EXPECT_STREQ(Obj(14).label, "scx\\S_SAVE_MENU_AND_MORE_THAN_3");
  Exec("/INIT <SAVE>");
  EXPECT_STREQ(Obj(14).label, "");
}

TEST_F(SceneCommandsTest, BgLockFreezesTheScreenIntoAnObject) {
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n/READ <CHR_1> \"chr\\a.bmp\"\n/SETPOS <CHR_1> (100,50)\n"
       "/DISPON <CHR_1>\n/BGLOCK <CHR_2>");
  CSurface& frozen = Layer(3, 0);
  // A picture 300 by 400 at (100,50) covers x 100 to 399 and y 50 to 449. The pairs of points
  // below are the last pixel inside it and the first one outside, which catches a shift by one.
  ASSERT_EQ(frozen.Width(), 800);
  ASSERT_EQ(frozen.Height(), 600);
  EXPECT_EQ(frozen.GetPixel(0, 0), kRed);
  EXPECT_EQ(frozen.GetPixel(100, 50), kGreen);
  EXPECT_EQ(frozen.GetPixel(399, 449), kGreen);
  EXPECT_EQ(frozen.GetPixel(400, 450), kRed);
  EXPECT_EQ(frozen.opacity, 255);
  EXPECT_TRUE(frozen.Visible());
  EXPECT_EQ(Obj(3).x, 0);

  // Reduced: a thumbnail of the screen, left at opacity 0 as it loads.
  Exec("/BGLOCK <CHR_2> [4]");
  // The value divides the screen: 800 / 4 = 200. The height is pinned at 148 and not at the 150 of
  // a plain division, so both sizes are checked.
  EXPECT_EQ(Layer(3, 0).Width(), 200);
  EXPECT_EQ(Layer(3, 0).Height(), 148);
  EXPECT_EQ(Layer(3, 0).opacity, 0);

  // No target, or BASE, freezes into the background.
  for (const char* line : {"/BGLOCK", "/BGLOCK <BASE>"}) {
    // The background first gets a picture only 40 wide, so a width of 800 afterwards can only come
    // from the command that follows.
    Exec("/READ <BG> \"chr\\half.bmp\"");
    Exec(line);
    EXPECT_EQ(Layer(1, 0).Width(), 800) << line;
  }
}

TEST_F(SceneCommandsTest, SavedScreensKeepAFullSizeCopy) {
  // The source object is reset between saving and loading, so what comes back has to be a copy
  // held by the slot.
  Exec("/READ <CHR_1> \"chr\\half.bmp\"\n/SAVESCREEN <CHR_1> [2]\n/INIT <CHR_1>\n/LOADSCREEN <CHR_2> [2]");
  ASSERT_FALSE(game->savedScreens[2].empty());
  EXPECT_EQ(Layer(3, 0).Width(), 40);
  EXPECT_EQ(Layer(3, 0).GetPixel(0, 0), 0xFF202020u);
  EXPECT_EQ(Layer(3, 0).GetPixel(39, 19), 0xFFE0E0E0u);

  // A new save replaces the old one; a free slot loads nothing.
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/SAVESCREEN <CHR_1> [2]\n/LOADSCREEN <CHR_2> [2]");
  EXPECT_EQ(Layer(3, 0).Width(), 300);
  Exec("/LOADSCREEN <CHR_2> [0]");
  // Loading from a free slot still resets the target: the 300 wide picture it had is gone. That
  // differs from a slot number out of range, which leaves the object untouched.
  EXPECT_FALSE(Layer(3, 0).IsCreated());

  // Slots outside 0..2 are not there.
  const std::string before = Snapshot(*game);
  // SAVESCREEN without a value belongs here too, since a missing value is -1 and there is no slot
  // -1.
  for (const char* line : {"/SAVESCREEN <CHR_1> [3]", "/SAVESCREEN <CHR_1>", "/LOADSCREEN <CHR_1> [-5]"}) {
    Exec(line);
    EXPECT_TRUE(Snapshot(*game) == before) << line;
  }
}

// ---- filters ---------------------------------------------------------------------------

TEST(FilterTableTest, AddFillsTheFirstFreeEntryAndRefusesWhatItCannotKeep) {
  CFilterTable table;
  const int32_t p[4] = {1, 2, 3, 300};
  EXPECT_TRUE(table.Add("sepia", 1, p));
  EXPECT_EQ(table.EntryAt(0)->params[3], 44) << "parameters are bytes";
  EXPECT_FALSE(table.Add("", 1, p));
  // A name holds at most seven characters: toolongx has eight and is refused outright instead of
  // being cut, while seven_7 just fits.
  EXPECT_FALSE(table.Add("toolongx", 1, p));
  EXPECT_TRUE(table.Add("seven_7", 1, p));
  EXPECT_FALSE(table.Add("free", 0, p)) << "type 0 marks a free entry";
  // Starts at 2 because only sepia and seven_7 took a place; refused calls use up no entry. If one
  // did, the last Add of this loop would fail.
  for (int i = 2; i < CFilterTable::kEntryCount; ++i) EXPECT_TRUE(table.Add("f", 5, p));
  EXPECT_FALSE(table.Add("late", 5, p)) << "the table is full";
  table.Clear();
  EXPECT_TRUE(table.Add("late", 5, p));
  EXPECT_STREQ(table.EntryAt(0)->name, "late");
  // The table has sixteen entries, 0 to 15. An index outside gives null, so callers can test the
  // result instead of the index.
  EXPECT_EQ(table.EntryAt(16), nullptr);
  EXPECT_EQ(table.EntryAt(-1), nullptr);
}

TEST(FilterTableTest, ApplyRunsEveryEntryOfTheNameIgnoringCase) {
  CFilterTable table;
  ASSERT_TRUE(table.Add("Dark", 5, {64, 0, 0, 0}));
  ASSERT_TRUE(table.Add("other", 3, {255, 0, 0, 0}));
  ASSERT_TRUE(table.Add("DARK", 5, {64, 0, 0, 0}));
  CSurface s;
  ASSERT_TRUE(s.Create(1, 1));
  s.Fill(0xFFC8C8C8u);
  // The result is the number of entries run. Both spellings of dark match and run in table order,
  // and the entry between them is passed over because its name differs.
  EXPECT_EQ(table.Apply("dark", s), 2);
  // 200 -> 100 -> 50 by two brightness passes.
  EXPECT_EQ(s.GetPixel(0, 0), 0xFF323232u);
  // The whole name has to match; a prefix finds nothing, and neither does an empty name.
  EXPECT_EQ(table.Apply("dar", s), 0);
  EXPECT_EQ(table.Apply("", s), 0);
  const uint8_t given[4] = {255, 0, 0, 0};
  EXPECT_EQ(table.Apply("OTHER", s, given), 1);
  // The surface was left at 50 by the passes above, and inverting gives 255 - 50 = 205, which is
  // 0xCD. Pixels are changed in place, so filters build on one another.
  EXPECT_EQ(s.GetPixel(0, 0), 0xFFCDCDCDu);
}

TEST_F(SceneCommandsTest, FilterCommandUsesTheTableOrItsOwnParameters) {
  // A name picks the stored type and parameters. The command's own parameters replace them only if
  // its first two are not both 0, which is why {0,0,9,9} still uses the stored 255. With 128 the
  // inversion goes half way: between 0x20 = 32 and 0xDF = 223 lies 127, or 0x7F. An unknown name
  // changes nothing.
  struct Case {
    const char* line;
    uint8_t type;
    uint8_t p1;
    uint32_t darkPixel;  // the picture's 0x20 grey after the filter
  } cases[] = {
      {"/FILTER <CHR_1> [3] {255,0,0,0}", 3, 255, 0xFFDFDFDFu},  // no name: the command's own
      {"/FILTER <CHR_1> 'NEG'", 3, 255, 0xFFDFDFDFu},            // stored parameters
      {"/FILTER <CHR_1> 'neg' {0,0,9,9}", 3, 255, 0xFFDFDFDFu},  // p1 = p2 = 0: still stored
      {"/FILTER <CHR_1> 'neg' {128,1,0,0}", 3, 128, 0xFF7F7F7Fu},
      {"/FILTER <CHR_1> 'none'", 0, 0, 0xFF202020u},
  };
  for (const Case& c : cases) {
    // The picture is read again for each case, because a second inversion would undo the first and
    // hide an error.
    Exec("/INITFILTER\n/ADDFILTER 'neg' [3] {255,0,0,0}\n/READ <CHR_1> \"chr\\half.bmp\"");
    Exec(c.line);
    EXPECT_EQ(Layer(2, 0).filterType, c.type) << c.line;
    if (c.type != 0) {
      EXPECT_EQ(Layer(2, 0).filterParams[0], c.p1) << c.line;
    }
    EXPECT_EQ(Layer(2, 0).GetPixel(0, 0), c.darkPixel) << c.line;
  }
  // INITFILTER empties the table.
  Exec("/INITFILTER\n/READ <CHR_1> \"chr\\half.bmp\"\n/FILTER <CHR_1> 'neg'");
  EXPECT_EQ(Layer(2, 0).filterType, 0);
}

TEST_F(SceneCommandsTest, PictureCommandsApplyNamedFilters) {
  const char* lines[] = {
      "/FADEIN <CHR_1> \"chr\\half.bmp\" 'neg'",
      "/CHANGE <CHR_1> \"chr\\half.bmp\" 'neg'",
      "/CHRIN <CHR_1> \"chr\\half.bmp\" 'neg'",
  };
  // With effects off the commands can take another path to load the picture, so the filter is
  // checked on both.
  for (int effect : {1, 0}) {
    SetEffect(effect);
    for (const char* line : lines) {
      // Resetting the object drops the filter type set by the line before, which would otherwise
      // satisfy the check.
      Exec("/INITFILTER\n/ADDFILTER 'neg' [3] {255,0,0,0}\n/INIT <CHR_1>");
      Exec(line);
      EXPECT_EQ(Layer(2, 0).filterType, 3) << line << " effect " << effect;
      EXPECT_EQ(Layer(2, 0).GetPixel(0, 0), 0xFFDFDFDFu) << line << " effect " << effect;
    }
  }
}

// ---- fades -----------------------------------------------------------------------------

// The step each fade runs by, under the effect switch and skip mode.
TEST_F(SceneCommandsTest, FadeStepsFollowTheEffectSwitchAndSkipMode) {
  // Steps are opacity per tick, negative when fading out. Skipping doubles a plain fade's step, 10
  // to 20, while CHANGE, DISOLVE and CROSS go to 83 whatever value is given. At 83 a full fade
  // takes 4 ticks, as 3 * 83 = 249 falls short of 255; at 32 it takes 8. A 0 marks commands that
  // run no fade with effects off, and the two full screen fades ignore skipping.
  struct Case {
    const char* line;
    int object;
    int16_t plain;    // effect on, no skip
    int16_t skip;     // effect on, skipping
    int16_t noEffect; // effect off
  } cases[] = {
      {"/FADEIN <CHR_1>", 2, 32, 64, 83},
      {"/FADEIN <CHR_1> [10]", 2, 10, 20, 83},
      {"/FADEOUT <CHR_1>", 2, -32, -64, -83},
      {"/FADEOUT <CHR_1> [8]", 2, -8, -16, -83},
      {"/BLACKFADEIN <CHR_1>", 2, 32, 64, 83},
      {"/BLACKFADEOUT <CHR_1>", 2, -32, -64, -83},
      {"/WHITEFADEIN <CHR_1>", 2, 32, 64, 83},
      {"/WHITEFADEOUT <CHR_1>", 2, -32, -64, -83},
      {"/FADEIN", 1, 32, 64, 83},  // no target: the background
      {"/CHRIN <CHR_1> \"chr\\a.bmp\"", 2, 32, 64, 0},
      {"/CHRIN <CHR_1> <CHR_2> \"chr\\a.bmp\" 'chr\\b.bmp'", 3, 32, 64, 0},
      {"/CHROUT <CHR_1>", 2, -32, -64, 0},
      {"/ALLFADEOUT", 1, -32, -32, -83},
      {"/EXFADEOUT", 1, -32, -32, -83},
      {"/CHANGE <CHR_1> \"chr\\b.bmp\"", 2, 64, 83, 0},
      {"/CHANGE <CHR_1> \"chr\\b.bmp\" [16]", 2, 16, 83, 0},
      {"/DISOLVE <CHR_1> \"chr\\b.bmp\" [16]", 2, 16, 83, 83},
      {"/CROSS <CHR_1> \"chr\\b.bmp\"", 2, 64, 83, 83},
  };
  for (const Case& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      SetEffect(mode == 2 ? 0 : 1);
      SetSkip(mode == 1);
      // INITALL clears the step of the case before. Without it an expected 0 would fail on an old
      // value, and a command that sets nothing could pass on one.
      Exec("/INITALL\n/READ <BG> \"bg\\room.bmp\"\n/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>");
      Exec(c.line);
      const int16_t expected = mode == 0 ? c.plain : mode == 1 ? c.skip : c.noEffect;
      // No tick has run since the command, so this is the step as it was set, before any fade
      // could finish.
      EXPECT_EQ(Obj(c.object).fadeStep, expected) << c.line << " mode " << mode;
    }
  }
}

TEST_F(SceneCommandsTest, FadeResultsAndWindows) {
  // kResultAnimation makes the script wait, kResultNext lets it go on. A plain FADEIN runs
  // alongside the script, the same command with a file waits. The last column tells whether the
  // message window, object 9, is hidden, which happens only while the variable mode is 0. TATEYURE
  // hides it only when called without its pair.
  struct Case {
    const char* line;
    int result;
    bool hides;
  } cases[] = {
      {"/FADEIN <CHR_1>", kResultNext, true},
      {"/FADEIN <CHR_1> \"chr\\a.bmp\"", kResultAnimation, true},
      {"/FADEOUT <CHR_1>", kResultNext, true},
      {"/FADEWAIT", kResultAnimation, true},
      {"/BLACKFADEIN <CHR_1>", kResultAnimation, true},
      {"/WHITEFADEOUT <CHR_1>", kResultAnimation, true},
      {"/FILL <CHR_1> [-16777216] {0,0,10,10}", kResultNext, false},
      {"/BLACK <CHR_1>", kResultNext, false},
      {"/WHITE <CHR_1> \"chr\\a.bmp\"", kResultNext, false},  // a file but no fade
      {"/ALLFADEOUT", kResultAnimation, true},
      {"/CHANGE <CHR_1> \"chr\\b.bmp\"", kResultAnimation, true},
      {"/DISOLVE <CHR_1> \"chr\\b.bmp\"", kResultAnimation, true},
      {"/CROSS <CHR_1> \"chr\\b.bmp\"", kResultNext, false},
      {"/CHRIN <CHR_1> \"chr\\b.bmp\"", kResultAnimation, true},
      {"/CHROUT <CHR_1>", kResultAnimation, true},
      {"/SHAKE <CHR_1> [4]", kResultAnimation, false},
      {"/TATEYURE (4,8)", kResultAnimation, false},
      {"/TATEYURE", kResultAnimation, true},
  };
  for (int32_t mode : {0, 1}) {
    for (const Case& c : cases) {
      // The setup runs with mode at 0 in both rounds, and the value under test is set just before
      // the command, so the two rounds start from the same scene.
      game->work.SetNumber("mode", 0);
      Exec("/INITALL\n/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n/CREATE <MESWIN> {0,0,800,100}\n/DISPON <MESWIN>");
      game->work.SetNumber("mode", mode);
      EXPECT_EQ(Exec(c.line), c.result) << c.line;
      // Hiding the windows is for normal play only.
      const bool hidden = Obj(9).GetOpacity() == 0;
      EXPECT_EQ(hidden, c.hides && mode == 0) << c.line << " mode " << mode;
    }
  }
}

TEST_F(SceneCommandsTest, FadeInGoesOnFromTheCurrentOpacity) {
  // A starting opacity of 100 tells a fade that goes on from one that restarts: one tick of 32
  // gives 132 and not 32.
  Exec("/READ <BG> \"bg\\room.bmp\"\n/ALPHA <BG> [100]");
  EXPECT_EQ(Exec("/FADEIN"), kResultNext);
  EXPECT_EQ(Obj(1).GetOpacity(), 100);
  game->Tick(40);
  EXPECT_EQ(Obj(1).GetOpacity(), 132);

  // With a file the object starts afresh at 0 and the command waits.
  EXPECT_EQ(Exec("/FADEIN <BG> \"bg\\room.bmp\""), kResultAnimation);
  EXPECT_EQ(Obj(1).GetOpacity(), 0);
  // Hands over the code that Execute returned, so that the engine really waits for the fade. Seven
  // ticks of 32 reach 224, the eighth would pass 255 and is cut to it, and the ninth finds nothing
  // left to do.
  game->ApplyResult(kResultAnimation);
  EXPECT_EQ(TicksUntilIdle(), 9) << "255 on the 8th tick, idle on the 9th";
  EXPECT_EQ(Obj(1).GetOpacity(), 255);

  // A pair gives the limits.
  Exec("/FADEOUT <BG> [50] (200,60)");
  // The first number of the pair is where the fade starts, set at once although the object stood
  // at 255. The three ticks give 150, 100 and then 60, since a full step to 50 would pass the
  // lower limit.
  EXPECT_EQ(Obj(1).GetOpacity(), 200);
  game->Tick(40);
  game->Tick(40);
  game->Tick(40);
  EXPECT_EQ(Obj(1).GetOpacity(), 60);
}

TEST_F(SceneCommandsTest, FillBlackAndWhitePaintOrLoadPictures) {
  // The value is a colour written as a signed number: -65536 is 0xFFFF0000, opaque red. White
  // without a box loads white.bmp, and BLACK without one loads black.bmp; otherwise the pixels are
  // painted and the layer loses its picture name. The value 0 does nothing, so the old picture and
  // name stay.
  struct Case {
    const char* line;
    const char* name;     // the layer's picture afterwards
    uint32_t pixel;       // at (2, 2)
  } cases[] = {
      {"/BLACK <CHR_1>", "bg\\black.bmp", 0xFF000000u},
      {"/WHITE <CHR_1>", "bg\\white.bmp", 0xFFFFFFFFu},
      {"/FILL <CHR_1>", "bg\\white.bmp", 0xFFFFFFFFu},  // no value is -1: white
      {"/FILL <CHR_1> [0]", "chr\\half.bmp", 0xFF202020u},
      {"/FILL <CHR_1> [-65536]", "", 0xFFFF0000u},
      {"/FILL <CHR_1> [-65536] {1,1,3,3}", "", 0xFFFF0000u},
      {"/BLACK <CHR_1> {0,0,3,3}", "", 0xFF000000u},
  };
  for (const Case& c : cases) {
    Exec("/READ <CHR_1> \"chr\\half.bmp\"");
    Exec(c.line);
    EXPECT_STREQ(Layer(2, 0).Name(), c.name) << c.line;
    EXPECT_EQ(Layer(2, 0).GetPixel(2, 2), c.pixel) << c.line;
  }
  // A box paints only inside it.
  Exec("/READ <CHR_1> \"chr\\half.bmp\"\n/FILL <CHR_1> [-65536] {1,1,3,3}");
  // Right and bottom lie outside the box: {1,1,3,3} paints 1 and 2 in each direction. That is why
  // (2, 2) is red in the table above and (3, 3) still shows the picture.
  EXPECT_EQ(Layer(2, 0).GetPixel(3, 3), 0xFF202020u);

  // BASE sets only the colour the background fades to.
  Exec("/READ <BG> \"chr\\half.bmp\"\n/WHITE <BASE>");
  EXPECT_EQ(Layer(1, 0).colour, 0xFFFFFFFFu);
  EXPECT_STREQ(Layer(1, 0).Name(), "chr\\half.bmp");
  EXPECT_EQ(Layer(1, 0).GetPixel(0, 0), 0xFF202020u);

  // The two fade commands also set the colour the layer fades against, black here and white below,
  // and overwrite what was set before.
  Exec("/BLACKFADEOUT <CHR_1>");
  EXPECT_EQ(Layer(2, 0).colour, 0xFF000000u);
  Exec("/WHITEFADEIN <CHR_1>");
  EXPECT_EQ(Layer(2, 0).colour, 0xFFFFFFFFu);
}

TEST_F(SceneCommandsTest, FadeWaitHoldsTheScriptUntilTheFadeEnds) {
  Exec("/READ <BG> \"bg\\room.bmp\"");
  files.files["t.scx"].clear();
  const std::string script = "/FADEIN <BG>\r\n/FADEWAIT\r\n/DISPOFF <CHR_1>\r\n/FADEWAIT\r\n";
  files.files["w.scx"] = std::vector<uint8_t>(script.begin(), script.end());
  ASSERT_TRUE(game->script->LoadMainScript("w.scx"));
  // Run goes on past FADEIN, which does not wait, and stops at the first FADEWAIT, so the rest of
  // the script is held back.
  EXPECT_EQ(game->Run(), kResultAnimation);
  int ticks = 0;
  while (!game->Tick(40)) ++ticks;
  // Only ticks that returned false are counted, so this is 8 where TicksUntilIdle gives 9 for the
  // same fade from 0 to 255.
  EXPECT_EQ(ticks, 8);
  EXPECT_EQ(Obj(1).GetOpacity(), 255);
}

TEST_F(SceneCommandsTest, AllFadeOutFreezesTheScreenIntoTheBackground) {
  // The pictures are placed so that each shows at a point of its own: a.bmp covers x 400 to 699
  // from the top, b.bmp starts at y = 500. The background is moved to (10,10) on purpose, to show
  // that the frozen screen ignores that offset.
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n"
       "/SETPOS <CHR_1> (400,0)\n/READ <CHR_2> \"chr\\b.bmp\"\n/DISPON <CHR_2>\n/SETPOS <CHR_2> (0,500)\n"
       "/SETPOS <BG> (10,10)");
  EXPECT_EQ(Exec("/ALLFADEOUT [1]"), kResultAnimation);
  CSurface& bg = Layer(1, 0);
  EXPECT_EQ(bg.Width(), 800);
  EXPECT_EQ(bg.colour, 0xFFFFFFFFu) << "any value fades to white";
  EXPECT_EQ(bg.GetPixel(0, 0), kRed) << "the background drawn at (0, 0)";
  EXPECT_EQ(bg.GetPixel(450, 10), kGreen);
  EXPECT_EQ(bg.GetPixel(10, 550), kBlue);
  EXPECT_STREQ(bg.Name(), "");
  // The characters are now part of the background picture. Left in place, they would be drawn over
  // it and stay visible while it fades.
  EXPECT_FALSE(Layer(2, 0).IsCreated());
  EXPECT_FALSE(Layer(3, 0).IsCreated());
  EXPECT_EQ(Obj(1).x, 0);
  EXPECT_EQ(Obj(1).GetOpacity(), 255);
  game->ApplyResult(kResultAnimation);
  EXPECT_EQ(TicksUntilIdle(), 9);
  // From 255 seven steps of 32 leave 31, and the eighth stops at 0 instead of going below.
  EXPECT_EQ(Obj(1).GetOpacity(), 0);

  // Without a value the colour is black, replacing the white left by the call before.
  Exec("/ALLFADEOUT");
  EXPECT_EQ(Layer(1, 0).colour, 0xFF000000u);
}

// ---- transitions --------------------------------------------------------------------

TEST_F(SceneCommandsTest, ChangeWithoutEffectSwapsAtOnce) {
  SetEffect(0);
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/SETPOS <CHR_1> (200,20)");
  // The command returns the waiting code even with effects off and nothing running. Opacity,
  // position and picture are already final at this point, and no old picture is kept in layer 1.
  EXPECT_EQ(Exec("/CHANGE <CHR_1> \"chr\\b.bmp\""), kResultAnimation);
  EXPECT_EQ(Obj(2).fadeMode, CSceneObject::kFadeNone);
  EXPECT_EQ(Obj(2).GetOpacity(), 255);
  EXPECT_EQ(Obj(2).x, 200);
  EXPECT_EQ(Obj(2).y, 20);
  EXPECT_STREQ(Layer(2, 0).Name(), "chr\\b.bmp");
  EXPECT_FALSE(Layer(2, 1).IsCreated());
}

TEST_F(SceneCommandsTest, CrossFadesKeepTheOldPictureInLayerOne) {
  // The new picture takes layer 0 and the old one moves to layer 1, so both can be drawn while one
  // replaces the other. Only an alignment shifts the new picture, by half its width; a plain pair
  // such as (5,5) is not used, as the second case shows.
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n/CROSS <CHR_1> \"chr\\b.bmp\" (CENTER)");
  EXPECT_EQ(Obj(2).fadeMode, CSceneObject::kFadeCross);
  EXPECT_STREQ(Layer(2, 0).Name(), "chr\\b.bmp");
  EXPECT_STREQ(Layer(2, 1).Name(), "chr\\a.bmp");
  EXPECT_EQ(Layer(2, 0).x, -150) << "an alignment centres the new picture";
  EXPECT_EQ(Obj(2).x, 0) << "the object stays";

  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n/CROSS <CHR_1> \"chr\\b.bmp\" (5,5)");
  EXPECT_EQ(Layer(2, 0).x, 0);

  // BLUR works the other way round: the picture given goes to layer 1, and the step keeps its sign
  // and value.
  Exec("/BLUR <CHR_1> \"chr\\half.bmp\" [-16]");
  EXPECT_EQ(Obj(2).fadeMode, CSceneObject::kFadeGhost);
  EXPECT_EQ(Obj(2).fadeStep, -16);
  EXPECT_EQ(Layer(2, 1).Width(), 40);
  EXPECT_EQ(Obj(2).GetOpacity(), 255);
}

TEST_F(SceneCommandsTest, ChrInAndOutWithoutEffect) {
  SetEffect(0);
  EXPECT_EQ(Exec("/CHRIN <CHR_1> <CHR_2> \"chr\\a.bmp\" 'chr\\b.bmp'"), kResultNext);
  EXPECT_EQ(Obj(2).GetOpacity(), 255);
  EXPECT_EQ(Obj(3).GetOpacity(), 255);
  EXPECT_STREQ(Layer(3, 0).Name(), "chr\\b.bmp");
  // CHROUT returns the waiting code although both objects are at 0 at once, whereas CHRIN without
  // effects lets the script go on.
  EXPECT_EQ(Exec("/CHROUT <CHR_1> <CHR_2>"), kResultAnimation);
  EXPECT_EQ(Obj(2).GetOpacity(), 0);
  EXPECT_EQ(Obj(3).GetOpacity(), 0);

  // A pair without an alignment is layer 0's offset.
  Exec("/CHRIN <CHR_1> \"chr\\a.bmp\" (30,40)");
  // The 200 is where the earlier pair put its first picture; the new pair moves layer 0 only.
  EXPECT_EQ(Obj(2).x, 200) << "the object stays";
  EXPECT_EQ(Layer(2, 0).x, 30);
  EXPECT_EQ(Layer(2, 0).y, 40);
}

class MaskCommandsTest : public SceneCommandsTest {
 protected:
  // Adds the numbered masks of one set, the number starting at 00. Weights fall evenly to 0: with
  // a count of 2 they are 255 - 127 = 128 and 255 - 255 = 0. The weight is the share of the old
  // frame that is left, so the last mask hides it completely.
  void AddMasks(char set, int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "obj\\mask_%c%02d.bmp", set, i);
      files.files[name] = MaskBmp(static_cast<uint8_t>(255 - 255 * (i + 1) / count));
    }
  }
};

TEST_F(MaskCommandsTest, ExFadeOutWipesThroughTheMasks) {
  AddMasks('B', 2);
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>");
  // The value picks the set: 0 is A and 1 is B, the one added above.
  EXPECT_EQ(Exec("/EXFADEOUT [1]"), kResultAnimation);
  EXPECT_TRUE(game->maskTransition->IsActive());
  EXPECT_EQ(game->maskTransition->MaskCount(), 2);
  // The objects go to 0 at once. The wipe works on the frame as it was shown, so what is seen does
  // not vanish with them.
  EXPECT_EQ(Obj(1).GetOpacity(), 0);
  EXPECT_EQ(Obj(2).GetOpacity(), 0);
  EXPECT_EQ(Layer(1, 0).colour, 0xFF000000u);
  // The masks darken the frame itself: half, then all.
  game->ApplyResult(kResultAnimation);
  EXPECT_FALSE(game->Tick(40));
  // Here a.bmp lies over the background, and the mask of 128 halves its green from 0xA0 to 0x50.
  // At x = 700, beyond its 300 columns, the background's red is halved from 0xC0 to 0x60.
  EXPECT_EQ(game->backSurface->GetPixel(0, 0), 0xFF005000u);
  EXPECT_EQ(game->backSurface->GetPixel(700, 0), 0xFF600000u);
  // This tick uses the second mask, of weight 0. The next one finds no more masks and ends the
  // transition but does not yet count as idle, so Tick returns true only on the fourth call.
  EXPECT_FALSE(game->Tick(40));
  EXPECT_FALSE(game->Tick(40));
  EXPECT_FALSE(game->maskTransition->IsActive());
  EXPECT_EQ(game->backSurface->GetPixel(0, 0), 0u);
  EXPECT_TRUE(game->Tick(40));
}

TEST_F(MaskCommandsTest, ExFadeOutWithAPictureWipesToIt) {
  AddMasks('A', 2);
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>");
  // With a target and a file the object holds both ends of the wipe: layer 0 the new picture,
  // layer 1 the whole screen as it was before.
  EXPECT_EQ(Exec("/EXFADEOUT <TMP> \"chr\\half.bmp\" [0]"), kResultAnimation);
  EXPECT_TRUE(game->maskTransition->IsActive());
  EXPECT_EQ(Layer(4, 1).Width(), 800) << "the frame as it was";
  EXPECT_EQ(Layer(4, 1).GetPixel(0, 0), kRed);
  EXPECT_STREQ(Layer(4, 0).Name(), "chr\\half.bmp");
}

TEST_F(MaskCommandsTest, ExFadeOutWithoutMasksOrEffectFadesToBlack) {
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>");
  // A set without files: a wipe of no steps, over at the first tick.
  EXPECT_EQ(Exec("/EXFADEOUT [3]"), kResultAnimation);
  game->ApplyResult(kResultAnimation);
  // Even a wipe without masks takes one tick to end, and only the tick after that reports idle.
  EXPECT_FALSE(game->Tick(40));
  EXPECT_FALSE(game->maskTransition->IsActive());
  EXPECT_TRUE(game->Tick(40));

  // The masks are there this time, so it is the switch and not a missing file that leads to the
  // plain fade with its step of 83.
  AddMasks('A', 2);
  SetEffect(0);
  Exec("/READ <BG> \"bg\\room.bmp\"\n/DISPON <BG>\n/EXFADEOUT [0]");
  EXPECT_FALSE(game->maskTransition->IsActive());
  EXPECT_EQ(Obj(1).fadeStep, -83);
  EXPECT_EQ(Layer(1, 0).colour, 0xFF000000u);
}

TEST_F(MaskCommandsTest, ExFadeBlendsOneObjectIntoAnother) {
  AddMasks('A', 2);
  // CREATE without a layer drops the white picture just read, and FILL paints the new layer opaque
  // black, as -16777216 is 0xFF000000. The blend therefore runs from red to black.
  Exec("/READ <CHR_1> \"bg\\room.bmp\"\n/READ <CHR_2> \"bg\\white.bmp\"\n/CREATE <CHR_2> {0,0,800,600}\n"
       "/FILL <CHR_2> [-16777216] {0,0,800,600}");
  EXPECT_EQ(Exec("/EXFADE <CHR_1> <CHR_2> [0]"), kResultNext);
  EXPECT_TRUE(game->maskTransition->IsActive());
  game->Tick(40);
  EXPECT_EQ(game->backSurface->GetPixel(10, 10) & 0xFFFFFF, 0x600000u) << "half the way from red to black";
}

// ---- movement --------------------------------------------------------------------------

TEST_F(SceneCommandsTest, MovementCommandsSetTheMoveFields) {
  // What a to d hold depends on the mode. A linear move keeps its start (10,20) and its goal, a
  // drift its start and the distance per tick, and a scroll the four numbers of the box. The speed
  // is a byte, so -4 reads as 256 - 4 = 252, and MOVEPOS without a value uses 8.
  struct Case {
    const char* line;
    uint8_t mode;
    uint8_t speed;
    int32_t a, b, c, d;
  } cases[] = {
      {"/MOVEPOS <CHR_1> (300,40)", CSceneObject::kMoveLinear, 8, 10, 20, 300, 40},
      {"/MOVEPOS <CHR_1> (300,40) [2]", CSceneObject::kMoveLinear, 2, 10, 20, 300, 40},
      {"/AUTOMOVE <CHR_1> (1,-2)", CSceneObject::kMoveDrift, 0, 10, 20, 1, -2},
      {"/ROLL <CHR_1> (0,500) {500,400,100,0} [-4]", CSceneObject::kMoveScroll, 252, 500, 400, 100, 0},
      {"/ANIMATION <CHR_1>", CSceneObject::kMoveAnimate, 0, 0, 0, 0, 0},
      {"/STOP <CHR_1>", CSceneObject::kMoveNone, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/SETPOS <CHR_1> (10,20)");
    // A speed left by the case before would hide whether a command sets one, so the field is
    // cleared by hand.
    Obj(2).moveSpeed = 0;
    Exec(c.line);
    const CSceneObject& o = Obj(2);
    EXPECT_EQ(o.moveMode, c.mode) << c.line;
    EXPECT_EQ(o.moveSpeed, c.speed) << c.line;
    EXPECT_EQ(o.moveCounter, 0) << c.line;
    // For these two modes only mode, speed and counter are checked; the four move values mean
    // nothing there.
    if (c.mode != CSceneObject::kMoveAnimate && c.mode != CSceneObject::kMoveNone) {
      EXPECT_EQ(o.moveA, c.a) << c.line;
      EXPECT_EQ(o.moveB, c.b) << c.line;
      EXPECT_EQ(o.moveC, c.c) << c.line;
      EXPECT_EQ(o.moveD, c.d) << c.line;
    }
  }
  // ROLL places the object first.
  Exec("/ROLL <CHR_1> (7,500) {500,400,100,0} [-4]");
  EXPECT_EQ(Obj(2).x, 7);
  EXPECT_EQ(Obj(2).y, 500);
}

TEST_F(SceneCommandsTest, MovePosArrivesWithItsSpeed) {
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n/MOVEPOS <CHR_1> (511,0)");
  for (int t = 0; t < 7; ++t) game->Tick(40);
  // 448 is 7 * 64. The last tick covers the remaining 63 and lands exactly on 511 without
  // overshooting, and then the move ends by itself.
  EXPECT_EQ(Obj(2).x, 448);
  game->Tick(40);
  EXPECT_EQ(Obj(2).x, 511);
  EXPECT_EQ(Obj(2).moveMode, CSceneObject::kMoveNone);
}

TEST_F(SceneCommandsTest, ShakesReturnToTheirCentre) {
  Exec("/READ <CHR_1> \"chr\\a.bmp\"\n/DISPON <CHR_1>\n/SETPOS <CHR_1> (100,100)");
  EXPECT_EQ(Exec("/SHAKE <CHR_1> [4]"), kResultAnimation);
  game->ApplyResult(kResultAnimation);
  // The shake is over after four ticks and the fifth reports idle. The object has to be back at
  // exactly (100,100), or repeated shakes would make it wander.
  EXPECT_EQ(TicksUntilIdle(), 5);
  EXPECT_EQ(Obj(2).x, 100);
  EXPECT_EQ(Obj(2).y, 100);

  // Without a size a shake runs TATEYURE's six ticks; a size of 0 shakes nothing.
  Exec("/SHAKE <CHR_1>");
  EXPECT_EQ(Obj(2).moveCounter, 6);
  // The far end of the swing is the position plus the size, 100 + 12, so 12 is the size used when
  // none is given.
  EXPECT_EQ(Obj(2).moveC, 112);
  // STOP first, since the shake just started would otherwise still be running and look like the
  // work of the second command.
  Exec("/STOP <CHR_1>\n/SHAKE <CHR_1> [0]");
  EXPECT_EQ(Obj(2).moveMode, CSceneObject::kMoveNone);

  // The pair is the number of ticks and the size. TATEYURE needs no target and also moves objects
  // that have no picture. Object 2 stands at 100, so its near end is 100 - 5 = 95.
  Exec("/TATEYURE (3,5)");
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(Obj(n).moveMode, CSceneObject::kMoveShake) << n;
    EXPECT_EQ(Obj(n).moveCounter, 3) << n;
  }
  EXPECT_EQ(Obj(2).moveA, 95);
  Exec("/TATEYURE");
  EXPECT_EQ(Obj(1).moveCounter, 6);
  EXPECT_EQ(Obj(1).moveC, 12);
}

// ---- buttons and bars --------------------------------------------------------------

TEST_F(SceneCommandsTest, CreateButtonDrawsPanelsWithText) {
  // The pointer is placed before the button exists. The button covers x 100 to 179 and y 200 to
  // 223, so it has to start in the pointed state without any later movement.
  game->hitMap.OnMove(110, 210);  // the pointer rests on the new button
  Exec("/CREATEBUTTON <BTN_1> {0,0,80,24} (100,200) OK");
  CSceneObject& b = Obj(49);
  EXPECT_EQ(b.kind, CSceneObject::kKindButton);
  EXPECT_EQ(b.x, 100);
  EXPECT_EQ(b.y, 200);
  EXPECT_EQ(b.GetOpacity(), 255);
  EXPECT_EQ(Layer(49, 0).contentKind, CSurface::kContentPanel0);
  EXPECT_EQ(Layer(49, 1).contentKind, CSurface::kContentPanel0 + 1);
  EXPECT_EQ(Layer(49, 0).Width(), 80);
  // The caption has layer 3 to itself, above the panels in layers 0 and 1, and is kept apart from
  // them as text of the object.
  EXPECT_EQ(Layer(49, 3).contentKind, CSurface::kContentText);
  EXPECT_STREQ(b.text.Text(), "OK");
  EXPECT_EQ(b.text.colour, 0u);
  EXPECT_EQ(b.text.align, CTextStyle::kAlignCentre);
  EXPECT_EQ(b.state, CSceneObject::kStatePointed);

  // Moved away from the next button, so that it starts in the normal state.
  game->hitMap.OnMove(5, 5);
  Exec("/CREATEBUTTON <BTN_2> \"chr\\half.bmp\" [1] (10,10)\n/SETBUTTON <BTN_2> \"chr\\a.bmp\" [2]");
  EXPECT_EQ(Layer(50, 1).Width(), 40);
  EXPECT_EQ(Layer(50, 2).Width(), 300);
  // A button made from a picture fills only the layer named, and SETBUTTON adds another without
  // resetting the object.
  EXPECT_FALSE(Layer(50, 0).IsCreated());
  EXPECT_EQ(Obj(50).state, CSceneObject::kStateNormal);
}

TEST_F(SceneCommandsTest, ChangeButtonSetsStateAndKind) {
  // A missing value means normal and visible, 0 disables and hides, 1 selects, and 7 stands for a
  // value beyond these, which resets and hides. Each of them also turns the plain picture object
  // into a button.
  struct Case {
    const char* line;
    uint8_t state;
    uint8_t opacity;
  } cases[] = {
      {"/CHANGEBUTTON <SAVE>", CSceneObject::kStateNormal, 255},
      {"/CHANGEBUTTON <SAVE> [0]", CSceneObject::kStateDisabled, 0},
      {"/CHANGEBUTTON <SAVE> [1]", CSceneObject::kStateSelected, 255},
      {"/CHANGEBUTTON <SAVE> [7]", CSceneObject::kStateReset, 0},
  };
  for (const Case& c : cases) {
    Exec("/READ <SAVE> \"chr\\half.bmp\"\n/SETPOS <SAVE> (500,500)");
    Exec(c.line);
    EXPECT_EQ(Obj(14).kind, CSceneObject::kKindButton) << c.line;
    EXPECT_EQ(Obj(14).state, c.state) << c.line;
    EXPECT_EQ(Layer(14, 0).opacity, c.opacity) << c.line;
  }
}

TEST_F(SceneCommandsTest, ButtonRangeAndFocus) {
  Exec("/BUTTONRANGE <5> <20>");
  EXPECT_EQ(game->buttonLow, 5);
  EXPECT_EQ(game->buttonHigh, 20);
  Exec("/BUTTONRANGE");
  // Without targets the range goes back to all fifty objects.
  EXPECT_EQ(game->buttonLow, 1);
  EXPECT_EQ(game->buttonHigh, 50);

  Exec("/CREATEBUTTON <BTN_1> {0,0,40,20} (100,100)\n/CREATEBUTTON <BTN_2> {0,0,40,20} (300,100)\n"
       "/CREATEBUTTON <DIALOG> {0,0,40,20} (500,100)\n/CHANGEBUTTON <DIALOG> [0]\n/FOCUSBUTTON <BTN_1>");
  // The index counts active buttons with a higher number: only BTN_2, object 50, lies above BTN_1,
  // object 49. Focusing also moves the pointer to the button and stores its position in the script
  // variables.
  EXPECT_EQ(game->focusIndex, 1) << "one active button above it";
  EXPECT_EQ(game->hitMap.x, 100);
  EXPECT_EQ(game->work.Get("x"), 100);
  EXPECT_EQ(Obj(49).state, CSceneObject::kStatePointed);
  // A disabled button takes no focus.
  Exec("/FOCUSBUTTON <DIALOG>");
  // Had DIALOG, object 48, been accepted, the index would be 2, as both other buttons lie above
  // it.
  EXPECT_EQ(game->focusIndex, 1);
}

TEST_F(SceneCommandsTest, BarsAndPanels) {
  // The track is 220 - 20 = 200 high and the thumb 32, which leaves 168 to travel. Setting 50
  // percent puts the thumb at 168 / 2 = 84. Reading turns an offset back into percent: 168 gives
  // 100 and 42 gives 42 * 100 / 168 = 25.
  Exec("/CREATEBAR <BTN_1> {10,20,42,220}\n/SETBAR <BTN_1> [50]\n/GETBAR <BTN_1> [168]");
  CSceneObject& bar = Obj(49);
  EXPECT_EQ(bar.kind, CSceneObject::kKindVerticalBar);
  EXPECT_EQ(bar.x, 10);
  EXPECT_EQ(Layer(49, 1).Height(), 32);
  EXPECT_EQ(Layer(49, 1).y, 84);
  EXPECT_EQ(game->work.Get("ret"), 100);
  Exec("/GETBAR <BTN_1> [42]");
  EXPECT_EQ(game->work.Get("ret"), 25);

  // A track no longer than its thumb reads 0.
  Exec("/CREATEBAR <BTN_2> {0,0,20,30}\n/GETBAR <BTN_2> [10]");
  // The variable held 25 from the reading before, so the 0 was really written. With no way to
  // travel there is nothing to divide by.
  EXPECT_EQ(game->work.Get("ret"), 0);

  const char* lines[] = {"/WINDOWS <DIALOG> [1] {0,0,60,40}", "/WINDOWL <DIALOG> [1] {0,0,60,40}",
                         "/WINDOWSX <DIALOG> [1] {0,0,60,40}", "/WINDOWLX <DIALOG> [1] {0,0,60,40}"};
  // The four commands differ only in the panel drawn. Their content kinds follow one another in
  // the order of the lines, so the index serves as the offset.
  for (int style = 0; style < 4; ++style) {
    Exec("/INIT <DIALOG>");
    Exec(lines[style]);
    EXPECT_EQ(Layer(48, 1).contentKind, CSurface::kContentPanel0 + style) << lines[style];
    EXPECT_EQ(Layer(48, 1).Width(), 60) << lines[style];
    EXPECT_TRUE(Layer(48, 1).Visible()) << lines[style];
  }
  // Layer 4 does not exist, and the command must not fall back to layer 0.
  Exec("/INIT <DIALOG>\n/WINDOWS <DIALOG> [4] {0,0,60,40}");
  EXPECT_FALSE(Layer(48, 0).IsCreated());
}

// With a default object, commands without a target act on it.
TEST_F(SceneCommandsTest, TheDefaultObjectStandsInForAMissingTarget) {
  // READ, SETPOS and DISPON name no object here and would do nothing without the default set
  // first. TMP is object 4.
  Exec("/DEFAULT <TMP>\n/READ \"chr\\a.bmp\"\n/SETPOS (CENTER)\n/DISPON");
  EXPECT_EQ(Layer(4, 0).Width(), 300);
  EXPECT_EQ(Obj(4).x, 400);
  EXPECT_EQ(Obj(4).GetOpacity(), 255);
  // DEFAULT without a target takes the default away again, so DISPOFF finds no object and the
  // opacity stays at 255.
  Exec("/DEFAULT\n/DISPOFF");
  EXPECT_EQ(Obj(4).GetOpacity(), 255);
}

}  // namespace
