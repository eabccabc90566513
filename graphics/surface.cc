/*
 * Implements saturating rectangles and the 32-bit pixel surface, with its budgeted memory, shapes,
 * blits and saved record. Pixels come from NewPixels, which charges a process-wide count that the
 * buffer's deleter pays back. Rows are stored bottom up, and PixelAddress turns a top-down
 * coordinate into memory, so work done row by row goes through it. Draw finds the visible area,
 * lays outline and shadow beneath the picture and then picks one blit, while dirty gathers the
 * area that changed.
 */
#include "graphics/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "graphics/blit.h"
#include "graphics/blit_reference.h"
#include "platform/byte_io.h"
#include "platform/platform.h"

namespace {

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Any thread may make or drop a surface, so the count is kept in atomics.
std::atomic<int64_t> gPixelsInUse{0};
std::atomic<int64_t> gPixelBudget{CSurface::kPixelBudget};

// Reserves n pixels before memory is allocated, or reserves nothing and returns false. With a
// budget of 100 and 70 in use, 30 more pass and 31 fail.
bool TakePixels(int64_t n) {
  int64_t used = gPixelsInUse.load();
  do {
    // Written as a subtraction, so used + n is not formed until it is known to fit. A failed
    // exchange below reloads used, so the test is repeated against the newest count.
    if (n > gPixelBudget.load() - used) return false;
  } while (!gPixelsInUse.compare_exchange_weak(used, used + n));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CRect
// ---------------------------------------------------------------------------

int32_t CRect::Width() const { return Saturate(static_cast<int64_t>(right) - left); }
int32_t CRect::Height() const { return Saturate(static_cast<int64_t>(bottom) - top); }

void CRect::Set(int32_t x, int32_t y, int32_t w, int32_t h) {
  left = x;
  top = y;
  right = Saturate(static_cast<int64_t>(x) + w);
  bottom = Saturate(static_cast<int64_t>(y) + h);
  if (IsEmpty()) SetEmpty();
}

void CRect::Union(const CRect& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
  if (IsEmpty()) SetEmpty();
}

// Disjoint rectangles come out with crossed edges, for example left 20 and right 10, and the last
// test turns them into the empty form.
void CRect::Intersect(const CRect& other) {
  if (IsEmpty() || other.IsEmpty()) {
    SetEmpty();
    return;
  }
  left = std::max(left, other.left);
  top = std::max(top, other.top);
  right = std::min(right, other.right);
  bottom = std::min(bottom, other.bottom);
  if (IsEmpty()) SetEmpty();
}

// Each edge saturates by itself, so a move against the int32_t limits can shrink the rectangle; it
// is not put into the empty form afterwards.
void CRect::Offset(int32_t dx, int32_t dy) {
  left = Saturate(static_cast<int64_t>(left) + dx);
  right = Saturate(static_cast<int64_t>(right) + dx);
  top = Saturate(static_cast<int64_t>(top) + dy);
  bottom = Saturate(static_cast<int64_t>(bottom) + dy);
}

// A negative n shrinks: by -1, a 10 wide rectangle becomes 8 wide and a 2 wide one becomes empty.
// An empty one is not grown, or nothing would turn into a small area.
void CRect::Inflate(int32_t n) {
  if (IsEmpty()) return;
  left = Saturate(static_cast<int64_t>(left) - n);
  top = Saturate(static_cast<int64_t>(top) - n);
  right = Saturate(static_cast<int64_t>(right) + n);
  bottom = Saturate(static_cast<int64_t>(bottom) + n);
  if (IsEmpty()) SetEmpty();
}

// ---------------------------------------------------------------------------
// CSurface: life cycle and fields
// ---------------------------------------------------------------------------

CSurface::CSurface() { Reset(); }
CSurface::~CSurface() = default;

int64_t CSurface::PixelsInUse() { return gPixelsInUse.load(); }

// Returns the previous budget, so that a caller can put it back. Pixels already handed out stay; a
// budget below the current use only makes new requests fail.
int64_t CSurface::SetPixelBudget(int64_t pixels) { return gPixelBudget.exchange(pixels); }

void CSurface::PixelRelease::operator()(uint32_t* pixels) const {
  delete[] pixels;
  gPixelsInUse.fetch_sub(static_cast<int64_t>(count));
}

// Reserves first and allocates second. On either failure the buffer is null and the count is as
// before, the reservation being given back when new returns null. Without zeroed the contents are
// indeterminate and the caller must write them all, as CopyFrom does.
CSurface::PixelBuffer CSurface::NewPixels(size_t n, bool zeroed) {
  if (n > static_cast<size_t>(std::numeric_limits<int64_t>::max()) || !TakePixels(static_cast<int64_t>(n)))
    return PixelBuffer(nullptr, PixelRelease{0});
  uint32_t* p = zeroed ? new (std::nothrow) uint32_t[n]() : new (std::nothrow) uint32_t[n];
  if (!p) {
    gPixelsInUse.fetch_sub(static_cast<int64_t>(n));
    return PixelBuffer(nullptr, PixelRelease{0});
  }
  return PixelBuffer(p, PixelRelease{n});
}

// Drops the pixels and returns most fields to their defaults; colour, filterParams, reserved and
// dirty are not touched. Opacity 0 with alpha use on makes Draw return at once for such a source.
void CSurface::Reset() {
  x = y = 0;
  width_ = height_ = 0;
  filterType = 0;
  opacity = 0;
  contentKind = kContentPlain;
  pixels_.reset();
  header_ = BitmapInfoHeader();
  flags = kFlagUseAlpha;
  name_[0] = '\0';
}

// Old content and fields are dropped before the size is checked, so after a failure the surface is
// empty, not as it was.
bool CSurface::Create(int32_t w, int32_t h) {
  Reset();
  if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > kMaxPixels) return false;
  // Zeroed, so that a picture smaller than its surface leaves transparent
  // black rather than stale memory.
  pixels_ = NewPixels(static_cast<size_t>(w) * static_cast<size_t>(h), true);
  if (!pixels_) return false;
  width_ = w;
  height_ = h;
  header_ = BitmapInfoHeader();
  header_.biWidth = w;
  header_.biHeight = h;
  header_.biSizeImage = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
  dirty = FullRect();
  return true;
}

// Takes ownership of a buffer made elsewhere, which must hold w * h pixels, as nothing is checked
// here. Position, flags, opacity and dirty stay as they are.
void CSurface::AdoptPixels(PixelBuffer pixels, int32_t w, int32_t h) {
  pixels_ = std::move(pixels);
  width_ = w;
  height_ = h;
  header_ = BitmapInfoHeader();
  header_.biWidth = w;
  header_.biHeight = h;
  header_.biSizeImage = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
}

// A null source or the surface itself is a no-op, since Reset would otherwise wipe the pixels to
// be copied. If no buffer can be had, the other fields are copied but the size stays 0, in step
// with the missing pixels.
void CSurface::CopyFrom(const CSurface* source) {
  if (!source || source == this) return;
  Reset();
  x = source->x;
  y = source->y;
  colour = source->colour;
  filterType = source->filterType;
  std::memcpy(filterParams, source->filterParams, sizeof filterParams);
  flags = source->flags;
  opacity = source->opacity;
  contentKind = source->contentKind;
  reserved = source->reserved;
  dirty = source->dirty;
  std::memcpy(name_, source->name_, sizeof name_);
  if (source->pixels_) {
    size_t n = source->PixelCount();
    pixels_ = NewPixels(n, false);
    if (!pixels_) return;
    std::memcpy(pixels_.get(), source->pixels_.get(), n * sizeof(uint32_t));
    width_ = source->width_;
    height_ = source->height_;
    header_ = source->header_;
  }
}

CRect CSurface::Bounds() const {
  return CRect(x, y, Saturate(static_cast<int64_t>(x) + width_), Saturate(static_cast<int64_t>(y) + height_));
}

void CSurface::SetName(const char* text) {
  if (!text) {
    ClearName();
    return;
  }
  size_t n = strnlen(text, kNameSize - 1);
  std::memcpy(name_, text, n);
  name_[n] = '\0';
}

// Replaces the dirty area rather than adding to it, unlike Fill and Draw, which use Union.
CRect CSurface::MarkDirty(const CRect* rect) {
  dirty = rect ? *rect : FullRect();
  return dirty;
}

uint32_t* CSurface::PixelAddress(int32_t px, int32_t py, int32_t count) {
  return const_cast<uint32_t*>(static_cast<const CSurface*>(this)->PixelAddress(px, py, count));
}

// Address of count pixels in one row, or null if they do not all lie inside. In a surface 10 high,
// row 0 starts at index 9 * width_ and row 9 at index 0. The pointer is good for count pixels to
// the right; the row below on screen lies before it in memory.
const uint32_t* CSurface::PixelAddress(int32_t px, int32_t py, int32_t count) const {
  if (!pixels_ || px < 0 || py < 0 || py >= height_ || count < 0 ||
      static_cast<int64_t>(px) + count > width_)
    return nullptr;
  return pixels_.get() + static_cast<size_t>(height_ - py - 1) * width_ + px;
}

uint32_t CSurface::GetPixel(int32_t px, int32_t py) const {
  const uint32_t* p = PixelAddress(px, py, 1);
  return p ? *p : 0;
}

// ---------------------------------------------------------------------------
// Fills and shapes
// ---------------------------------------------------------------------------

void CSurface::Fill(uint32_t value, const CRect* rect) {
  if (!pixels_) return;
  if (!rect) {
    // Every x86-64 processor has SSE2, so the whole-surface fill always takes
    // the wide stores; no processor check is made.
    blit::FillRow(pixels_.get(), PixelCount(), value);
    dirty.Union(FullRect());
    return;
  }
  CRect r = *rect;
  r.Intersect(FullRect());
  if (r.IsEmpty()) return;
  dirty.Union(r);
  for (int32_t row = r.top; row < r.bottom; ++row)
    blit::FillRow(PixelAddress(r.left, row, r.Width()), static_cast<size_t>(r.Width()), value);
}

// Swaps the colour and keeps each pixel's alpha, given a value whose top byte is 0; bits set there
// are merged into the alpha.
void CSurface::Recolour(uint32_t value) {
  if (!pixels_) return;
  uint32_t* p = pixels_.get();
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0xFF000000u) | value;
  MarkDirty();
}

