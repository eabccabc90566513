/*
 * Explains, in sentences for the lint report, how the engine's rendering of a picture departs from
 * an image viewer's. The raw header bytes are parsed here independently, giving the viewer's
 * reading of the file, while ReadImageInfo and CSurface::DecodeImage supply the engine's.
 * PictureDifferences then sets the two side by side. It first handles a picture that cannot be
 * read, then one that decodes to nothing visible, and last one that shows but looks wrong; the
 * first two end the check, since finer differences no longer matter there.
 */
#include "picture_check.h"

#include <cstdio>

#include "graphics/image.h"
#include "graphics/surface.h"

namespace {

// Little-endian read that yields 0 when the field runs past the end, so callers can probe a
// truncated header without checking each offset. A 0 may therefore mean a missing field.
uint32_t U16At(const uint8_t* data, size_t size, size_t at) {
  return at + 2 <= size ? uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 : 0;
}

uint32_t U32At(const uint8_t* data, size_t size, size_t at) {
  // Bytes 78 56 34 12 give 0x5678 for the low half and 0x1234 for the high half, hence 0x12345678.
  return at + 4 <= size ? U16At(data, size, at) | U16At(data, size, at + 2) << 16 : 0;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The fields a viewer reads and the engine does not: why a picture looks
// different there.
struct ViewerHeader {
  bool rle = false;
  bool paletted = false;
  bool foreign = false;     // not BMP or TGA at all
  const char* kind = "";    // for the sentences: "BMP", "TGA", "PNG" ...
  // TGA
  bool topFirst = false;
  bool rightToLeft = false;
  size_t pixelOffset = 0;  // where a viewer finds the pixels; 0: not known
  uint32_t idLength = 0;
  // BMP
  bool masks = false;
  uint32_t red = 0, green = 0, blue = 0;
};

// Signatures are tested first because a TGA has none at its start: whatever is left with at least
// 18 bytes, the size of a TGA header, is taken for one. Shorter unknown data keeps the defaults,
// with an empty kind.
ViewerHeader ReadViewerHeader(const uint8_t* data, size_t size) {
  ViewerHeader h;
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
    h.foreign = true;
    h.kind = "PNG";
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    h.foreign = true;
    h.kind = "JPEG";
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    h.kind = "BMP";
    const uint32_t compression = U32At(data, size, 30);
    const uint32_t depth = U16At(data, size, 28);
    h.rle = compression == 1 || compression == 2;
    h.paletted = depth <= 8;
    // Compression 4 and 5 mean the pixel area holds a whole JPEG or PNG stream, so the file counts
    // as foreign despite its BMP signature.
    h.foreign = compression == 4 || compression == 5;
    if (h.foreign) h.kind = compression == 4 ? "BMP holding a JPEG" : "BMP holding a PNG";
    // BI_BITFIELDS and BI_ALPHABITFIELDS: the masks follow the 40-byte
    // header, or are part of a longer one, at the same place either way.
    if (depth == 32 && (compression == 3 || compression == 6) && size >= 66) {
      h.red = U32At(data, size, 54);
      h.green = U32At(data, size, 58);
      h.blue = U32At(data, size, 62);
      // Blue in the lowest byte, then green, then red is the byte order the engine assumes, so
      // masks that say the same are no difference. The last mask fills bytes 62 to 65, hence the
      // minimum of 66.
      h.masks = h.red != 0x00FF0000u || h.green != 0x0000FF00u || h.blue != 0x000000FFu;
    }
  } else if (size >= 18) {
    h.kind = "TGA";
    h.idLength = data[0];
    const uint32_t mapType = data[1], imageType = data[2];
    const uint32_t mapLength = U16At(data, size, 5), mapEntryBits = data[7];
    // Types 9 to 11 are the run-length forms of 1 to 3, which is why 1 and 9 both count as
    // paletted below.
    h.rle = imageType >= 9 && imageType <= 11;
    h.paletted = imageType == 1 || imageType == 9;
    h.topFirst = (data[17] & 0x20) != 0;
    h.rightToLeft = (data[17] & 0x10) != 0;
    // Entry bits round up to whole bytes, so 15-bit entries take 2. A 10-byte identification field
    // and 256 entries of 24 bits give 18 + 10 + 768 = 796.
    h.pixelOffset = 18 + h.idLength + (mapType == 1 ? mapLength * ((mapEntryBits + 7) / 8) : 0);
  }
  return h;
}

}  // namespace

