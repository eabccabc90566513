// The program's own pictures: a note is broken into lines that fit the
// picture, between a path's folders where it can, so that the file name
// shows whole; a word too long for any line is cut between characters; the
// longest key list, in Japanese, fits the picture.
#include "app/overlay.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/hotkeys.h"
#include "graphics/text_style.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (text.empty()) lines.push_back("");
  return lines;
}

int32_t Width(const std::string& sjis) {
  CTextStyle style;
  style.size = CShellOverlay::kTextSize;
  style.SetText(sjis.c_str());
  return style.TextExtent().Width();
}

TEST(ShellOverlay, NotesBreakBetweenFoldersAndKeepTheFileNameWhole) {
  const std::string name = "velmora-20240307-090502.png";
  const std::string note = "Screenshot saved to /home/someone/Pictures/velmora-screenshots/" + name;
  struct Case {
    int32_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {2000, {note}},
      {480, {"Screenshot saved to /home/someone/Pictures/", "velmora-screenshots/" + name}},
      {300, {"Screenshot saved to /home/someone/", "Pictures/velmora-screenshots/", name}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(CShellOverlay::WrapText(note, c.width));
    EXPECT_EQ(lines, c.lines) << c.width;
    for (const std::string& line : lines) EXPECT_LE(Width(line), c.width) << line;
  }
}

TEST(ShellOverlay, AWordWiderThanALineIsCutBetweenCharacters) {
  // Twenty double-byte characters, ten to a line, never split in half.
  std::string word;
  for (int i = 0; i < 20; ++i) word += "\x82\xA0";  // あ
  const int32_t tenWide = Width(word.substr(0, 20));
  const std::vector<std::string> lines = Lines(CShellOverlay::WrapText(word, tenWide));
  EXPECT_EQ(lines, (std::vector<std::string>{word.substr(0, 20), word.substr(20)}));
  // Line feeds of the text stay, an empty text stays empty.
  EXPECT_EQ(CShellOverlay::WrapText("a\nb", 1000), "a\nb");
  EXPECT_EQ(CShellOverlay::WrapText("", 1000), "");
}

TEST(ShellOverlay, ANoteForATypicalPathFitsThePicture) {
  CShellOverlay overlay(nullptr);
  const CSurface& note = overlay.MakeNote(
      "Screenshot saved to /home/someone/.local/share/velmora/screenshots/a-game/velmora-20240307-090502.png", 800);
  ASSERT_TRUE(note.IsCreated());
  EXPECT_LE(note.x + note.Width(), 800 - CShellOverlay::kNoteMargin);
  // Two lines, not one.
  EXPECT_GT(note.Height(), 2 * CShellOverlay::kTextSize + 2 * CShellOverlay::kPadding);
}

TEST(ShellOverlay, TheLongestKeyListFitsThePictureInEitherLanguage) {
  // Every hotkey free, speech on, and a game that binds as many keys as are
  // named one a line, or as many as its key table holds.
  struct Case {
    int boundKeys;
    const char* gameText;
  } cases[] = {{8, "/MES [1] Hello."}, {8, "\x82\xA0"}, {32, "/MES [1] Hello."}, {32, "\x82\xA0"}};
  for (const Case& c : cases) {
    CHotkeys keys([](uint32_t) { return false; }, true);
    keys.SetGameKeys([&c] {
      std::vector<GameKey> bound;
      for (int i = 0; i < c.boundKeys; ++i)
        bound.push_back({static_cast<uint32_t>(i < 26 ? 'A' + i : platform::VK_F1 + i - 26),
                         platform::Utf8ToShiftJis("セーブ画面を開く")});
      return bound;
    });
    keys.SetGameText([&c] { return std::string(c.gameText); });
    CShellOverlay overlay(nullptr);
    const CSurface& list = overlay.MakeKeyList(keys.KeyList(), 800, 600);
    SCOPED_TRACE(std::to_string(c.boundKeys) + " keys, " + c.gameText);
    ASSERT_TRUE(list.IsCreated());
    EXPECT_GE(list.x, 0);
    EXPECT_GE(list.y, 0);
    EXPECT_LE(list.x + list.Width(), 800);
    EXPECT_LE(list.y + list.Height(), 600);
  }
}

}  // namespace
