// CEditBox over the platform's text entry box: its operations, their
// results without a box, and Enter setting "exec" and running the engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/edit_box.h"
#include "engine/work_memory.h"
#include "platform/platform.h"

namespace {

using namespace platform;

// A text entry box that remembers what it was asked.
class CFakeTextEntry : public ITextEntry {
 public:
  // Refuses a second box while one exists, so one fake stands for at most one live box until
  // Destroy is called.
  bool Create(IWindow*, IFontService* service) override {
    if (refuse || exists) return false;
    exists = true;
    fonts = service;
    return true;
  }
  void Destroy() override { exists = false; }
  bool Exists() const override { return exists; }
  void Show(bool on) override { shown = on; }
  bool IsShown() const override { return shown; }
  void SetText(std::string_view sjis) override { text = sjis; }
  std::string GetText() const override { return text; }
  void SetLimit(int bytes) override { limit = bytes; }
  void Move(int x_, int y_, int w, int h) override {
    x = x_;
    y = y_;
    width = w;
    height = h;
  }
  void SetFont(std::shared_ptr<IFont> f, int cell) override {
    font = std::move(f);
    cellHeight = cell;
    ++fontsSet;
  }

  // The starting values are ones the tested calls would change. shown begins true, so finding it
  // false after construction proves that the constructor hid the box; the negative numbers
  // likewise cannot pass for a forwarded limit or position.
  bool refuse = false;
  bool exists = false;
  bool shown = true;
  IFontService* fonts = nullptr;
  std::string text;
  int limit = -100;
  int x = -1, y = -1, width = -1, height = -1;
  std::shared_ptr<IFont> font;
  int cellHeight = -1;
  int fontsSet = 0;
};

// Keeps the request it was made from, so a test can read back from an installed font which face
// and size it stands for.
class CFakeFont : public IFont {
 public:
  explicit CFakeFont(FontRequest s) : asked(std::move(s)) {}
  int Ascent() const override { return asked.height; }
  const GlyphBitmap* GetGlyph(uint32_t) override { return &glyph_; }
  FontRequest asked;

