// CRect and CSurface: the 32-bit software surfaces everything is drawn on.
//
// A pixel is one little-endian word 0xAARRGGBB (bytes blue, green, red,
// alpha), not premultiplied. Rows are stored bottom-up like a device-
// independent bitmap with positive height, without padding; every
// coordinate in the interface is top-down, so pixel (x, y) is element
// (height - y - 1) * width + x of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class IFileSource;
namespace platform {
class IMessageBox;
class IDisplayOutput;
}  // namespace platform

// A rectangle with exclusive right and bottom edges. Results that come out
// empty (width or height below 1) are stored as all zero. Arithmetic
// saturates at the 32-bit range, so rectangles built from script numbers
// never overflow.
class CRect {
 public:
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr CRect() = default;
  // Taken as given, not normalised (SaveRecord-style raw values).
  constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  // (x, y, x + w, y + h), all zero when empty.
  static CRect FromSize(int32_t x, int32_t y, int32_t w, int32_t h) {
    CRect r;
    r.Set(x, y, w, h);
    return r;
  }

  int32_t Width() const;   // right - left, saturated
  int32_t Height() const;  // bottom - top, saturated
  bool IsEmpty() const {
    return static_cast<int64_t>(right) - left < 1 || static_cast<int64_t>(bottom) - top < 1;
  }

  void SetEmpty() { left = top = right = bottom = 0; }
  void Set(int32_t x, int32_t y, int32_t w, int32_t h);
  void Union(const CRect& other);
  void Intersect(const CRect& other);
  void Offset(int32_t dx, int32_t dy);
  void Inflate(int32_t n);
  bool Contains(int32_t x, int32_t y) const {
    return !IsEmpty() && left <= x && x < right && top <= y && y < bottom;
  }

  bool operator==(const CRect&) const = default;
};

// The BITMAPINFOHEADER a surface carries, field by field (a 32-bit BI_RGB
// bitmap with positive height).
struct BitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 32;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// Where pictures are read from, and who is asked when one cannot be read.
// Either may be null: no files means every read fails; no message box means
// a failed read is not retried.
struct ImageSources {
  IFileSource* files = nullptr;
  platform::IMessageBox* messageBox = nullptr;
};

class CSurface {
 public:
  // flags
  static constexpr uint8_t kFlagEdge = 0x10;
  static constexpr uint8_t kFlagUseAlpha = 0x20;
  static constexpr uint8_t kFlagShadow = 0x40;
  static constexpr uint8_t kFlagVisible = 0x80;

  // contentKind
  static constexpr uint32_t kContentPlain = 0;
  static constexpr uint32_t kContentText = 2;
  static constexpr uint32_t kContentPanel0 = 3;  // panel styles 0..3 are 3..6
  static constexpr uint32_t kContentImage = 7;

  static constexpr uint32_t kBlack = 0xFF000000u;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;

  static constexpr size_t kNameSize = 256;
  // Largest surface accepted from a picture, a record or a filter: far above
  // anything a game shows, and small enough that byte counts stay in 32 bits.
  static constexpr int64_t kMaxPixels = int64_t{1} << 24;
  // What the pixels of all surfaces together may take: 1 GiB of words.
  // Scripts can ask for a large picture on every layer of every object;
  // past this a creation fails like any other, before memory runs out.
  static constexpr int64_t kPixelBudget = int64_t{1} << 28;

  // Pixels held by all surfaces of the process.
  static int64_t PixelsInUse();
  // The budget in force from now on (kPixelBudget unless lowered, as tests
  // do); the previous one. Surfaces already made keep their pixels.
  static int64_t SetPixelBudget(int64_t pixels);

  // The layer record's fixed part (SaveRecord).
  static constexpr size_t kRecordHeaderSize = 40;

  CSurface();
  ~CSurface();
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  // ---- fields kept by holders and records ----
  int32_t x = 0;  // placement of the surface inside its holder (see Draw)
  int32_t y = 0;
  uint32_t colour = kBlack;  // fade target, edge and shadow colour, blank fill
  uint8_t filterType = 0;
  uint8_t filterParams[4] = {0, 0, 0, 0};
  uint8_t flags = kFlagUseAlpha;
  uint8_t opacity = 0;
  uint32_t contentKind = kContentPlain;
  uint32_t reserved = 0;
  CRect dirty;  // changed since the holder last collected it, own coordinates

  // ---- life cycle ----
  void Reset();
  // Reset, then a w x h buffer (cleared to 0) and dirty = the full rectangle.
  // False, and the surface left reset, when the size is not positive,
  // exceeds kMaxPixels or the pixel budget, or the memory cannot be had.
  [[nodiscard]] bool Create(int32_t w, int32_t h);
  // Fields and pixels; a copy whose pixels cannot be had (see Create) has
  // the fields only and is not created.
  void CopyFrom(const CSurface* source);

