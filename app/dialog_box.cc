/*
 * Builds, draws and runs one message box on a surface of its own. Open stores the texts and the
 * buttons the style asks for, Layout turns them into rectangles and creates the panel, and Render
 * paints the panel afresh from that state. Input moves the focus, the hot or the pressed button
 * and repaints when the look changed, or sets answer_, after which keys and mouse are ignored
 * until the next Open. Rectangles are kept in panel coordinates and shifted by the panel's
 * position for the mouse and for callers.
 */
#include "app/dialog_box.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "app/pad_input.h"
#include "graphics/text.h"
#include "graphics/text_style.h"

namespace {

using namespace platform;

// COLORREF order (red in the low byte), as text styles keep colours.
constexpr uint32_t kTextColour = 0x00F0F0F0u;
constexpr uint32_t kCaptionTextColour = 0x00FFFFFFu;
constexpr int kCaptionIndent = 10;
constexpr int kButtonLabelPadding = 12;
constexpr int kMarkSize = 24;  // the "?" of the question mark

// A box's buttons keep these pointers without copying the strings, so they must point to text that
// outlives the box, as literals do.
struct ButtonKind {
  int answer;
  const char* label;
  const char* spoken;
  uint32_t letter;
};

constexpr ButtonKind kOk{IDOK, "OK", "OK", 0};
constexpr ButtonKind kCancel{IDCANCEL, "キャンセル", "キャンセル", 0};
constexpr ButtonKind kRetry{IDRETRY, "再試行(R)", "再試行", 'R'};
constexpr ButtonKind kYes{IDYES, "はい(Y)", "はい", 'Y'};
constexpr ButtonKind kNo{IDNO, "いいえ(N)", "いいえ", 'N'};

// The order is the one on screen from left to right, and the one the default-button bits and
// focus_ count in. The fallback to OK gives every opened box at least one button, which the gap
// count in Layout builds on.
std::vector<ButtonKind> ButtonsOf(unsigned style) {
  switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case 0x03: return {kYes, kNo, kCancel};  // Yes/No/Cancel
    case CDialogBox::kYesNo: return {kYes, kNo};
    case MB_RETRYCANCEL: return {kRetry, kCancel};
    default: return {kOk};
  }
}

// The layout's own measure (full-width characters and the one-byte kana
// advance by the size, the rest by half of it), so wrapping agrees with
// what is drawn.
// As the text layout advances: half-width kana take half the size.
int CharacterWidth(uint32_t character, int size) {
  return character >= 0x81 && !(character >= 0xA1 && character <= 0xDF) ? size : size / 2;
}

// Breaks the text into lines no wider than maxWidth: between any two
// Japanese characters, and in ASCII at the last space (or, for a word
// longer than a line, anywhere). At most maxLines lines are kept.
std::string WrapText(const std::string& sjis, int size, int maxWidth, int maxLines) {
  std::string clean;
  // A carriage return is never the second byte of a Shift-JIS character, so it can be dropped byte
  // by byte.
  for (char c : sjis)
    if (c != '\r') clean += c;
  constexpr size_t kNone = std::string::npos;
  std::string out;
  int width = 0, lines = 1;
  size_t breakAt = kNone;  // where a break may go in the current line
  bool breakReplaces = false;  // at a space, which the break then takes
  int afterBreak = 0;          // width of what follows breakAt
  for (CTextCursor cursor(clean.c_str(), size); cursor.Character() != 0; cursor.Advance()) {
    const uint32_t ch = cursor.Character();
    if (ch == CTextStyle::kLineFeed) {
      if (++lines > maxLines) break;
      out += '\n';
      width = 0;
      breakAt = kNone;
      continue;
    }
    const int w = CharacterWidth(ch, size);
    // The test on width lets a character wider than maxWidth stand alone on a line; without it an
    // empty line would come first.
    if (width > 0 && width + w > maxWidth) {
      if (++lines > maxLines) break;
      if (ch == ' ') {
        out += '\n';
        width = 0;
        breakAt = kNone;
        continue;
      }
      // Only an ASCII character reaches back to the earlier break, so that its word moves down
      // whole; a Japanese one breaks right before itself. With size 16 and maxWidth 64, "abc
      // defgh" is full after the "g": the space at index 3 becomes the line feed, "defg" already
      // stands on the new line with width 32, and the "h" brings it to 40.
      if (ch < 0x80 && breakAt != kNone) {
        if (breakReplaces) out[breakAt] = '\n';
        else out.insert(breakAt, 1, '\n');
        width = afterBreak;
      } else {
        out += '\n';
        width = 0;
      }
      breakAt = kNone;
    }
    if (ch > 0xFF) out += static_cast<char>(ch >> 8);
    out += static_cast<char>(ch & 0xFF);
    width += w;
    if (ch == ' ') {
      breakAt = out.size() - 1;
      breakReplaces = true;
      afterBreak = 0;
    } else if (ch >= 0x80) {
      // One past the character, so an inserted line feed comes after it; a break at a space
      // overwrites the space's own byte instead.
      breakAt = out.size();
      breakReplaces = false;
      afterBreak = 0;
    } else {
      afterBreak += w;
    }
  }
  return out;
}

