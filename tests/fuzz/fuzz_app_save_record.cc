// A save file from anywhere, as loading a game takes it: the checks, then
// (when they pass) applying the whole record, its scene again, freezing it
// into an object, and capturing the result, which must itself pass. The
// game holds one script and one picture that records may name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/save_data.h"
#include "engine/script.h"
#include "engine/system_store.h"
#include "media/file_source.h"

namespace {

class CFiles : public IFileSource {
 public:
  CFiles() {
    const char script[] = "/WAIT [10]\r\n/WAIT [20]\r\n";
    files_["main.scx"].assign(script, script + sizeof script - 1);
    // A 4 x 2 24-bit picture.
    std::vector<uint8_t>& bmp = files_["bg\\a.bmp"];
    bmp = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    bmp.resize(78, 0x5A);
    std::memset(bmp.data() + 30, 0, 24);
  }
  std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) override {
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    auto bytes = std::make_unique<uint8_t[]>(it->second.size() + 1);
    std::memcpy(bytes.get(), it->second.data(), it->second.size());
    *outSize = static_cast<uint32_t>(it->second.size());
    return bytes;
  }
  bool FileExists(const char* name) override { return files_.count(name) != 0; }

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CFiles files;
  // Its own copy, so that a read past the end shows.
  std::unique_ptr<uint8_t[]> record(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(record.get(), data, size);

  // Hostile input fails anywhere; only a crash or a broken check counts.
  static_cast<void>(RecordDate(record.get(), size));
  static_cast<void>(RecordComment(record.get(), size));
  if (!CheckSaveRecord(record.get(), size)) return 0;

  CSystemStore store;
  GameServices services;
  services.files = &files;
  services.store = &store;
  CGameSystem game(services);
  game.script->SetFatalHandler([] {});
  static_cast<void>(game.script->LoadMainScript("main.scx"));

  if (!ApplyState(game, record.get(), size, true, true, true)) std::abort();
  if (!RebuildScreen(game, record.get(), size, 50)) std::abort();
  static_cast<void>(ApplyState(game, record.get(), size, false, true, false));
  static_cast<void>(SetRecordComment(record.get(), size, "fuzz"));

  const SaveRecord again = CaptureState(game, platform::LocalTime{2024, 1, 2, 3, 4, 5});
  if (!CheckSaveRecord(again.data.get(), again.size)) std::abort();
  return 0;
}
