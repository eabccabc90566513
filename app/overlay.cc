/*
 * Draws framed text panels into surfaces that the object keeps. MakeKeyList and MakeNote convert
 * UTF-8 to Shift-JIS, let MakePanel draw it, and then place the panel. The references they return
 * are to those members, so the next call for the same panel redraws what the caller holds.
 * Measuring and drawing share one style, so WrapText breaks lines by the widths that are drawn.
 */
#include "app/overlay.h"

#include <algorithm>
#include <cstddef>

#include "graphics/text.h"
#include "graphics/text_style.h"
#include "media/sjis_lead.h"

namespace {

// COLORREF order (red in the low byte), as text styles keep colours.
constexpr uint32_t kTextColour = 0x00F0F0F0u;

CTextStyle OverlayStyle(const std::string& sjisText) {
  CTextStyle style;
  style.SetFace(CTextStyle::kDefaultFace);
  style.size = CShellOverlay::kTextSize;
  style.colour = kTextColour;
  style.SetText(sjisText.c_str());
  return style;
}

int32_t TextWidth(const std::string& sjis) { return OverlayStyle(sjis).TextExtent().Width(); }

// Bytes of the character starting at `at`.
size_t CharacterSize(const std::string& sjis, size_t at) {
  // A lead byte at the very end counts as one byte, so a walk never runs past the string.
  return IsShiftJisLeadByte(static_cast<uint8_t>(sjis[at])) && at + 1 < sjis.size() ? 2 : 1;
}

}  // namespace

std::string CShellOverlay::WrapText(const std::string& sjis, int32_t width) {
  std::string out, line;
  bool first = true;
  // Words end after a blank or a '/', so a path breaks between its folders.
  std::vector<std::string> words;
  for (size_t i = 0; i < sjis.size();) {
    const size_t n = CharacterSize(sjis, i);
    // A line feed becomes a word of its own: "ab\ncd" gives "ab", "\n", "cd".
    if (words.empty() || sjis[i] == '\n' || words.back() == "\n") words.emplace_back();
    words.back().append(sjis, i, n);
    i += n;
    if (n == 1 && (sjis[i - 1] == ' ' || sjis[i - 1] == '/') && i < sjis.size()) words.emplace_back();
  }
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The break goes before each line but the first, so "a\n" comes out as "a".
    if (!first) out += '\n';
    first = false;
    out += line;
    line.clear();
  };
  for (const std::string& word : words) {
    if (word == "\n") {
      endLine();
      continue;
    }
    // If characters were 8 pixels wide and `width` 40, "ab " plus "cdef" would need 56, so "ab"
    // ends and "cdef" starts a new line.
    if (!line.empty() && TextWidth(line + word) > width) endLine();
    if (TextWidth(word) <= width) {
      line += word;
      continue;
    }
    // A word wider than a line on its own goes character by character.
    for (size_t i = 0; i < word.size();) {
      const size_t n = CharacterSize(word, i);
      // An empty line takes its character even when that alone is too wide, so the loop adds no
      // blank lines.
      if (!line.empty() && TextWidth(line + word.substr(i, n)) > width) endLine();
      line.append(word, i, n);
      i += n;
    }
  }
  if (!line.empty() || first) endLine();
  return out;
}

void CShellOverlay::MakePanel(CSurface& panel, const std::string& sjisText) {
  CTextStyle style = OverlayStyle(sjisText);
  const CRect extent = style.TextExtent();
  // A text of 100 by 32 gives a panel of 124 by 56. The minimum of 1 keeps a size for empty text.
  const int32_t w = std::max(extent.Width(), 1) + 2 * kPadding;
  const int32_t h = std::max(extent.Height(), 1) + 2 * kPadding;
  // Read before Create and put back after it, so a redraw keeps its place.
  const int32_t x = panel.x, y = panel.y;
  if (!panel.Create(w, h)) return;
  panel.x = x;
  panel.y = y;
  panel.Fill(kPanelColour);
  panel.FrameRect(kFrameColour);

  // Glyphs are written, not blended, so they go on a clear layer first.
  CSurface text;
  // Without this layer the panel stays framed but blank.
  if (!text.Create(extent.Width(), extent.Height())) return;
  int32_t px = 0, py = 0;
  DrawText(text, style, fonts_, &px, &py, 0, kDrawWholeText);
  panel.BlendAlpha(text, text.FullRect(), kPadding, kPadding);
}

const CSurface& CShellOverlay::MakeKeyList(const std::vector<std::string>& lines, int pictureWidth,
                                           int pictureHeight) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  MakePanel(keyList_, platform::Utf8ToShiftJis(joined));
  // Needs the new size, so it follows MakePanel. A panel larger than the picture starts at 0 and
  // not off its edge.
  keyList_.x = std::max(0, (pictureWidth - keyList_.Width()) / 2);
  keyList_.y = std::max(0, (pictureHeight - keyList_.Height()) / 2);
  return keyList_;
}

const CSurface& CShellOverlay::MakeNote(const std::string& utf8, int pictureWidth) {
  // 800 gives 760. The floor of 64 keeps the width positive for tiny pictures.
  const int32_t width = std::max(pictureWidth - 2 * (kNoteMargin + kPadding), kTextSize * 4);
  MakePanel(note_, WrapText(platform::Utf8ToShiftJis(utf8), width));
  note_.x = kNoteMargin;
  note_.y = kNoteMargin;
  return note_;
}
