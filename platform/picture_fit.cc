#include "platform/picture_fit.h"


namespace platform {

namespace {

// Floor division, so that points left of or above the picture stay negative.
int FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

}  // namespace

CPictureFit CPictureFit::Place(int outputWidth, int outputHeight, int pictureWidth,
                               int pictureHeight, bool scaleToFit) {
  CPictureFit f;
  f.pictureWidth = pictureWidth;
  f.pictureHeight = pictureHeight;
  if (!scaleToFit || pictureWidth <= 0 || pictureHeight <= 0 || outputWidth <= 0 ||
      outputHeight <= 0) {
    f.width = pictureWidth;
    f.height = pictureHeight;
    return f;
  }
  // Compare aspect ratios in integers so that an exact fit stays exact.
  long long ow = outputWidth, oh = outputHeight, pw = pictureWidth, ph = pictureHeight;
  if (ow * ph <= oh * pw) {
    f.width = outputWidth;
    f.height = static_cast<int>((ow * ph + pw / 2) / pw);
  } else {
    f.height = outputHeight;
    f.width = static_cast<int>((oh * pw + ph / 2) / ph);
  }
  f.x = (outputWidth - f.width) / 2;
  f.y = (outputHeight - f.height) / 2;
  return f;
}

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

void CPictureFit::ToOutput(int picX, int picY, int* outX, int* outY) const {
  if (pictureWidth <= 0 || pictureHeight <= 0) {
    *outX = picX;
    *outY = picY;
    return;
  }
  *outX = x + FloorDiv((2LL * picX + 1) * width, 2LL * pictureWidth);
  *outY = y + FloorDiv((2LL * picY + 1) * height, 2LL * pictureHeight);
}

}  // namespace platform