// The mask is applied in memory order, so its first byte belongs to the bottom row. A short mask
// leaves the remaining pixels alone, and surplus bytes are ignored.
void CSurface::ApplyMask(const uint8_t* mask, size_t maskSize) {
  if (!pixels_ || !mask) return;
  blit::ApplyMaskRow(pixels_.get(), mask, std::min(maskSize, PixelCount()));
}

void CSurface::FrameRect(uint32_t value, const CRect* rect) {
  if (!pixels_) return;
  CRect r = rect ? *rect : FullRect();
  dirty.Union(r);
  const int64_t l = r.left, t = r.top, R = r.right, B = r.bottom;
  const CRect edges[4] = {
      CRect(r.left, r.top, r.right, Saturate(t + 1)),
      CRect(r.left, Saturate(B - 1), r.right, r.bottom),
      CRect(r.left, r.top, Saturate(l + 1), r.bottom),
      CRect(Saturate(R - 1), r.top, r.right, r.bottom),
  };
  for (const CRect& e : edges) Fill(value, &e);
}

// Draws a box with its corners cut by diagonals and fills the inside unless fill is 0. With corner
// 3 and a box from (0, 0) to (10, 10), the top edge covers x 3 to 6, then step 1 sets x 2 and 7 in
// row 1, and step 2 sets x 1 and 8 in row 2.
void CSurface::DrawChamferedBox(uint32_t line, const CRect* rect, int32_t corner, uint32_t fill) {
  if (!pixels_) return;
  CRect r = rect ? *rect : FullRect();
  dirty.Union(r);
  // 64-bit edges, so that corner sizes from scripts cannot overflow.
  const int64_t l = r.left, t = r.top, R = r.right, B = r.bottom, c = corner;
  auto fillBox = [&](uint32_t v, int64_t a, int64_t b, int64_t cc, int64_t d) {
    CRect e(Saturate(a), Saturate(b), Saturate(cc), Saturate(d));
    Fill(v, &e);
  };
  auto setPixel = [&](uint32_t v, int64_t px, int64_t py) {
    if (px >= 0 && px < width_ && py >= 0 && py < height_)
      SetPixel(v, static_cast<int32_t>(px), static_cast<int32_t>(py));
  };
  fillBox(line, l + c, t, R - c, t + 1);
  fillBox(line, l + c, B - 1, R - c, B);
  fillBox(line, l, t + c, l + 1, B - c);
  fillBox(line, R - 1, t + c, R, B - c);
  if (c >= 2) {
    // Steps whose rows (t + i at the top, B - i - 1 at the bottom) both miss
    // the surface draw nothing; only the two runs of steps that can touch it
    // are visited, in the same increasing order, so a huge corner is cheap.
    int64_t runs[2][2] = {{std::max<int64_t>(1, -t), std::min<int64_t>(c - 1, height_ - 1 - t)},
                          {std::max<int64_t>(1, B - height_), std::min<int64_t>(c - 1, B - 1)}};
    // With the runs sorted by their start, next can skip the steps that both contain, so a step is
    // not drawn twice.
    if (runs[1][0] < runs[0][0]) std::swap(runs[0], runs[1]);
    int64_t next = 1;
    for (const auto& run : runs) {
      for (int64_t i = std::max(run[0], next); i <= run[1]; ++i) {
        const int64_t k = c - i;
        setPixel(line, l + k, t + i);
        setPixel(line, R - k - 1, t + i);
        if (fill) fillBox(fill, l + k + 1, t + i, R - k - 1, t + i + 1);
        setPixel(line, l + k, B - i - 1);
        setPixel(line, R - k - 1, B - i - 1);
        if (fill) fillBox(fill, l + k + 1, B - i - 1, R - k - 1, B - i);
      }
      next = std::max(next, run[1] + 1);
    }
    if (fill) fillBox(fill, l + 1, t + c, R - 1, B - c);
  } else if (fill) {
    fillBox(fill, l + 1, t + 1, R - 1, B - 1);
  }
}