// Width of the widest line and the number of lines, as drawn.
CRect Measure(const std::string& sjis, int size) {
  // A line is size + 2 high, so three lines of size 16 give 54; a line feed at the end adds a line
  // too. At kTextSize this agrees with kLineAdvance, by which Layout counts the lines that fit.
  if (sjis.empty()) return CRect();
  int width = 0, widest = 0, lines = 1;
  for (CTextCursor cursor(sjis.c_str(), size); cursor.Character() != 0; cursor.Advance()) {
    if (cursor.Character() == CTextStyle::kLineFeed) {
      ++lines;
      width = 0;
    } else {
      width += CharacterWidth(cursor.Character(), size);
      widest = std::max(widest, width);
    }
  }
  return CRect(0, 0, widest, lines * (size + 2));
}

CTextStyle StyleFor(const std::string& sjis, int size, bool bold, uint32_t colourRef) {
  CTextStyle style;
  style.SetFace(CTextStyle::kDefaultFace);
  style.size = static_cast<uint8_t>(size);
  style.bold = bold ? 1 : 0;
  style.colour = colourRef;
  style.SetText(sjis.c_str());
  return style;
}

// Bytes can be compared one at a time because no byte of a multi-byte UTF-8 character equals a
// line feed or carriage return. "a\r\nb" becomes "a b".
std::string SpokenLine(const std::string& sjis) {
  std::string utf8 = ShiftJisToUtf8(sjis);
  std::string out;
  for (char c : utf8) {
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

CRect ToPicture(const CRect& r, const CSurface& panel) {
  if (r.IsEmpty()) return CRect();
  CRect moved = r;
  moved.Offset(panel.x, panel.y);
  return moved;
}

}  // namespace

void CDialogBox::Open(const char* sjisText, const char* sjisCaption, unsigned style, int pictureWidth,
                      int pictureHeight) {
  open_ = true;
  style_ = style;
  text_ = sjisText ? sjisText : "";
  caption_ = sjisCaption ? sjisCaption : "";
  answer_.reset();
  hot_ = pressed_ = -1;
  buttons_.clear();
  for (const ButtonKind& kind : ButtonsOf(style))
    buttons_.push_back({kind.answer, kind.label, kind.spoken, kind.letter, {}});
  // A default button the box does not have falls back to the first.
  const int wanted = static_cast<int>((style & kDefaultButtonMask) >> 8);
  // A style with 0x100 gives 1, the second button. With 0x200 a Yes/No box gets 2, which is not
  // below its count of 2, so the focus goes to Yes.
  focus_ = wanted < ButtonCount() ? wanted : 0;
  // Layout reads the style, texts and buttons set above, and Render draws what Layout has placed,
  // so these come last and in this order.
  Layout(pictureWidth, pictureHeight);
  Render();
}

void CDialogBox::Layout(int pictureWidth, int pictureHeight) {
  const unsigned icon = style_ & MB_ICONMASK;
  const bool hasIcon = icon == MB_ICONSTOP || icon == MB_ICONQUESTION || icon == kIconExclamation ||
                       icon == MB_ICONINFORMATION;
  const int textLeft = kPadding + (hasIcon ? kIconSize + kIconGap : 0);
  // An 800-wide picture with an icon leaves 800 - 60 - 32 = 708, held to 480; a 300-wide one
  // leaves 208. The lower bound keeps the wrap width positive on tiny pictures.
  const int maxText = std::clamp(pictureWidth - textLeft - 2 * kPadding, kTextSize * 4, kMaxTextWidth);
  const int chrome = kCaptionHeight + 3 * kPadding + kButtonHeight;
  // The chrome is 26 + 48 + 28 = 102 high, so a picture 240 high takes (240 - 102) / 18 = 7 lines,
  // and one 600 high 27, held to 24.
  const int maxLines = std::clamp((pictureHeight - chrome) / kLineAdvance, 1, kMaxLines);
  wrapped_ = WrapText(text_, kTextSize, maxText, maxLines);
  const CRect text = Measure(wrapped_, kTextSize);
  const CRect caption = Measure(caption_, kTextSize);

  int buttonsWidth = 0;
  // First pass, for the widths only: positions depend on the final size of the box. "OK" needs 16
  // + 24 = 40 and gets the minimum of 88; the five characters of the Cancel label need 80 + 24 =
  // 104.
  for (Button& b : buttons_) {
    const int w = std::max(kButtonMinWidth, Measure(Utf8ToShiftJis(b.label), kTextSize).Width() +
                                                2 * kButtonLabelPadding);
    b.rect = CRect::FromSize(0, 0, w, kButtonHeight);
    buttonsWidth += w;
  }
  buttonsWidth += kButtonGap * (ButtonCount() - 1);

  int width = std::max({kMinWidth, textLeft + text.Width() + kPadding, caption.Width() + 2 * kCaptionIndent,
                        buttonsWidth + 2 * kPadding});
  // A picture narrower than kMinWidth does not shrink the box; the panel then starts at the left
  // edge and runs past the right one.
  if (pictureWidth >= kMinWidth) width = std::min(width, pictureWidth);
  const int bodyTop = kCaptionHeight + kPadding;
  const int bodyHeight = std::max({hasIcon ? kIconSize : 0, text.Height(), kLineAdvance});
  const int height = bodyTop + bodyHeight + kPadding + kButtonHeight + kPadding;

  icon_ = hasIcon ? CRect::FromSize(kPadding, bodyTop, kIconSize, kIconSize) : CRect();
  // One or two lines stand level with the icon, longer texts from its top.
  const int textTop = bodyTop + (hasIcon ? std::max(0, (kIconSize - text.Height()) / 2) : 0);
  textArea_ = text.IsEmpty() ? CRect() : CRect::FromSize(textLeft, textTop, text.Width(), text.Height());

  // Second pass: the row is centred and each button keeps its width. In a box 260 wide, OK and
  // Cancel take 202 together, so OK starts at 29 and Cancel at 29 + 88 + 10 = 127.
  int x = (width - buttonsWidth) / 2;
  const int y = height - kPadding - kButtonHeight;
  for (Button& b : buttons_) {
    const int w = b.rect.Width();
    b.rect = CRect::FromSize(x, y, w, kButtonHeight);
    x += w + kButtonGap;
  }

  panel_.Reset();
  // The buttons are already placed, so a box without a panel still answers keys; Render checks
  // IsCreated before it draws.
  if (!panel_.Create(width, height)) return;
  panel_.x = std::max(0, (pictureWidth - width) / 2);
  panel_.y = std::max(0, (pictureHeight - height) / 2);
}

void CDialogBox::Render() {
  if (!panel_.IsCreated()) return;
  panel_.Fill(kBodyColour);
  const CRect bar(0, 0, panel_.Width(), kCaptionHeight);
  panel_.Fill(kCaptionColour, &bar);
  panel_.FrameRect(kFrameColour);
  DrawString(caption_, kCaptionIndent, (kCaptionHeight - kLineAdvance) / 2, kCaptionTextColour);
  DrawIcon();
  if (!textArea_.IsEmpty()) DrawString(wrapped_, textArea_.left, textArea_.top, kTextColour);
  for (int i = 0; i < ButtonCount(); ++i) DrawButton(i);
}

void CDialogBox::DrawIcon() {
  if (icon_.IsEmpty()) return;
  uint32_t disc = kInformationColour;
  switch (style_ & MB_ICONMASK) {
    case MB_ICONSTOP: disc = kStopColour; break;
    case MB_ICONQUESTION: disc = kQuestionColour; break;
    case kIconExclamation: disc = kExclamationColour; break;
    default: break;
  }
  // Doubled coordinates keep the disc symmetric about the box's centre.
  const int cx = icon_.left + kIconSize / 2, cy = icon_.top + kIconSize / 2;
  // The radius of 16 is doubled like the coordinates, which makes its square 32 * 32 = 1024. In
  // the top row a pixel beside the middle gives 1 + 961 and is painted; the corner gives 961 + 961
  // and is left out.
  const int r2 = kIconSize * kIconSize;
  for (int py = icon_.top; py < icon_.bottom; ++py)
    for (int px = icon_.left; px < icon_.right; ++px) {
      const int dx = 2 * px + 1 - 2 * cx, dy = 2 * py + 1 - 2 * cy;
      if (dx * dx + dy * dy <= r2) panel_.SetPixel(disc, px, py);
    }
  auto bar = [&](int l, int t, int r, int b) {
    const CRect rect(cx + l, cy + t, cx + r, cy + b);
    panel_.Fill(kMarkColour, &rect);
  };
  switch (style_ & MB_ICONMASK) {
    case MB_ICONSTOP:
      bar(-10, -3, 10, 3);
      break;
    case MB_ICONQUESTION: {
      // Drawn as a glyph; a pen half a cell left of the centre centres it.
      CTextStyle style = StyleFor("?", kMarkSize, true, 0x00FFFFFFu);
      CSurface layer;
      if (!layer.Create(kMarkSize, kMarkSize + 2)) break;
      int32_t x = 0, y = 0;
      DrawText(layer, style, fonts_, &x, &y, 0, kDrawWholeText);
      // The "?" advances 12 at size 24, so starting 6 left of the centre puts it in the middle;
      // the layer is 26 high, hence 13 up.
      panel_.BlendAlpha(layer, layer.FullRect(), cx - kMarkSize / 4, cy - (kMarkSize + 2) / 2);
      break;
    }
    case kIconExclamation:
      bar(-2, -10, 2, 4);
      bar(-2, 6, 2, 10);
      break;
    default:  // information
      bar(-2, -10, 2, -6);
      bar(-2, -3, 2, 10);
      break;
  }
}

void CDialogBox::DrawButton(int i) {
  const Button& b = buttons_[i];
  uint32_t fill = kButtonColour;
  // The pressed look shows only while the pointer is still on the button that went down, since
  // letting go elsewhere gives no answer. While one button is held, no other lights up as hot.
  if (pressed_ == i && hot_ == i) fill = kButtonPressedColour;
  else if (hot_ == i && pressed_ < 0) fill = kButtonHotColour;
  const bool focused = i == focus_;
  panel_.DrawChamferedBox(focused ? kFocusColour : kFrameColour, &b.rect, 2, fill);
  if (focused) {
    CRect inner = b.rect;
    inner.Inflate(-1);
    panel_.FrameRect(kFocusColour, &inner);
  }
  const std::string label = Utf8ToShiftJis(b.label);
  const int w = Measure(label, kTextSize).Width();
  DrawString(label, b.rect.left + (b.rect.Width() - w) / 2, b.rect.top + (kButtonHeight - kLineAdvance) / 2,
             kTextColour);
}

void CDialogBox::DrawString(const std::string& sjis, int x, int y, uint32_t colourRef) {
  if (sjis.empty()) return;
  const CTextStyle style = StyleFor(sjis, kTextSize, false, colourRef);
  const CRect extent = style.TextExtent();
  // Glyphs are written, not blended, so they go on a clear layer first.
  CSurface layer;
  if (extent.IsEmpty() || !layer.Create(extent.Width(), extent.Height())) return;
  int32_t px = 0, py = 0;
  const int32_t limit = static_cast<int32_t>(std::min<size_t>(sjis.size() + 1, std::numeric_limits<int32_t>::max()));
  DrawText(layer, style, fonts_, &px, &py, 0, limit);
  // The game's text layout leaves underscores blank; in a box they are part
  // of file names and must show.
  if (fonts_ && sjis.find('_') != std::string::npos) {
    if (std::shared_ptr<IFont> font = fonts_->CreateFont(style.CreateStyleFont())) {
      // A second walk over the same text and size gives each underscore its place in the layout.
      // It comes before the blend because it draws onto the layer.
      for (CTextCursor cursor(style.Text(), style.size); cursor.Character() != 0; cursor.Advance())
        if (cursor.Character() == '_') DrawGlyph(layer, *font, '_', cursor.Dx(), cursor.Dy(), style.PixelColour());
    }
  }
  panel_.BlendAlpha(layer, layer.FullRect(), x, y);
}

int CDialogBox::ButtonAnswer(int i) const {
  return i >= 0 && i < ButtonCount() ? buttons_[i].answer : 0;
}

std::string CDialogBox::ButtonLabel(int i) const {
  return i >= 0 && i < ButtonCount() ? buttons_[i].label : "";
}

CRect CDialogBox::ButtonRect(int i) const {
  return i >= 0 && i < ButtonCount() ? ToPicture(buttons_[i].rect, panel_) : CRect();
}

CRect CDialogBox::IconRect() const { return ToPicture(icon_, panel_); }
CRect CDialogBox::TextRect() const { return ToPicture(textArea_, panel_); }

int CDialogBox::ButtonAt(int x, int y) const {
  for (int i = 0; i < ButtonCount(); ++i)
    if (ButtonRect(i).Contains(x, y)) return i;
  return -1;
}

int CDialogBox::CancelAnswer() const {
  // The outer loop goes by preference, so Cancel wins over No wherever each stands in the row:
  // Yes/No/Cancel gives IDCANCEL, Yes/No gives IDNO.
  for (int answer : {IDCANCEL, IDNO})
    for (const Button& b : buttons_)
      if (b.answer == answer) return answer;
  return buttons_.empty() ? IDOK : buttons_.front().answer;
}

void CDialogBox::Close() {
  if (!open_ || answer_) return;
  answer_ = CancelAnswer();
}

void CDialogBox::Press(int i) {
  if (i >= 0 && i < ButtonCount()) answer_ = buttons_[i].answer;
}

void CDialogBox::MoveFocus(int step) {
  const int n = ButtonCount();
  // In C++ -1 % 3 is -1, so n is added before the second remainder: from button 0 of three, a step
  // of -1 gives 2.
  if (n > 0) focus_ = ((focus_ + step) % n + n) % n;
}

bool CDialogBox::HandleKey(uint32_t key, bool shift) {
  if (!open_ || answer_) return false;
  const int before = focus_;
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
      Press(focus_);
      return true;
    case VK_ESCAPE:
      Close();
      return true;
    case VK_LEFT:
    case VK_UP:
      MoveFocus(-1);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      MoveFocus(1);
      break;
    case VK_TAB:
      MoveFocus(shift ? -1 : 1);
      break;
    default:
      // Virtual-key codes of letters equal their upper-case ASCII codes, so 'Y' compares directly;
      // Shift makes no difference.
      for (int i = 0; i < ButtonCount(); ++i)
        if (buttons_[i].letter != 0 && buttons_[i].letter == key) {
          focus_ = i;
          Press(i);
          return true;
        }
      return false;
  }
  // With one button the focus steps back onto itself, which is no change and needs no repaint.
  if (focus_ == before) return false;
  Render();
  return true;
}

