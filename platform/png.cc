/*
 * Moves 32-bit pixel words between memory and PNG files through libpng. Writing uses the
 * row-by-row interface, whose errors come back through setjmp, while reading uses the simplified
 * png_image interface, whose calls return zero. Each failure returns false and puts a message in
 * the error string when the caller gave one.
 */
#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool WritePng(const std::string& utf8Path, const uint32_t* pixels, int width, int height,
              int pitch, std::string* error) {
  if (!pixels || width <= 0 || height <= 0 || pitch < width) {
    SetError(error, "no picture to write");
    return false;
  }
  FilePtr file(std::fopen(utf8Path.c_str(), "wb"));
  if (!file) {
    SetError(error, utf8Path + ": " + std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    SetError(error, "out of memory");
    return false;
  }
  // Built before setjmp: libpng errors jump back there, and C++ does not allow a jump that skips a
  // live object's destructor. Three bytes a pixel, so width 640 needs 1920.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    SetError(error, utf8Path + ": cannot write PNG");
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Dumps are written often; speed matters more than the last byte.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Widened before multiplying, so a large picture cannot overflow int. The pitch may exceed the
    // width; the extra pixels are skipped.
    const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int x = 0; x < width; ++x) {
      // 0xFF336699 becomes the bytes 33 66 99; the casts drop the higher bits.
      row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    SetError(error, utf8Path + ": " + std::strerror(errno));
    return false;
  }
  // release() hands the file over so that FilePtr does not close it a second time. The result is
  // checked because closing can still report a failed write.
  if (std::fclose(file.release()) != 0) {
    SetError(error, utf8Path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool ReadPng(const std::string& utf8Path, std::vector<uint32_t>* pixels, int* width,
             int* height, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, utf8Path.c_str())) {
    SetError(error, utf8Path + ": " + image.message);
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  // Row stride 0 means tightly packed rows, matching the vector's size. On failure the vector has
  // already been resized, but width and height are left as they were.
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    SetError(error, utf8Path + ": " + image.message);
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

}  // namespace platform
