/*
 * Steps through Shift-JIS text at fixed advances and keeps a text style that can be measured,
 * turned into a font request and stored as a byte record. CTextCursor decodes one character at a
 * time; MeasureText and TextExtent both run it over the style's text, so they share one layout. No
 * text and an empty text are different states, which hasText_ tells apart and the record
 * preserves.
 */
#include "graphics/text_style.h"

#include <algorithm>
#include <cstring>

#include "media/sjis_lead.h"
#include "platform/byte_io.h"

namespace {

// The one-byte kana: their glyphs are half as wide as the full-width ones.
bool IsHalfWidthKana(uint32_t c) { return c >= 0xA1 && c <= 0xDF; }

}  // namespace

void CTextCursor::Read() {
  const auto b0 = static_cast<uint8_t>(p_[0]);
  if (b0 == 0) {
    character_ = 0;
    bytes_ = 0;
    return;
  }
  // In bounds because the first byte was not the NUL; at worst this one is.
  const auto b1 = static_cast<uint8_t>(p_[1]);
  // Text is drawn as real Shift-JIS; a lead byte cut off by the end of the
  // text stands alone.
  if (IsShiftJisLeadByte(b0) && b1 != 0) {
    character_ = static_cast<uint32_t>(b0) << 8 | b1;
    bytes_ = 2;
  } else {
    character_ = b0;
    bytes_ = 1;
  }
}

void CTextCursor::Advance() {
  if (character_ == 0) return;
  if (character_ == CTextStyle::kLineFeed) {
    dy_ += size_ + 2;
    dx_ = 0;
  } else if (character_ >= 0x81 && !IsHalfWidthKana(character_)) {  // the full-width space included
    dx_ += size_;
  } else {
    dx_ += size_ / 2;
  }
  p_ += bytes_;
  ++index_;
  Read();
}

void CTextStyle::Reset() {
  colour = kDefaultColour;
  std::memset(face, 0, sizeof face);
  std::memcpy(face, kDefaultFace, sizeof kDefaultFace);
  size = kDefaultSize;
  bold = 0;
  italic = 0;
  align = kAlignLeft;
  ClearText();
}

void CTextStyle::SetText(const char* text) {
  if (!text) {
    ClearText();
    return;
  }
  text_.assign(text);
  hasText_ = true;
}

void CTextStyle::ClearText() {
  text_.clear();
  text_.shrink_to_fit();
  hasText_ = false;
}

void CTextStyle::SetFace(const char* name) {
  // All 32 bytes go into the record, so the old name's tail is wiped; copying at most 31 leaves a
  // closing zero.
  std::memset(face, 0, sizeof face);
  if (name) std::memcpy(face, name, strnlen(name, kFaceSize - 1));
}

TextMeasure CTextStyle::MeasureText(int32_t index) const {
  CTextCursor cursor(Text(), size);
  while (cursor.Index() < index && cursor.Character() != 0) cursor.Advance();
  TextMeasure m;
  // A negative index stops at once and yields the first character at offset 0.
  m.character = cursor.Index() < index ? 0 : cursor.Character();
  m.dx = cursor.Dx();
  m.dy = cursor.Dy();
  return m;
}

CRect CTextStyle::TextExtent() const {
  CTextCursor cursor(Text(), size);
  if (cursor.Character() == 0) return CRect();
  int32_t width = 0, height = 0;
  for (; cursor.Character() != 0; cursor.Advance()) {
    width = std::max(width, cursor.Dx());
    height = std::max(height, cursor.Dy());
  }
  // The furthest pen position plus one full size, even for a half-width character: "AB" at size 22
  // reaches pen 11 and measures 33 by 24. A closing line feed adds no line, as the end is not
  // visited.
  return CRect(0, 0, width + size, height + size + 2);
}

uint32_t CTextStyle::PixelColour() const {
  const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  // Red and blue trade places and the stored top byte is dropped: 0x000000FF becomes 0xFFFF0000.
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

platform::FontRequest CTextStyle::CreateStyleFont() const {
  platform::FontRequest font;
  font.face.assign(face, strnlen(face, kFaceSize));
  font.height = size;
  font.weight = bold ? 700 : 400;
  font.italic = italic != 0;
  return font;
}

std::vector<uint8_t> CTextStyle::SaveRecord() const {
  CByteWriter w;
  // Without text the colour, face and other fields are not stored; loading such a record resets
  // them.
  if (!hasText_) {
    w.U32(kEmptyRecordSize);
    return w.bytes();
  }
  const size_t n = text_.size() + 1;
  // Rounds to a multiple of 4 with 1 to 4 zero bytes after the NUL: "AB" has n = 3, so 47 bytes
  // become 48.
  const size_t recordSize = (n + 48) / 4 * 4;
  w.U32(static_cast<uint32_t>(recordSize));
  w.U32(colour);
  w.Bytes(face, kFaceSize);
  w.U8(size);
  w.U8(bold);
  w.U8(italic);
  w.U8(align);
  w.Bytes(text_.c_str(), n);
  w.Zeros(recordSize - w.size());
  return w.bytes();
}

bool CTextStyle::LoadRecord(const uint8_t* data, size_t available, size_t* used) {
  CByteReader r(data, available);
  const uint32_t recordSize = r.U32();
  if (!r.ok()) return false;
  if (recordSize < 5) {
    Reset();
    if (used) *used = kEmptyRecordSize;
    return true;
  }
  // Checked before the first field is assigned, so a refused record leaves the style as it was.
  if (recordSize < kRecordHeaderSize || recordSize > available) return false;
  colour = r.U32();
  r.Bytes(face, kFaceSize);
  face[kFaceSize - 1] = '\0';
  size = r.U8();
  bold = r.U8();
  italic = r.U8();
  align = r.U8();
  const auto* textStart = reinterpret_cast<const char*>(data + kRecordHeaderSize);
  const size_t textRoom = recordSize - kRecordHeaderSize;
  if (textRoom == 0) {
    ClearText();
  } else {
    // The text may fill its room without a NUL, so the search stops at the record's end.
    text_.assign(textStart, strnlen(textStart, textRoom));
    hasText_ = true;
  }
  if (used) *used = recordSize;
  return true;
}