  bool IsCreated() const { return pixels_ != nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The buffer, bottom-up, Width() * Height() words; null while not created.
  uint32_t* Pixels() { return pixels_.get(); }
  const uint32_t* Pixels() const { return pixels_.get(); }
  size_t PixelCount() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
  // Null while not created.
  const BitmapInfoHeader* Header() const { return pixels_ ? &header_ : nullptr; }
  CRect FullRect() const { return CRect(0, 0, width_, height_); }
  CRect Bounds() const;

  bool UseAlpha() const { return flags & kFlagUseAlpha; }
  bool Visible() const { return flags & kFlagVisible; }
  bool Edge() const { return flags & kFlagEdge; }
  bool Shadow() const { return flags & kFlagShadow; }
  void SetUseAlpha(bool on) { SetFlag(kFlagUseAlpha, on); }
  void SetVisible(bool on) { SetFlag(kFlagVisible, on); }
  void SetEdge(bool on) { SetFlag(kFlagEdge, on); }
  void SetShadow(bool on) { SetFlag(kFlagShadow, on); }

  const char* Name() const { return name_; }
  void SetName(const char* text);  // at most 255 bytes kept
  void ClearName() { name_[0] = '\0'; }

  // dirty = rect, or the full rectangle without one; returns the new value.
  CRect MarkDirty(const CRect* rect = nullptr);

  // Pixel (x, y) when x >= 0, 0 <= y < height, count >= 0 and
  // x + count <= width; null otherwise. The row below on screen lies one
  // row-length lower in memory.
  uint32_t* PixelAddress(int32_t px, int32_t py, int32_t count = 1);
  const uint32_t* PixelAddress(int32_t px, int32_t py, int32_t count = 1) const;
  // The pixel at (x, y), 0 outside.
  uint32_t GetPixel(int32_t px, int32_t py) const;

  // ---- pixel operations ----
  void Fill(uint32_t value, const CRect* rect = nullptr);
  void Recolour(uint32_t value);
  // One weight per pixel in buffer order; pixels beyond maskSize keep their
  // value.
  void ApplyMask(const uint8_t* mask, size_t maskSize);
  void FrameRect(uint32_t value, const CRect* rect = nullptr);
  void DrawChamferedBox(uint32_t line, const CRect* rect, int32_t corner, uint32_t fill);
  void SetPixel(uint32_t value, int32_t px, int32_t py);

  // Draws source at (x + source.x, y + source.y), clipped to this surface
  // and to clip, with its edge and shadow passes, choosing the blend.
  void Draw(const CSurface& source, int32_t px, int32_t py, const CRect* clip = nullptr);

  // The blits Draw chooses among. sourceRect is in source coordinates and
  // the destination starts at (dx, dy); both are clipped to their surfaces,
  // so a rectangle that pokes out only draws its inside part.
  void BlendOver(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy);
  void BlendLayer(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy);
  void BlendAlpha(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy);
  void CopyFaded(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy);
  void Silhouette(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy);

  // Hands the pixels and the area to show (the whole surface without one,
  // clipped to it otherwise) to the window. Placement and scaling are the
  // output's business. Nothing while not created or with no output.
  void Present(platform::IDisplayOutput* output, const CRect* area = nullptr) const;

  // ---- layer record ----
  // 40 + n bytes; empty for a surface that is not created.
  std::vector<uint8_t> SaveRecord() const;
  // Rebuilds the surface from a record. False (and the surface untouched)
  // when the record is shorter than its fixed part or than the name it
  // announces; otherwise whether the surface ends up created.
  [[nodiscard]] bool LoadRecord(const uint8_t* record, size_t size, const ImageSources& sources);

  // ---- images (image.cc) ----
  // Reads a BMP or TGA picture by name; see image.h.
  [[nodiscard]] bool LoadImage(const ImageSources& sources, const char* fileName, int scale, int angle, bool mirror);
  // Decodes the bytes of the picture file fileName and takes its name;
  // false (one stderr line, the surface as it was) when they do not decode.
  [[nodiscard]] bool LoadPictureBytes(const char* fileName, const uint8_t* data, size_t size, int scale, int angle,
                                      bool mirror);
  // Decodes a BMP in memory; false unless it starts with "BM" and is sound.
  [[nodiscard]] bool LoadImageData(const uint8_t* data, size_t size, int scale, int angle, bool mirror);
  // Decodes BMP (starting "BM") or else TGA bytes with the load options.
  [[nodiscard]] bool DecodeImage(const uint8_t* data, size_t size, int scale, int angle, bool mirror);

  // ---- thumbnails (thumbnail.cc) ----
  // A 24-bit BMP image of the surface reduced by n; empty when n < 1 or the
  // surface is not created.
  std::vector<uint8_t> MakeThumbnail(int n) const;

  // ---- colour filters (filter.cc) ----
  void ApplyFilter(int type, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
  // This surface becomes from where the weight is 255, to where it is 0 and
  // a mix between; pixels beyond maskSize, or outside from or to, are kept.
  void BlendByMask(const CSurface& from, const uint8_t* mask, size_t maskSize, const CSurface& to);

 private:
  struct FilterPass;  // the filters, one function each (filter.cc)

  // Gives the pixels back to the budget with the memory.
  struct PixelRelease {
    // No initialiser: unique_ptr value-initialises it, and one here would
    // keep the type from being default-constructible inside CSurface.
    size_t count;
    void operator()(uint32_t* pixels) const;
  };
  using PixelBuffer = std::unique_ptr<uint32_t[], PixelRelease>;
  // n pixels counted against the budget, zeroed when asked; null past the
  // budget or when the memory cannot be had.
  static PixelBuffer NewPixels(size_t n, bool zeroed);

  void SetFlag(uint8_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  // Clips (sourceRect, dx, dy) against both surfaces; false when nothing is left.
  bool ClipBlit(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy, CRect* src,
                int32_t* outX, int32_t* outY) const;
  std::vector<uint8_t> MakeThumbnailImage(int n) const;
  void SilhouetteWith(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy,
                      uint8_t g);
  // Replaces the buffer (filters that change the size or rebuild the picture).
  void AdoptPixels(PixelBuffer pixels, int32_t w, int32_t h);

  int32_t width_ = 0;
  int32_t height_ = 0;
  BitmapInfoHeader header_;
  PixelBuffer pixels_;
  char name_[kNameSize] = {};
};
