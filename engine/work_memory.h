// The running game's variables: 128 named text variables and 2048 one-bit
// flags, kept as the 3328-byte image that save data stores byte for byte,
// and the expression evaluator that reads and assigns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/variable_store.h"

// The store itself is the shared variable store; only the evaluator and its
// second complaint are the work memory's own.
class CWorkMemory : private CVariableStore<2048> {
  using Store = CVariableStore<2048>;

 public:
  using Store::kFlagBytes;
  using Store::kFlagCount;
  using Store::kFlagIndex;
  using Store::kImageSize;
  using Store::kNameSize;
  using Store::kNoFlagIndex;
  using Store::kValueSize;
  using Store::kVariableCount;
  static constexpr int kMaxTokens = 64;

  // The box service for the store's two complaints; null prints nothing.
  explicit CWorkMemory(platform::IMessageBox* messageBox = nullptr) : Store(messageBox) {}

  using Store::SetMessageBox;

  // All flags clear, every value "0", every name empty.
  using Store::Reset;

  // Slot 0..127, flag index 128 + n for an all-digit name, or -1. A null name
  // gives the first free slot (or -1).
  using Store::Lookup;
  using Store::Get;
  using Store::GetText;  // "" for an index outside 0..127
  using Store::GetName;  // "" for an index outside 0..127
  // Stores up to 15 bytes of value (the rest of the 16-byte field is zero),
  // never half of a two-byte character.
  using Store::Set;
  using Store::SetNumber;  // Set of the decimal text

  using Store::ClearFlags;
  using Store::GetFlag;
  using Store::ResetFlag;
  using Store::SetFlag;

  int32_t Evaluate(const char* text);

  // The 3328-byte image: flags, values, names. Loading a short buffer
  // changes nothing and gives false.
  using Store::LoadImage;
  using Store::SaveImage;

  // atoi as the scripts know it: leading blanks, a sign, then digits; no
  // digits gives 0, and a number beyond 32 bits saturates.
  static int32_t ToNumber(std::string_view text) { return variable_text::ToNumber(text); }

  // The tokens of an expression as the evaluator splits it (words and
  // operators, pointing into `text`), at most `capacity` of them: the
  // number stored. The evaluator keeps kMaxTokens; a caller that asks for
  // one more learns whether the text holds more than it keeps.
  static int SplitTokens(const char* text, std::string_view* out, int capacity);

 private:
  struct TokenList {
    std::string_view tokens[kMaxTokens];
    int count = 0;
  };

  int32_t EvaluateFrom(const TokenList& list, int& p);
  void ShowNoTarget() const;
};

static_assert(CWorkMemory::kImageSize == 3328);
