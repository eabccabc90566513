/*
 * Computes in integer arithmetic how large a picture is drawn and where, and converts positions
 * between window points, drawable pixels and picture coordinates. Place takes its size from
 * FilteredSize, the same routine ScaledWindowSize uses for a fitted window, and centres it. The
 * resulting CPictureFit then drives the mappings, including those of CWindowPixels, which combine
 * it with the ratio of pixels to points. Nothing is kept between calls, and sizes of zero or less
 * are caught before they can become divisors.
 */
#include "platform/picture_fit.h"

#include <algorithm>

namespace platform {

namespace {

// Floor division, so that points left of or above the picture stay negative.
int FloorDiv(long long a, long long b) {
  // C++ division rounds toward zero, so -1 / 4 gives 0; the correction makes it -1. Without it the
  // first bar pixels beside the picture would map to column 0.
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

// The largest size of the picture's aspect that fits the output. Aspect
// ratios are compared in integers so that an exact fit stays exact.
void FitSize(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, int* width,
             int* height) {
  const long long ow = outputWidth, oh = outputHeight, pw = pictureWidth, ph = pictureHeight;
  // Cross-multiplied test of which side limits the size. For 800 x 600 in 1920 x 1080, 1152000
  // exceeds 864000, so the height is 1080 and the width 864000 / 600 = 1440. The derived side is
  // rounded to nearest.
  if (ow * ph <= oh * pw) {
    *width = outputWidth;
    *height = static_cast<int>((ow * ph + pw / 2) / pw);
  } else {
    *height = outputHeight;
    *width = static_cast<int>((oh * pw + ph / 2) / ph);
  }
}

void FilteredSize(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                  ScaleFilter filter, int* width, int* height) {
  if (filter == ScaleFilter::kNearest) {
    // Divides by the picture's size, so callers must rule out zero first. In 2560 x 1440, 800 x
    // 600 gives min(3, 2) = 2, hence 1600 x 1200. A result of 0 means the picture is too large and
    // falls through to FitSize.
    const int k = std::min(outputWidth / pictureWidth, outputHeight / pictureHeight);
    if (k >= 1) {
      *width = k * pictureWidth;
      *height = k * pictureHeight;
      return;
    }
  }
  FitSize(outputWidth, outputHeight, pictureWidth, pictureHeight, width, height);
}

bool Sized(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
  return pictureWidth > 0 && pictureHeight > 0 && outputWidth > 0 && outputHeight > 0;
}

}  // namespace

CPictureFit CPictureFit::Place(int outputWidth, int outputHeight, int pictureWidth,
                               int pictureHeight, bool scaleToFit) {
  if (scaleToFit) {
    return Place(outputWidth, outputHeight, pictureWidth, pictureHeight, ScaleFilter::kLinear);
  }
  CPictureFit f;
  f.pictureWidth = pictureWidth;
  f.pictureHeight = pictureHeight;
  f.width = pictureWidth;
  f.height = pictureHeight;
  return f;
}

CPictureFit CPictureFit::Place(int outputWidth, int outputHeight, int pictureWidth,
                               int pictureHeight, ScaleFilter filter) {
  CPictureFit f;
  f.pictureWidth = pictureWidth;
  f.pictureHeight = pictureHeight;
  // Without usable sizes the picture stays one to one at the origin.
  if (!Sized(outputWidth, outputHeight, pictureWidth, pictureHeight)) {
    f.width = pictureWidth;
    f.height = pictureHeight;
    return f;
  }
  FilteredSize(outputWidth, outputHeight, pictureWidth, pictureHeight, filter, &f.width, &f.height);
  // The placed size never exceeds the output, so the offsets are not negative; an odd leftover
  // pixel goes to the right or bottom bar.
  f.x = (outputWidth - f.width) / 2;
  f.y = (outputHeight - f.height) / 2;
  return f;
}

// Coordinates are doubled so that the half-pixel centre stays an integer. With 800 columns placed
// at x = 240, 1440 wide, output 240 gives 800 / 2880 = 0 and output 239 gives -1.
void CPictureFit::ToPicture(int outX, int outY, int* picX, int* picY) const {
  if (width <= 0 || height <= 0) {
    *picX = outX;
    *picY = outY;
    return;
  }
  // The picture cell under the output pixel's centre.
  *picX = FloorDiv((2LL * (outX - x) + 1) * pictureWidth, 2LL * width);
  *picY = FloorDiv((2LL * (outY - y) + 1) * pictureHeight, 2LL * height);
}

// When the picture is scaled down, several picture pixels share one output pixel, so ToPicture
// need not return the one given here.
void CPictureFit::ToOutput(int picX, int picY, int* outX, int* outY) const {
  if (pictureWidth <= 0 || pictureHeight <= 0) {
    *outX = picX;
    *outY = picY;
    return;
  }
  *outX = x + FloorDiv((2LL * picX + 1) * width, 2LL * pictureWidth);
  *outY = y + FloorDiv((2LL * picY + 1) * height, 2LL * pictureHeight);
}

// At two pixels a point, point 3 becomes pixel 7, and ToPoints takes pixels 6 and 7 both back to
// point 3.
void CWindowPixels::ToPixels(int pointX, int pointY, int* pixelX, int* pixelY) const {
  if (!Sized(pointsWidth, pointsHeight, pixelsWidth, pixelsHeight)) {
    *pixelX = pointX;
    *pixelY = pointY;
    return;
  }
  *pixelX = FloorDiv((2LL * pointX + 1) * pixelsWidth, 2LL * pointsWidth);
  *pixelY = FloorDiv((2LL * pointY + 1) * pixelsHeight, 2LL * pointsHeight);
}

void CWindowPixels::ToPoints(int pixelX, int pixelY, int* pointX, int* pointY) const {
  if (!Sized(pointsWidth, pointsHeight, pixelsWidth, pixelsHeight)) {
    *pointX = pixelX;
    *pointY = pixelY;
    return;
  }
  *pointX = FloorDiv((2LL * pixelX + 1) * pointsWidth, 2LL * pixelsWidth);
  *pointY = FloorDiv((2LL * pixelY + 1) * pointsHeight, 2LL * pixelsHeight);
}

// Points are mapped by their centres straight to the picture, not through a
// whole drawable pixel first: at 1.5 pixels a point that rounding would make
// some picture columns unreachable.
void CWindowPixels::ToPicture(const CPictureFit& fit, int pointX, int pointY, int* x,
                              int* y) const {
  if (fit.width <= 0 || fit.height <= 0) {
    ToPixels(pointX, pointY, x, y);
    return;
  }
  // Unknown window sizes count as one pixel a point, so the placement still applies.
  const bool sized = Sized(pointsWidth, pointsHeight, pixelsWidth, pixelsHeight);
  const long long ptsW = sized ? pointsWidth : 1, ptsH = sized ? pointsHeight : 1;
  const long long pixW = sized ? pixelsWidth : 1, pixH = sized ? pixelsHeight : 1;
  // picture = ((point + 1/2) * pixels / points - placed origin) * picture / placed size
  *x = FloorDiv(((2LL * pointX + 1) * pixW - 2 * ptsW * fit.x) * fit.pictureWidth,
                2 * ptsW * fit.width);
  *y = FloorDiv(((2LL * pointY + 1) * pixH - 2 * ptsH * fit.y) * fit.pictureHeight,
                2 * ptsH * fit.height);
}

void CWindowPixels::FromPicture(const CPictureFit& fit, int x, int y, int* pointX,
                                int* pointY) const {
  if (fit.pictureWidth <= 0 || fit.pictureHeight <= 0) {
    ToPoints(x, y, pointX, pointY);
    return;
  }
  const bool sized = Sized(pointsWidth, pointsHeight, pixelsWidth, pixelsHeight);
  const long long ptsW = sized ? pointsWidth : 1, ptsH = sized ? pointsHeight : 1;
  const long long pixW = sized ? pixelsWidth : 1, pixH = sized ? pixelsHeight : 1;
  // The point under the centre of the picture pixel.
  int px = FloorDiv((2LL * fit.x * fit.pictureWidth + (2LL * x + 1) * fit.width) * ptsW,
                    2LL * fit.pictureWidth * pixW);
  // This first guess can miss by one. At two pixels a point, with the picture doubled and placed
  // at pixel 1, column 0 has its centre at pixel 2 and yields point 1, whose own centre, pixel 3,
  // lies in column 1.
  int py = FloorDiv((2LL * fit.y * fit.pictureHeight + (2LL * y + 1) * fit.height) * ptsH,
                    2LL * fit.pictureHeight * pixH);
  // Each axis maps on its own, so both are checked with one call; a point
  // whose centre falls just beside the picture pixel gives way to its
  // neighbour.
  int bx = 0, by = 0;
  ToPicture(fit, px, py, &bx, &by);
  // Steps one point toward the wanted coordinate: in that example 1 is too far right, so point 0
  // is tried, and it maps back to column 0.
  const int nx = bx == x ? px : px + (bx < x ? 1 : -1);
  const int ny = by == y ? py : py + (by < y ? 1 : -1);
  int cx = 0, cy = 0;
  // The neighbour is kept only if it really maps back; otherwise the first guess stands, as
  // happens where picture pixels are smaller than points and some have no point.
  ToPicture(fit, nx, ny, &cx, &cy);
  *pointX = cx == x ? nx : px;
  *pointY = cy == y ? ny : py;
}

int FittingScaleFactor(int factor, int pictureWidth, int pictureHeight, int usableWidth, int usableHeight) {
  int k = std::clamp(factor, 1, kMaxScaleFactor);
  // An unknown area cannot limit anything, so the clamped factor is returned.
  if (usableWidth <= 0 || usableHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return k;
  while (k > 1 && (int64_t{k} * pictureWidth > usableWidth || int64_t{k} * pictureHeight > usableHeight)) --k;
  return k;
}

void ScaledWindowSize(const ScaleOptions& options, int pictureWidth, int pictureHeight,
                      int usableWidth, int usableHeight, int* width, int* height) {
  *width = pictureWidth;
  *height = pictureHeight;
  if (pictureWidth <= 0 || pictureHeight <= 0) return;
  if (!options.fit) {
    // The usable area is not consulted for a fixed factor; FittingScaleFactor is what lowers one
    // to fit.
    const int k = std::clamp(options.factor, 1, kMaxScaleFactor);
    *width = k * pictureWidth;
    *height = k * pictureHeight;
    return;
  }
  // The outputs already hold the picture's own size here.
  if (usableWidth <= 0 || usableHeight <= 0) return;
  FilteredSize(usableWidth, usableHeight, pictureWidth, pictureHeight, options.filter, width, height);
}

}  // namespace platform
