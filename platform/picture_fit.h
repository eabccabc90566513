// Where the picture lies in the window's drawable area, and the mapping of
// pointer positions back to picture (client) coordinates.
#pragma once

#include "platform/platform.h"

namespace platform {

struct CPictureFit {
  // The picture's size and the placed rectangle in output pixels.
  int pictureWidth = 0, pictureHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;

  // The placement of a window that is never scaled: one to one at the
  // client origin, or (scaleToFit) as kLinear places it.
  static CPictureFit Place(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                           bool scaleToFit);

  // The picture in a resizable window or on a full screen, centred with
  // black bars, its aspect ratio kept. kNearest: the largest whole multiple
  // that fits; an output too small for the picture itself scales it down
  // to fit (no whole steps then). kLinear: the largest size that fits.
  static CPictureFit Place(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                           ScaleFilter filter);

  // Output pixel -> picture coordinate. Points on the bars map outside the
  // picture (negative or beyond its size), as a pointer outside a window's
  // client area does.
  void ToPicture(int outX, int outY, int* picX, int* picY) const;
  // Picture coordinate -> the output pixel at the centre of its cell.
  void ToOutput(int picX, int picY, int* outX, int* outY) const;
};

// A window measured two ways: in points, which pointer positions and window
// sizes use, and in pixels of its drawable area, which the picture is
// placed in. They differ on high-DPI screens (two pixels a point, say).
struct CWindowPixels {
  int pointsWidth = 0, pointsHeight = 0;
  int pixelsWidth = 0, pixelsHeight = 0;

  // A point -> the pixel at its centre, and a pixel -> the point it lies
  // in. Without sizes (0) both are the identity.
  void ToPixels(int pointX, int pointY, int* pixelX, int* pixelY) const;
  void ToPoints(int pixelX, int pixelY, int* pointX, int* pointY) const;

  // A pointer at a window point -> the picture placed by `fit` in the
  // drawable, and a picture coordinate -> a window point that maps back
  // to it wherever a picture pixel is at least a point large (where a
  // point straddles two picture pixels, the one beside it is taken).
  void ToPicture(const CPictureFit& fit, int pointX, int pointY, int* x, int* y) const;
  void FromPicture(const CPictureFit& fit, int x, int y, int* pointX, int* pointY) const;
};

// The largest ScaleOptions::factor a window starts with.
constexpr int kMaxScaleFactor = 16;

// The largest whole scale, from `factor` (1 to kMaxScaleFactor) down to 1,
// at which the picture fits `usableWidth` x `usableHeight`; `factor` itself
// when the usable area is unknown (0), 1 when even the picture does not fit.
int FittingScaleFactor(int factor, int pictureWidth, int pictureHeight, int usableWidth, int usableHeight);

// The size in points a window for the picture starts with: the picture
// times options.factor (1 to kMaxScaleFactor), or with options.fit the
// largest that fits `usableWidth` x `usableHeight` — a whole multiple for
// kNearest, any multiple for kLinear, aspect kept, scaled down when even
// the picture itself does not fit. An unknown usable area (0) gives the
// picture's own size.
void ScaledWindowSize(const ScaleOptions& options, int pictureWidth, int pictureHeight,
                      int usableWidth, int usableHeight, int* width, int* height);

}  // namespace platform