void CSurface::SetPixel(uint32_t value, int32_t px, int32_t py) {
  if (uint32_t* p = FullRect().Contains(px, py) ? PixelAddress(px, py, 1) : nullptr) *p = value;
}

// ---------------------------------------------------------------------------
// Draw and the blits
// ---------------------------------------------------------------------------

bool CSurface::ClipBlit(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy, CRect* src,
                        int32_t* outX, int32_t* outY) const {
  if (!pixels_ || !source.pixels_) return false;
  CRect s = sourceRect;
  s.Intersect(source.FullRect());
  if (s.IsEmpty()) return false;
  // Destination of s, clipped to this surface, mapped back.
  int64_t ox = int64_t{dx} - sourceRect.left, oy = int64_t{dy} - sourceRect.top;
  // Clipping is done in destination coordinates and then undone by the same offset. A source 10
  // wide drawn at dx -3 covers columns 0 to 6 here and is read from column 3 on.
  int64_t l = std::max<int64_t>(s.left + ox, 0), t = std::max<int64_t>(s.top + oy, 0);
  int64_t r = std::min<int64_t>(s.right + ox, width_), b = std::min<int64_t>(s.bottom + oy, height_);
  if (r - l < 1 || b - t < 1) return false;
  *src = CRect(static_cast<int32_t>(l - ox), static_cast<int32_t>(t - oy), static_cast<int32_t>(r - ox),
               static_cast<int32_t>(b - oy));
  *outX = static_cast<int32_t>(l);
  *outY = static_cast<int32_t>(t);
  return true;
}

