#include "app/overlay.h"

#include <algorithm>

#include "graphics/text.h"
#include "graphics/text_style.h"

namespace {

// COLORREF order (red in the low byte), as text styles keep colours.
constexpr uint32_t kTextColour = 0x00F0F0F0u;

}  // namespace

void CShellOverlay::MakePanel(CSurface& panel, const std::string& sjisText) {
  CTextStyle style;
  style.SetFace(CTextStyle::kDefaultFace);
  style.size = kTextSize;
  style.colour = kTextColour;
  style.SetText(sjisText.c_str());
  const CRect extent = style.TextExtent();
  const int32_t w = std::max(extent.Width(), 1) + 2 * kPadding;
  const int32_t h = std::max(extent.Height(), 1) + 2 * kPadding;
  const int32_t x = panel.x, y = panel.y;
  if (!panel.Create(w, h)) return;
  panel.x = x;
  panel.y = y;
  panel.Fill(kPanelColour);
  panel.FrameRect(kFrameColour);

  // Glyphs are written, not blended, so they go on a clear layer first.
  CSurface text;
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
  keyList_.x = std::max(0, (pictureWidth - keyList_.Width()) / 2);
  keyList_.y = std::max(0, (pictureHeight - keyList_.Height()) / 2);
  return keyList_;
}

const CSurface& CShellOverlay::MakeNote(const std::string& utf8) {
  MakePanel(note_, platform::Utf8ToShiftJis(utf8));
  note_.x = kNoteMargin;
  note_.y = kNoteMargin;
  return note_;
}
