// Fakes for the scene tests: a font whose glyphs are plain boxes (so tests
// know exactly where each character lands), a recording message queue and
// a recording window.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "platform/platform.h"

// Every glyph is a 5 x 6 box (rows of 8 bytes) at origin (1, 15) with an
// ascent of 18: a character drawn with its pen at (px, py) covers
// x = px + 1 .. px + 5 and y = py + 4 .. py + 9. Its grey level is 64
// unless `levels` says otherwise.
class CBoxFont : public platform::IFont {
 public:
  static constexpr int kBoxW = 5, kBoxH = 6, kPitch = 8, kOriginX = 1, kOriginY = 15, kAscent = 18;
  static constexpr int kTop = -kOriginY + kAscent + 1;  // 4: box top below the pen

  int Ascent() const override { return kAscent; }
  const platform::GlyphBitmap* GetGlyph(uint32_t code) override {
    requested.push_back(code);
    glyph_ = platform::GlyphBitmap();
    glyph_.blackBoxX = kBoxW;
    glyph_.blackBoxY = kBoxH;
    glyph_.originX = kOriginX;
    glyph_.originY = kOriginY;
    glyph_.pitch = kPitch;
    glyph_.bits.assign(kPitch * kBoxH, 0);
    auto it = levels.find(code);
    const uint8_t level = it == levels.end() ? 64 : it->second;
    for (int r = 0; r < kBoxH; ++r)
      for (int c = 0; c < kBoxW; ++c) glyph_.bits[r * kPitch + c] = level;
    return &glyph_;
  }

  std::map<uint32_t, uint8_t> levels;
  std::vector<uint32_t> requested;  // codes in drawing order

 private:
  platform::GlyphBitmap glyph_;
};

class CBoxFontService : public platform::IFontService {
 public:
  std::shared_ptr<platform::IFont> CreateFont(const platform::FontRequest& asked) override {
    requests.push_back(asked);
    return font;
  }
  uint64_t RasterisedGlyphs() const override { return font->requested.size(); }

  std::shared_ptr<CBoxFont> font = std::make_shared<CBoxFont>();
  std::vector<platform::FontRequest> requests;
};

class CRecordingQueue : public platform::IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
    return true;
  }
  void PostQuit(int) override {}
  bool Peek(platform::Message*) override { return false; }
  bool Get(platform::Message*, uint32_t) override { return false; }

  std::vector<platform::Message> posted;
};

// Records the capture and cursor calls bars and the capture object make.
class CRecordingWindow : public platform::IWindow {
 public:
  void Present(const uint32_t*, int, int, int, const platform::PresentRect&) override {}
  void Show() override {}
  void Raise() override {}
  void Destroy() override {}
  bool IsDestroyed() const override { return false; }
  uint32_t GetStyle() const override { return 0; }
  void SetStyle(uint32_t) override {}
  void SetClientSize(int, int) override {}
  void GetClientSize(int* w, int* h) const override { *w = 800, *h = 600; }
  void SetTopmost(bool) override {}
  void Invalidate() override {}
  bool GetCursorPos(int* x, int* y) const override {
    *x = cursorX, *y = cursorY;
    return true;
  }
  void SetCursorPos(int x, int y) override {
    cursorX = x, cursorY = y;
    ++cursorMoves;
  }
  void SetCapture() override { ++captures; }
  void ReleaseCapture() override { ++releases; }
  void AcceptFiles(bool) override {}
  bool TakeDroppedFiles(uintptr_t, std::vector<std::string>*) override { return false; }

  int cursorX = 0, cursorY = 0, cursorMoves = 0, captures = 0, releases = 0;
};

// Pixel (x, y) of a surface and whether any pixel of a rectangle has alpha.
inline uint32_t At(const CSurface& s, int x, int y) { return s.GetPixel(x, y); }
inline bool AnyInk(const CSurface& s, const CRect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (s.GetPixel(x, y) >> 24) return true;
  return false;
}