namespace {

// Runs fn(dstRow, srcRow, count) over the rows of a clipped blit. Rows are
// stored bottom up, so the last row comes first: memory is walked forwards.
template <typename Fn>
void ForRows(CSurface& dst, const CSurface& src, const CRect& s, int32_t dx, int32_t dy, Fn fn) {
  // The area must already be clipped against both surfaces, as ClipBlit does, because the row
  // addresses go to fn without a null test.
  const int32_t w = s.Width();
  for (int32_t row = s.Height() - 1; row >= 0; --row) {
    uint32_t* d = dst.PixelAddress(dx, dy + row, w);
    const uint32_t* p = src.PixelAddress(s.left, s.top + row, w);
    fn(d, p, static_cast<size_t>(w));
  }
}

// The outline: the source area a (destination coordinates, source (0, 0) at
// px, py) drawn as a silhouette moved one pixel right, left, up and down, in
// that order. Each destination pixel takes its four neighbours in one sweep;
// the result is that of the four separate blits, since every one of them
// reads only the source. Clear source pixels change nothing, so a neighbour
// outside a counts as clear.
void DrawEdge(CSurface& dst, const CSurface& src, const CRect& a, int32_t px, int32_t py, uint32_t g) {
  const uint32_t k = src.colour;
  const bool black = k == CSurface::kBlack;
  const uint32_t e = blitref::SilhouetteWeight(k, g);
  auto pixel = [&](uint32_t s, uint32_t d) {
    return black ? blitref::SilhouetteBlackPixel(s, d, g) : blitref::SilhouetteColourPixel(s, d, e, k);
  };
  // The source row under destination row y, from column a.left; null outside a.
  auto sourceRow = [&](int64_t y) -> const uint32_t* {
    if (y < a.top || y >= a.bottom) return nullptr;
    return src.PixelAddress(a.left - px, static_cast<int32_t>(y) - py, a.Width());
  };
  // The outline reaches one pixel past a on each side, held only to the destination's borders.
  const int64_t x0 = std::max<int64_t>(0, int64_t{a.left} - 1), x1 = std::min<int64_t>(dst.Width(), int64_t{a.right} + 1);
  const int64_t y0 = std::max<int64_t>(0, int64_t{a.top} - 1), y1 = std::min<int64_t>(dst.Height(), int64_t{a.bottom} + 1);
  // Columns whose left and right neighbours are both inside a go to the row
  // kernel; the at most four others are done one by one.
  const int64_t inner0 = int64_t{a.left} + 1, inner1 = std::max(inner0, int64_t{a.right} - 1);
  auto inside = [&](int64_t x) { return x >= a.left && x < a.right; };
  for (int64_t y = y1 - 1; y >= y0; --y) {
    uint32_t* d = dst.PixelAddress(0, static_cast<int32_t>(y), dst.Width());
    const uint32_t* mid = sourceRow(y);
    const uint32_t* down = sourceRow(y + 1);
    const uint32_t* up = sourceRow(y - 1);
    auto one = [&](int64_t x) {
      uint32_t v = d[x];
      // A silhouette moved right takes its pixel from the column to the left, hence x - 1 first;
      // the one moved up takes it from the row below. Each blend works on the result of the one
      // before, so the order must stay.
      if (mid && inside(x - 1)) v = pixel(mid[x - 1 - a.left], v);
      if (mid && inside(x + 1)) v = pixel(mid[x + 1 - a.left], v);
      if (down && inside(x)) v = pixel(down[x - a.left], v);
      if (up && inside(x)) v = pixel(up[x - a.left], v);
      d[x] = v;
    };
    for (int64_t x = x0; x < std::min(x1, inner0); ++x) one(x);
    if (inner0 < inner1) {
      const size_t skip = static_cast<size_t>(inner0 - a.left), n = static_cast<size_t>(inner1 - inner0);
      const uint32_t* m = mid ? mid + skip : nullptr;
      const uint32_t* b = down ? down + skip : nullptr;
      const uint32_t* t = up ? up + skip : nullptr;
      if (black)
        blit::SilhouetteEdgeBlackRow(d + inner0, m, b, t, n, g);
      else
        blit::SilhouetteEdgeColourRow(d + inner0, m, b, t, n, e, k);
    }
    for (int64_t x = std::max(x0, inner1); x < x1; ++x) one(x);
  }
}

}  // namespace

