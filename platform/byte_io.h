// Little-endian field-by-field reading and writing of records that reach
// disk (archives, save states, system data, layer records, BMP headers).
// Every read is checked against the bytes actually present; a short buffer
// makes the reader fail instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class CByteReader {
 public:
  CByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }

  bool Seek(size_t pos) {
    if (pos > size_) return ok_ = false;
    pos_ = pos;
    return ok_;
  }
  bool Skip(size_t n) { return Has(n) ? (pos_ += n, true) : false; }

  uint8_t U8() { return Has(1) ? data_[pos_++] : 0; }
  uint16_t U16() {
    if (!Has(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return 0;
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                 (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // Copies n bytes; on a short buffer copies nothing and fails.
  bool Bytes(void* out, size_t n) {
    if (!Has(n)) return false;
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // A fixed-size text field: copies the field and forces a terminating NUL
  // in the last byte of `out` (which must hold n bytes).
  bool Text(char* out, size_t n) {
    if (!Bytes(out, n)) return false;
    if (n) out[n - 1] = '\0';
    return true;
  }

 private:
  bool Has(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class CByteWriter {
 public:
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  size_t size() const { return bytes_.size(); }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // A fixed-size text field: the string up to its NUL, zero-padded to n
  // bytes, always NUL-terminated within the field.
  void Text(const char* s, size_t n) {
    size_t len = s ? strnlen(s, n ? n - 1 : 0) : 0;
    Bytes(s, len);
    Zeros(n - len);
  }

 private:
  std::vector<uint8_t> bytes_;
};