 private:
  GlyphBitmap glyph_;
};

// Logs each request in made, whose length tells whether an operation really asked for a new font
// or reused what was there.
class CFakeFonts : public IFontService {
 public:
  std::shared_ptr<IFont> CreateFont(const FontRequest& asked) override {
    made.push_back(asked);
    return std::make_shared<CFakeFont>(asked);
  }
  uint64_t RasterisedGlyphs() const override { return 0; }
  std::vector<FontRequest> made;
};

const Message kEnter{WM_TEXTENTRYKEYDOWN, VK_RETURN, KeyDownLParam(false)};

TEST(EditBox, IsCreatedHiddenWithTheSystemFontAndForwardsItsOperations) {
  CFakeTextEntry entry;
  CFakeFonts fonts;
  CWorkMemory work;
  {
    // The inner scope makes the destructor run while entry is still alive, which is what lets the
    // last check see that the box was destroyed.
    CEditBox box(&entry, nullptr, &fonts, &work);
    EXPECT_EQ(box.window, &entry);
    EXPECT_EQ(entry.fonts, &fonts);
    EXPECT_FALSE(entry.shown);
    EXPECT_FALSE(box.IsVisible());
    EXPECT_EQ(entry.fontsSet, 1);
    EXPECT_EQ(entry.font, nullptr);  // the system font
    EXPECT_EQ(box.fontHandle, nullptr);

    EXPECT_TRUE(box.Show(true));
    EXPECT_TRUE(entry.shown);
    EXPECT_TRUE(box.IsVisible());
    EXPECT_TRUE(box.SetLimit(14));
    EXPECT_EQ(entry.limit, 14);
    EXPECT_TRUE(box.Move(120, 300, 400, 22));
    EXPECT_EQ(std::vector<int>({entry.x, entry.y, entry.width, entry.height}),
              std::vector<int>({120, 300, 400, 22}));
    // Three two-byte Shift-JIS characters, six bytes, must come back unchanged: the text is passed
    // on as bytes, without conversion.
    EXPECT_TRUE(box.SetText("\x83\x65\x83\x58\x83\x67"));  // テスト
    EXPECT_STREQ(box.GetText(), "\x83\x65\x83\x58\x83\x67");
    EXPECT_TRUE(box.Show(false));
    EXPECT_FALSE(entry.shown);
    EXPECT_FALSE(box.IsVisible());
  }
  // The box goes with its object.
  EXPECT_FALSE(entry.exists);
}

TEST(EditBox, GetTextGivesAtMost255BytesAndNullWhenEmpty) {
  struct Case {
    const char* name;
    std::string held;
    std::string got;
  } cases[] = {
      {"300 one-byte characters", std::string(300, 'a'), std::string(255, 'a')},
      {"double-byte characters are not cut in half",
       [] {
         // 150 characters make 300 bytes. Byte 255 would be the first half of character 128, so
         // the cut falls back to 127 whole characters, 254 bytes.
         std::string s;
         for (int i = 0; i < 150; ++i) s += "\x82\xA0";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += "\x82\xA0";
         return s;
       }()},
      {"a short text as it is", "abc", "abc"},
  };
  CFakeTextEntry entry;
  // Neither a font service nor a work memory is needed to create the box and to set and read its
  // text.
  CEditBox box(&entry, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(box.SetText(c.held.c_str())) << c.name;
    const char* got = box.GetText();
    ASSERT_NE(got, nullptr) << c.name;
    EXPECT_EQ(std::string(got), c.got) << c.name;
  }
  // The buffer is shared: the next read overwrites it.
  const char* first = box.GetText();
  ASSERT_TRUE(box.SetText("xy"));
  // The same address comes back with new contents, so a caller that needs a text beyond the next
  // read must copy it.
  EXPECT_EQ(box.GetText(), first);
  EXPECT_STREQ(first, "xy");
  ASSERT_TRUE(box.SetText(""));
  // Empty reads as null, not as "", so callers have to test the pointer before using it as a
  // string.
  EXPECT_EQ(box.GetText(), nullptr);
  // A null text is accepted like an empty one, and the box still reads as empty.
  ASSERT_TRUE(box.SetText(nullptr));
  EXPECT_EQ(box.GetText(), nullptr);
}

TEST(EditBox, SetFontDescribesTheFontAndMakesANewOne) {
  CFakeTextEntry entry;
  CFakeFonts fonts;
  CEditBox box(&entry, nullptr, &fonts, nullptr);
  const char* kGothic = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
  ASSERT_TRUE(box.SetFont(kGothic, 24, true, false));
  EXPECT_EQ(box.font.face, kGothic);
  EXPECT_EQ(box.font.height, 24);
  // The bold flag becomes a weight: 700 when set, 400 when not, as the second font below shows.
  EXPECT_EQ(box.font.weight, 700);
  EXPECT_FALSE(box.font.italic);
  // A count of one also shows that the constructor set the system font without asking the service
  // for it.
  ASSERT_EQ(fonts.made.size(), 1u);
  EXPECT_EQ(fonts.made[0], box.font);
  ASSERT_NE(box.fontHandle, nullptr);
  EXPECT_EQ(entry.font, box.fontHandle);
  EXPECT_EQ(entry.cellHeight, 24);

  ASSERT_TRUE(box.SetFont("Mincho", 18, false, true));
  EXPECT_EQ(box.font.weight, 400);
  EXPECT_TRUE(box.font.italic);
  EXPECT_EQ(entry.font, box.fontHandle);
  // The cast holds because CFakeFonts creates nothing but CFakeFont.
  EXPECT_EQ(static_cast<CFakeFont*>(box.fontHandle.get())->asked.face, "Mincho");

  // A null face: the system font, with the description and font kept.
  const std::shared_ptr<IFont> kept = box.fontHandle;
  ASSERT_TRUE(box.SetFont(nullptr, 30, true, true));
  EXPECT_EQ(entry.font, nullptr);
  EXPECT_EQ(box.fontHandle, kept);
  EXPECT_EQ(box.font.face, "Mincho");
  // The 30 and the bold flag passed with the null face are dropped: the description still tells of
  // the last named font, although the box now shows the system font.
  EXPECT_EQ(box.font.height, 18);
  EXPECT_EQ(fonts.made.size(), 2u);

  // A face of 32 bytes or more keeps its first 31, never half a character.
  const std::string longFace = std::string(30, 'F') + "\x82\xA0" + "tail";
  // Byte 31 of this name is the first half of the two-byte character, so the cut drops it and
  // leaves 30 bytes. The 40 one-byte letters below keep the full 31.
  ASSERT_TRUE(box.SetFont(longFace.c_str(), 20, false, false));
  EXPECT_EQ(box.font.face, std::string(30, 'F'));
  ASSERT_TRUE(box.SetFont(std::string(40, 'G').c_str(), 20, false, false));
  EXPECT_EQ(box.font.face, std::string(31, 'G'));
}

TEST(EditBox, WithoutABoxTheOperationsFail) {
  CFakeTextEntry entry;
  entry.refuse = true;
  CWorkMemory work;
  int runs = 0;
  // Covers both ways to end up without a box: the service refuses to create one, or there is no
  // service. The casts give both list elements one type, which the loop needs to deduce the list.
  for (ITextEntry* service : {static_cast<ITextEntry*>(&entry), static_cast<ITextEntry*>(nullptr)}) {
    CEditBox box(service, nullptr, nullptr, &work);
    box.Subclass([&] { ++runs; });
    EXPECT_EQ(box.window, nullptr);
    EXPECT_FALSE(box.SetLimit(10));
    EXPECT_FALSE(box.Move(0, 0, 10, 10));
    EXPECT_FALSE(box.SetFont("Gothic", 22, false, false));
    EXPECT_FALSE(box.SetText("abc"));
    EXPECT_EQ(box.GetText(), nullptr);
    // Show is the exception: it reports success even with no box to show, so its result does not
    // tell whether a box exists.
    EXPECT_TRUE(box.Show(true));
  }
  // A refused box means the service is not touched afterwards: "abc" did not reach it.
  EXPECT_EQ(entry.text, "");
  EXPECT_EQ(runs, 0);
}

TEST(EditBox, EnterInTheShownBoxSetsExecAndRunsOnce) {
  CFakeTextEntry entry;
  CWorkMemory work;
  CEditBox box(&entry, nullptr, nullptr, &work);
  std::vector<int32_t> execSeen;
  // The first call finds no earlier procedure and returns an empty one. The lambda reads "exec"
  // when it runs, so execSeen records whether the value was set before the engine started.
  EXPECT_FALSE(box.Subclass([&] { execSeen.push_back(work.Get("exec")); }));
  work.SetNumber("exec", 3);

  // Hidden: Enter is left to the box itself.
  EXPECT_FALSE(box.WindowProc(kEnter));
  EXPECT_TRUE(execSeen.empty());
  EXPECT_EQ(work.Get("exec"), 3);

  box.Show(true);
  // Other keys and other messages are the box's own.
  EXPECT_FALSE(box.WindowProc({WM_TEXTENTRYKEYDOWN, VK_ESCAPE, KeyDownLParam(false)}));
  // The same key under WM_KEYDOWN does not count; only the text entry's own key message triggers
  // the run.
  EXPECT_FALSE(box.WindowProc({WM_KEYDOWN, VK_RETURN, KeyDownLParam(false)}));
  EXPECT_FALSE(box.WindowProc({WM_CHAR, 'a', 1}));
  EXPECT_TRUE(execSeen.empty());

  EXPECT_TRUE(box.WindowProc(kEnter));
  // One element holding kCmdEdit proves both the order, "exec" first and then the procedure, and
  // that one Enter runs it once.
  EXPECT_EQ(execSeen, std::vector<int32_t>{kCmdEdit});
  EXPECT_EQ(work.Get("exec"), 55);
  // The number must also be readable as text, since work memory offers both views of a variable.
  EXPECT_STREQ(work.GetText(work.Lookup("exec")), "55");

  // Subclass hands back the procedure it replaces.
  int second = 0;
  CEditBox::EnterProcedure previous = box.Subclass([&] { ++second; });
  ASSERT_TRUE(previous);
  EXPECT_TRUE(box.WindowProc(kEnter));
  EXPECT_EQ(second, 1);
  // Still one entry: the new procedure replaces the old one and does not call it. A caller wanting
  // both must call the returned one itself.
  EXPECT_EQ(execSeen.size(), 1u);
}

}  // namespace