// This blend does not touch dirty; Draw has added the area before it calls.
void CSurface::BlendOver(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy) {
  CRect s;
  int32_t px, py;
  if (!ClipBlit(source, sourceRect, dx, dy, &s, &px, &py)) return;
  const uint32_t g = source.opacity;
  ForRows(*this, source, s, px, py, [g](uint32_t* d, const uint32_t* p, size_t n) { blit::BlendOverRow(d, p, n, g); });
}

void CSurface::BlendLayer(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy) {
  CRect s;
  int32_t px, py;
  if (!ClipBlit(source, sourceRect, dx, dy, &s, &px, &py)) return;
  const uint32_t g = source.opacity;
  ForRows(*this, source, s, px, py, [g](uint32_t* d, const uint32_t* p, size_t n) { blit::BlendLayerRow(d, p, n, g); });
}

void CSurface::BlendAlpha(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy) {
  CRect s;
  int32_t px, py;
  if (!ClipBlit(source, sourceRect, dx, dy, &s, &px, &py)) return;
  ForRows(*this, source, s, px, py, [](uint32_t* d, const uint32_t* p, size_t n) { blit::BlendAlphaRow(d, p, n); });
}

void CSurface::CopyFaded(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy) {
  CRect s;
  int32_t px, py;
  if (!ClipBlit(source, sourceRect, dx, dy, &s, &px, &py)) return;
  const uint32_t g = source.opacity, k = source.colour;
  // The two ends of the fade need no mixing: at 0 only the source's colour remains, at 255 only
  // its pixels.
  if (g == 0) {
    CRect area = CRect::FromSize(px, py, s.Width(), s.Height());
    Fill(k, &area);
  } else if (g == 255) {
    ForRows(*this, source, s, px, py, [](uint32_t* d, const uint32_t* p, size_t n) { blit::CopyRow(d, p, n); });
  } else {
    ForRows(*this, source, s, px, py,
            [g, k](uint32_t* d, const uint32_t* p, size_t n) { blit::CopyFadedRow(d, p, n, g, k); });
  }
}

