// CTextStyle: the text of a scene object with its colour, face, size,
// weight, slant and alignment, the fixed-advance layout every text drawing
// follows, and the text record kept in saved games.
//
// Layout needs nothing from the font: a line feed moves the pen to the start
// of the next line, size + 2 pixels down; every character coded 0x81 or more
// advances by the size, except the half-width kana (0xA1-0xDF), which take
// half of it as all other one-byte characters do. Lines break only at line
// feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "platform/platform.h"

// The layout of the first i characters of a text.
struct TextMeasure {
  uint32_t character = 0;  // the character at index i, 0 past the end
  int32_t dx = 0;          // pen offset from the start of the text
  int32_t dy = 0;
};

// Walks a text character by character, keeping the pen offset of the
// character it stands on.
class CTextCursor {
 public:
  // The text ends at its NUL; size is the advance unit.
  CTextCursor(const char* text, int32_t size) : p_(text ? text : ""), size_(size) { Read(); }

  uint32_t Character() const { return character_; }  // 0 at the end
  int32_t Index() const { return index_; }
  int32_t Dx() const { return dx_; }
  int32_t Dy() const { return dy_; }
  // Moves the pen past the current character; nothing at the end.
  void Advance();

 private:
  void Read();

  const char* p_;
  int32_t size_;
  uint32_t character_ = 0;
  int bytes_ = 0;  // of the current character
  int32_t index_ = 0;
  int32_t dx_ = 0;
  int32_t dy_ = 0;
};

class CTextStyle {
 public:
  static constexpr size_t kFaceSize = 32;
  // "ＭＳ ゴシック"
  static constexpr char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
  static constexpr uint32_t kDefaultColour = 0xFFFFFFFFu;  // red in bits 0-7, green 8-15, blue 16-23
  static constexpr uint8_t kDefaultSize = 22;
  static constexpr uint8_t kAlignCentre = 0;
  static constexpr uint8_t kAlignLeft = 1;
  static constexpr uint8_t kAlignRight = 2;

  // Text record: u32 size, colour, face, size, bold, italic, align, text.
  static constexpr size_t kRecordHeaderSize = 44;
  static constexpr size_t kEmptyRecordSize = 4;

  // Character codes drawing treats specially.
  static constexpr uint32_t kLineFeed = 10;
  static constexpr uint32_t kFullWidthSpace = 0x8140;

  CTextStyle() { Reset(); }

  uint32_t colour = kDefaultColour;
  char face[kFaceSize] = {};
  uint8_t size = kDefaultSize;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t align = kAlignLeft;

  // Every field back to its default; the text is freed.
  void Reset();

  bool HasText() const { return hasText_; }
  // The text, null when there is none.
  const char* Text() const { return hasText_ ? text_.c_str() : nullptr; }
  size_t TextBytes() const { return hasText_ ? text_.size() : 0; }
  // A copy of text up to its NUL; null frees the text.
  void SetText(const char* text);
  void ClearText();
  // The face, at most 31 bytes kept; null or empty keeps an empty face.
  void SetFace(const char* name);

  TextMeasure MeasureText(int32_t index) const;
  // (0, 0, width, height) of the laid-out text; all zero for an empty text.
  CRect TextExtent() const;
  // The colour as a surface pixel: 0xFF, red, green, blue.
  uint32_t PixelColour() const;
  // The LOGFONT this style asks for.
  platform::FontRequest CreateStyleFont() const;

  std::vector<uint8_t> SaveRecord() const;
  // Reads the record at the start of data. A size word below 5 resets the
  // style; otherwise every field and the text are taken from the record.
  // False, with the style untouched, when the record is cut short or its
  // size word cannot hold the fixed fields. *used gets the record's length.
  [[nodiscard]] bool LoadRecord(const uint8_t* data, size_t available, size_t* used);

 private:
  std::string text_;
  bool hasText_ = false;
};
