// Arbitrary bytes as a script: preprocess them, parse every command with
// its arguments against a work memory, visit every label, and take the
// script state record back and forth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/script.h"
#include "engine/work_memory.h"
#include "media/file_source.h"

namespace {

class COneFile : public IFileSource {
 public:
  COneFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    if (std::strcmp(name, "fuzz.scx") != 0) return nullptr;
    auto buffer = std::make_unique<uint8_t[]>(size_ ? size_ : 1);
    if (size_) std::memcpy(buffer.get(), data_, size_);
    *outSize = static_cast<uint32_t>(size_);
    return buffer;
  }
  bool FileExists(const char* name) override { return std::strcmp(name, "fuzz.scx") == 0; }

 private:
  const uint8_t* data_;
  size_t size_;
};

class CSink : public IScriptObserver {
 public:
  void OnLabel(uint32_t offset, const char* name, int32_t index, bool stored) override {
    sum += offset + static_cast<uint32_t>(index) + (stored ? 1u : 0u) + std::strlen(name);
  }
  void OnNote(ScriptNote note, uint32_t offset) override { sum += offset + static_cast<uint32_t>(note); }
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COneFile files(data, size);
  CWorkMemory memory;
  memory.Set("A", "5");
  memory.Set("name", "\x82\xA0\x82\xA2");
  memory.Set("long", "123456789012345");
  memory.SetFlag(3);
  CSink sink;
  CScript script(&memory, &files, nullptr);
  script.SetFatalHandler([] {});
  script.SetObserver(&sink);
  if (!script.LoadMainScript("fuzz.scx")) return 0;

  uint32_t sum = 0;
  while (script.Advance(1, true)) {
    const ScriptArgs& a = script.Args();
    for (int32_t v : {a.opcode, a.target1, a.target2, a.value, a.pair1, a.pair2, a.box[3]})
      sum += static_cast<uint32_t>(v);
    sum += static_cast<uint32_t>(std::strlen(a.text) + std::strlen(a.label) + std::strlen(a.string1) +
                                 std::strlen(a.string2));
    if (a.label[0]) {
      // Hostile input fails anywhere; only a crash or a broken check counts.
      if (script.CallLabel(a.label)) static_cast<void>(script.ReturnFromLabel());
      // The return parses the calling command again; step past it.
    }
  }
  for (int e = 0; e < CScript::kLabelCount; ++e) {
    const CScript::Label* label = script.GetLabel(e);
    if (label->index >= 0) static_cast<void>(script.GotoLabel(label->name));
  }

  size_t stateSize = 0;
  std::unique_ptr<uint8_t[]> state = script.SaveState(&stateSize);
  CScript restored(&memory, &files, nullptr);
  restored.SetFatalHandler([] {});
  restored.RestoreState(state.get(), stateSize);
  // Hostile input fails anywhere; only a crash or a broken check counts.
  static_cast<void>(restored.Advance(1, true));
  // A record made of the input itself.
  if (size >= CScript::kStateSize) restored.RestoreState(data, size);

  volatile uint32_t keep = sum + sink.sum;
  (void)keep;
  return 0;
}