void CSurface::Silhouette(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy) {
  SilhouetteWith(source, sourceRect, dx, dy, source.opacity);
}

// Takes the strength as a parameter, so that Draw can cast its shadow at 128 whatever the source's
// opacity.
void CSurface::SilhouetteWith(const CSurface& source, const CRect& sourceRect, int32_t dx, int32_t dy,
                              uint8_t g) {
  CRect s;
  int32_t px, py;
  if (!ClipBlit(source, sourceRect, dx, dy, &s, &px, &py)) return;
  const uint32_t k = source.colour;
  if (k == kBlack) {
    ForRows(*this, source, s, px, py,
            [g](uint32_t* d, const uint32_t* p, size_t n) { blit::SilhouetteBlackRow(d, p, n, g); });
  } else {
    // Adding 255 before the shift keeps full values full: 255 and 255 give 65280 >> 8 = 255, while
    // 255 and 128 give 128. A zero on either side still gives 0.
    const uint32_t e = ((k >> 24) * g + 255) >> 8;
    ForRows(*this, source, s, px, py,
            [e, k](uint32_t* d, const uint32_t* p, size_t n) { blit::SilhouetteColourRow(d, p, n, e, k); });
  }
}

// Places the source at (px, py) plus its own x and y. Outline and shadow must come before the
// picture, which then covers them where they overlap; dirty is widened for each, as they reach
// beyond the picture's area.
void CSurface::Draw(const CSurface& sourceIn, int32_t px, int32_t py, const CRect* clip) {
  if (sourceIn.UseAlpha() && sourceIn.opacity == 0) return;
  if (!pixels_ || !sourceIn.pixels_) return;
  // Drawing a surface onto itself reads from a snapshot.
  CSurface snapshot;
  if (&sourceIn == this) snapshot.CopyFrom(this);
  const CSurface& source = (&sourceIn == this) ? snapshot : sourceIn;

  CRect D = FullRect();
  if (clip) D.Intersect(*clip);
  const int32_t P_x = Saturate(int64_t{px} + source.x), P_y = Saturate(int64_t{py} + source.y);
  CRect A = source.FullRect();
  A.Offset(P_x, P_y);
  A.Intersect(D);
  if (A.IsEmpty()) return;
  dirty.Union(A);
  const int32_t dx = A.left, dy = A.top;
  // Moving A back by the same offset gives the area to read: for a picture placed at x -5, A
  // starts at 0 and S at 5.
  CRect S = A;
  S.Offset(-P_x, -P_y);

  if (source.Edge()) {
    DrawEdge(*this, source, A, P_x, P_y, source.opacity);
    CRect grown = A;
    grown.Inflate(1);
    dirty.Union(grown);
  }
  if (source.Shadow()) {
    SilhouetteWith(source, S, dx + 4, dy + 4, 128);
    CRect moved = A;
    moved.Offset(4, 4);
    dirty.Union(moved);
  }
  if (source.UseAlpha()) {
    // A target that uses alpha itself gets BlendLayer. Otherwise the source's opacity matters only
    // below 255, and BlendAlpha, which takes no opacity, serves the full case.
    if (UseAlpha())
      BlendLayer(source, S, dx, dy);
    else if (source.opacity < 255)
      BlendOver(source, S, dx, dy);
    else
      BlendAlpha(source, S, dx, dy);
  } else {
    CopyFaded(source, S, dx, dy);
  }
}