std::vector<std::string> PictureDifferences(const uint8_t* data, size_t size) {
  std::vector<std::string> found;
  const ViewerHeader viewer = ReadViewerHeader(data, size);
  ImageInfo info;
  if (!ReadImageInfo(data, size, &info)) {
    std::string why = viewer.foreign ? std::string(viewer.kind) + " file; the engine reads only BMP and TGA"
                      : viewer.rle   ? std::string("RLE-compressed ") + viewer.kind + "; the engine reads only uncompressed pixels"
                                     : std::string("its header, size or pixel rows are not what the engine reads");
    found.push_back("cannot be decoded (" + why + "): the engine shows nothing in its place");
    return found;
  }

  CSurface picture;
  // The caller gets an empty list here, the same result as for a picture without differences.
  if (!picture.DecodeImage(data, size, 100, 0, false)) return found;  // no room to look: nothing known
  bool anyAlpha = false;
  // Alpha is the top byte of a decoded pixel. One non-zero value is enough to call the picture
  // visible, so the loop stops there.
  for (size_t i = 0; i < picture.PixelCount() && !anyAlpha; ++i) anyAlpha = picture.Pixels()[i] >> 24;
  const std::string depth = std::to_string(info.depth) + "-bit";
  if (!anyAlpha) {
    if (viewer.foreign) {
      found.push_back(std::string(viewer.kind) + " file: the engine draws nothing (transparent)");
    } else if (info.depth == 32 && !viewer.rle) {
      found.push_back("32-bit picture whose alpha is 0 everywhere: the engine draws it fully transparent, where "
                      "an image viewer shows it opaque");
    } else {
      const std::string what = viewer.rle        ? "RLE-compressed " + depth + " " + viewer.kind
                               : viewer.paletted ? "paletted " + depth + " " + viewer.kind
                                                 : depth + " " + viewer.kind;
      found.push_back(what + ": the engine draws only uncompressed 24- and 32-bit pixels, so it draws nothing "
                             "(transparent)");
    }
    return found;
  }
  if (viewer.foreign) {
    found.push_back(std::string(viewer.kind) + " file read as a TGA: the engine shows noise");
    return found;
  }
  // No return here: a compressed TGA can also be flipped, mirrored or shifted, and each adds its
  // own sentence.
  if (viewer.rle) {
    found.push_back("RLE-compressed " + std::string(viewer.kind) +
                    ": the engine takes the packets for pixels and shows a garbled picture");
  }
  if (viewer.masks) {
    found.push_back("32-bit BMP with colour masks red " + Hex(viewer.red) + ", green " + Hex(viewer.green) +
                    ", blue " + Hex(viewer.blue) +
                    ": the engine reads every pixel as blue, green, red, alpha bytes, so its colours are wrong");
  }
  if (!info.isBmp) {
    if (viewer.topFirst && !info.topDown)
      found.push_back("TGA stored from the top row down: the engine shows it upside down");
    if (viewer.rightToLeft) found.push_back("TGA stored right to left: the engine shows it mirrored");
    // With an engine offset of 18 and a 10-byte identification field, the viewer starts at 28 and
    // the reported shift is 10.
    if (viewer.pixelOffset != info.dataOffset) {
      const size_t shift = viewer.pixelOffset - info.dataOffset;
      found.push_back("TGA with " + std::to_string(shift) + " bytes before its pixels" +
                      (viewer.idLength ? " (an identification field)" : " (a colour map)") +
                      ": the engine takes them for pixels, so the picture is shifted by " +
                      std::to_string(shift) + " bytes");
    }
  }
  return found;
}