bool CDialogBox::HandleMouse(Mouse event, int x, int y) {
  if (!open_ || answer_) return false;
  const int at = ButtonAt(x, y);
  // The old values tell below whether a repaint is due, and a release needs the old pressed_,
  // which is cleared before the test.
  const int hot = hot_, pressed = pressed_, focus = focus_;
  hot_ = at;
  switch (event) {
    case Mouse::kMove:
      break;
    case Mouse::kDown:
      // Going down beside the buttons stores -1, so a later release on a button answers nothing;
      // the focus stays where it was.
      pressed_ = at;
      if (at >= 0) focus_ = at;
      break;
    case Mouse::kUp:
      pressed_ = -1;
      if (pressed >= 0 && pressed == at) {
        Press(at);
        return true;
      }
      break;
  }
  if (hot == hot_ && pressed == pressed_ && focus == focus_) return false;
  Render();
  return true;
}

bool CDialogBox::HandlePad(uint32_t button, bool pressed) {
  if (!pressed) return false;
  switch (PadDirectionOf(button)) {
    case PadDirection::kLeft: return HandleKey(VK_LEFT);
    case PadDirection::kUp: return HandleKey(VK_UP);
    case PadDirection::kRight: return HandleKey(VK_RIGHT);
    case PadDirection::kDown: return HandleKey(VK_DOWN);
    case PadDirection::kNone: break;
  }
  const uint32_t key = PadKeyOf(button);
  // Any other key PadKeyOf may give is dropped here, so a controller can only move the focus,
  // answer or cancel.
  return key == VK_RETURN || key == VK_ESCAPE ? HandleKey(key) : false;
}

std::string CDialogBox::SpokenText() const {
  std::string out;
  // Uses text_ rather than wrapped_, so a text cut to fit the picture is still spoken whole. Empty
  // parts get no separator: without a caption the result is the text, ". " and the button.
  for (const std::string& part : {SpokenLine(caption_), SpokenLine(text_), FocusSpokenText()}) {
    if (part.empty()) continue;
    if (!out.empty()) out += ". ";
    out += part;
  }
  return out;
}

std::string CDialogBox::FocusSpokenText() const {
  return focus_ >= 0 && focus_ < ButtonCount() ? buttons_[focus_].spoken : "";
}