// Hands over the whole bottom-up buffer, not a copy of the area; only the rectangle is clipped,
// and it counts rows from the top.
void CSurface::Present(platform::IDisplayOutput* output, const CRect* area) const {
  if (!output || !pixels_) return;
  CRect r = area ? *area : FullRect();
  r.Intersect(FullRect());
  if (r.IsEmpty()) return;
  platform::PresentRect pr;
  pr.left = r.left;
  pr.top = r.top;
  pr.right = r.right;
  pr.bottom = r.bottom;
  output->Present(pixels_.get(), width_, height_, width_, pr);
}

// ---------------------------------------------------------------------------
// Layer record
// ---------------------------------------------------------------------------

std::vector<uint8_t> CSurface::SaveRecord() const {
  if (!pixels_) return {};
  const size_t len = strnlen(name_, kNameSize - 1);
  const uint8_t n = len ? static_cast<uint8_t>(len + 1) : 0;
  // The fixed part is 40 bytes, followed by the name and its terminator if there is a name. Pixels
  // are not written: a layer without a name comes back from LoadRecord as a surface filled with
  // colour.
  CByteWriter w;
  w.I32(x);
  w.I32(y);
  w.I32(width_);
  w.I32(height_);
  w.U32(colour);
  w.U8(filterType);
  w.Zeros(3);
  w.Bytes(filterParams, 4);
  w.U8(flags);
  w.U8(opacity);
  w.Zeros(2);
  w.U32(contentKind);
  // The name length with its terminator takes the place of the lowest byte of reserved, and
  // LoadRecord reads the four bytes as one number. A name of three letters gives 4, no name gives
  // 0.
  w.U8(n);
  w.U8(static_cast<uint8_t>(reserved >> 8));
  w.U8(static_cast<uint8_t>(reserved >> 16));
  w.U8(static_cast<uint8_t>(reserved >> 24));
  if (n) {
    w.Bytes(name_, len);
    w.U8(0);
  }
  return std::move(w.bytes());
}

// Reads the whole record before touching the surface, so a record that is too short returns false
// and leaves the old content in place.
bool CSurface::LoadRecord(const uint8_t* record, size_t size, const ImageSources& sources) {
  CByteReader r(record, size);
  const int32_t rx = r.I32(), ry = r.I32(), rw = r.I32(), rh = r.I32();
  const uint32_t rcolour = r.U32();
  const uint8_t rfilter = r.U8();
  r.Skip(3);
  uint8_t rparams[4] = {};
  r.Bytes(rparams, 4);
  const uint8_t rflags = r.U8(), ropacity = r.U8();
  r.Skip(2);
  const uint32_t rkind = r.U32();
  const uint32_t rreserved = r.U32();  // low byte: n
  const uint8_t n = static_cast<uint8_t>(rreserved);
  char file[kNameSize] = {};
  if (!r.ok() || (n && !r.Bytes(file, n))) return false;
  file[n ? n - 1 : 0] = '\0';  // the stored terminator, forced

  Reset();
  if (n == 0) {
    if (Create(rw, rh)) Fill(rcolour);
  } else {
    // An unreadable picture was reported; the surface stays empty.
    static_cast<void>(LoadImage(sources, file, 100, 0, false));
  }
  // These are set only now because Create starts with Reset, which would wipe position, flags and
  // opacity.
  x = rx;
  y = ry;
  colour = rcolour;
  filterType = rfilter;
  std::memcpy(filterParams, rparams, 4);
  flags = rflags;
  opacity = ropacity;
  contentKind = rkind;
  reserved = rreserved;
  ApplyFilter(filterType, filterParams[0], filterParams[1], filterParams[2], filterParams[3]);
  MarkDirty();
  return IsCreated();
}
