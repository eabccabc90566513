// The running game's variables: 128 named text variables and 2048 one-bit
// flags, kept as the 3328-byte image that save data stores byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CByteReader;
class CByteWriter;

namespace platform {
class IMessageBox;
}

class CWorkMemory {
 public:
  static constexpr int kVariableCount = 128;
  static constexpr int kFlagCount = 2048;
  static constexpr int kValueSize = 16;  // 15 bytes + NUL
  static constexpr int kNameSize = 8;    // 7 bytes + NUL
  static constexpr int kFlagBytes = kFlagCount / 8;
  static constexpr size_t kImageSize = kFlagBytes + kVariableCount * (kValueSize + kNameSize);  // 3328
  static constexpr int kMaxTokens = 64;
  // Lookup's answer for an all-digit name: kFlagIndex + flag number.
  static constexpr int kFlagIndex = kVariableCount;
  // An all-digit name beyond the last flag gives this index; it reads as 0
  // and is never written.
  static constexpr int kNoFlagIndex = kFlagIndex + kFlagCount;

  // The box service for the store's two complaints; null prints nothing.
  explicit CWorkMemory(platform::IMessageBox* messageBox = nullptr);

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

  bool GetFlag(int n) const;
  void SetFlag(int n);
  void ResetFlag(int n);
  void ClearFlags();

  int32_t Evaluate(const char* text);

  // The 3328-byte image: flags, values, names.
  void SaveImage(uint8_t* out) const;
  bool LoadImage(const uint8_t* data, size_t size);
  void SaveImage(CByteWriter& out) const;
  // Reads the image; on a short buffer nothing changes and false is returned.
  bool LoadImage(CByteReader& in);

  // atoi as the scripts know it: leading blanks, a sign, then digits; no
  // digits gives 0, and a number beyond 32 bits saturates.
  static int32_t ToNumber(std::string_view text);

 private:
  struct Token {
    const char* text = nullptr;
    size_t size = 0;
    std::string_view view() const { return {text, size}; }
  };
  struct TokenList {
    Token tokens[kMaxTokens];
    int count = 0;
  };

  static void Tokenize(const char* text, TokenList& list);
  int32_t EvaluateFrom(const TokenList& list, int& p);
  void ShowBox(const char* text, const char* caption) const;

  uint8_t flags[kFlagBytes];
  char values[kVariableCount][kValueSize];
  char names[kVariableCount][kNameSize];
  platform::IMessageBox* messageBox_;
};
