// The named-variable store behind both the running game's work memory and
// the system variable store: 128 text variables of 16 bytes, 128 names of
// 8 bytes and a field of one-bit flags whose size is the only difference
// between the two. Its image is flags, then values, then names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CByteReader;
class CByteWriter;

namespace platform {
class IMessageBox;
}

template <int FlagCount>
class CVariableStore {
  static_assert(FlagCount > 0 && FlagCount % 8 == 0, "flags fill whole bytes");

 public:
  static constexpr int kVariableCount = 128;
  static constexpr int kFlagCount = FlagCount;
  static constexpr int kValueSize = 16;  // 15 bytes + NUL
  static constexpr int kNameSize = 8;    // 7 bytes + NUL
  static constexpr int kFlagBytes = kFlagCount / 8;
  static constexpr size_t kImageSize =
      static_cast<size_t>(kFlagBytes) + kVariableCount * (kValueSize + kNameSize);
  // Lookup's answer for an all-digit name: kFlagIndex + flag number.
  static constexpr int kFlagIndex = kVariableCount;
  // An all-digit name beyond the last flag gives this index; it reads as 0
  // and is never written.
  static constexpr int kNoFlagIndex = kFlagIndex + kFlagCount;

  // The box service for a full store; null shows nothing.
  explicit CVariableStore(platform::IMessageBox* messageBox = nullptr);

  void SetMessageBox(platform::IMessageBox* messageBox) { messageBox_ = messageBox; }

  // All flags clear, every value "0", every name empty.
  void Reset();

  // Slot 0..127, flag index 128 + n for an all-digit name, or -1. A null name
  // gives the first free slot (or -1).
  int Lookup(const char* name) const;
  int Lookup(std::string_view name) const;
  int32_t Get(const char* name) const;
  int32_t Get(std::string_view name) const;
  const char* GetText(int slot) const;  // "" for an index outside 0..127
  const char* GetName(int slot) const;  // "" for an index outside 0..127
  // Stores up to 15 bytes of value (the rest of the 16-byte field is zero).
  int32_t Set(const char* name, const char* value);
  int32_t Set(std::string_view name, std::string_view value);
  int32_t SetNumber(const char* name, int32_t value);  // Set of the decimal text
  int32_t SetNumber(std::string_view name, int32_t value);
  // Writes a slot's value directly, without a lookup; false outside 0..127.
  [[nodiscard]] bool SetText(int slot, std::string_view value);

  // Outside 0..kFlagCount-1 a flag reads as clear and is not written.
  bool GetFlag(int n) const;
  void SetFlag(int n);
  void ResetFlag(int n);
  void ClearFlags();

  // The image: flags, values, names.
  void SaveImage(uint8_t* out) const;  // kImageSize bytes
  void SaveImage(CByteWriter& out) const;
  // On a buffer shorter than the image nothing changes and false is
  // returned. Every field gets a terminator, whatever the bytes held.
  [[nodiscard]] bool LoadImage(const uint8_t* data, size_t size);
  [[nodiscard]] bool LoadImage(CByteReader& in);

 protected:
  // For a store that shows complaints of its own.
  platform::IMessageBox* messageBox() const { return messageBox_; }

 private:
  void ShowFull(std::string_view name) const;

  uint8_t flags[kFlagBytes];
  char values[kVariableCount][kValueSize];
  char names[kVariableCount][kNameSize];
  platform::IMessageBox* messageBox_;
};

namespace variable_text {

// atoi as the scripts know it: leading blanks, a sign, then digits; no
// digits gives 0, and a number beyond 32 bits saturates.
int32_t ToNumber(std::string_view text);

// The longest prefix of `text` (up to its first NUL) that fits in `limit`
// bytes without cutting a two-byte character in half, by the real
// Shift-JIS lead bytes (IsShiftJisLeadByte): the rule of every stored text.
size_t FittingLength(std::string_view text, size_t limit);

// Case-insensitive (ASCII letters only) comparison.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace variable_text

// Instantiated in variable_store.cc for the sizes the program uses: the
// work memory and the system store.
extern template class CVariableStore<2048>;
extern template class CVariableStore<32768>;
