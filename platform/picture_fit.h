// Where the picture lies in the window's drawable area, and the mapping of
// pointer positions back to picture (client) coordinates.
#pragma once

namespace platform {

struct CPictureFit {
  // The picture's size and the placed rectangle in output pixels.
  int pictureWidth = 0, pictureHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;

  // In a window the picture sits one to one at the client origin; in full
  // screen it is scaled to fit the output, keeping its aspect ratio, and
  // centred with black bars.
  static CPictureFit Place(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                           bool scaleToFit);

  // Output pixel -> picture coordinate. Points on the bars map outside the
  // picture (negative or beyond its size), as a pointer outside a window's
  // client area does.
  void ToPicture(int outX, int outY, int* picX, int* picY) const;
  // Picture coordinate -> the output pixel at the centre of its cell.
  void ToOutput(int picX, int picY, int* outX, int* outY) const;
};

}  // namespace platform
