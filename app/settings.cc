#include "app/settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/save_dir.h"
#include "engine/command.h"
#include "engine/script_args.h"
#include "engine/system_store.h"
#include "engine/work_memory.h"
#include "graphics/display.h"
#include "platform/platform.h"

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

}  // namespace

bool CSettings::LoadSystemData(const char* path) {
  const char* name = path ? path : "";
  const size_t length = strnlen(name, kPathSize);
  if (length >= kPathSize) {
    // Cutting the name would make it another file's; none is used instead.
    ForgetPath();
    if (store_) store_->ClearFlags();
    return false;
  }
  std::memcpy(path_, name, length + 1);
  if (!store_) return false;

  const std::string readName = saveDir_ ? saveDir_->ReadPath(path_) : std::string(path_);
  const platform::FileHandle file = platform::OpenFile(readName.c_str(), platform::FileAccess::Read);
  if (file == platform::kInvalidFile) {
    store_->ClearFlags();
    return false;
  }
  // Only a whole image is taken: a shorter or longer file is not one this
  // program wrote completely, and half a store would mix two players' marks.
  uint8_t image[CSystemStore::kImageSize];
  const bool whole = platform::GetFileSize(file) == static_cast<int64_t>(sizeof image) &&
                     platform::ReadFile(file, image, sizeof image) == static_cast<int64_t>(sizeof image);
  platform::CloseFile(file);
  return whole && store_->LoadImage(image, sizeof image);
}

bool CSettings::SaveSystemData() {
  if (!store_ || path_[0] == '\0') return false;
  uint8_t image[CSystemStore::kImageSize];
  store_->SaveImage(image);
  const std::string writeName = saveDir_ ? saveDir_->WritePath(path_) : std::string(path_);
  return platform::ReplaceFileAtomically(writeName.c_str(), image, sizeof image);
}

void ScreenClientSize(platform::IPlatform& platform, const CSystemStore* store, int* width, int* height) {
  int usableWidth = 0, usableHeight = 0;
  if (!platform.UsableArea(&usableWidth, &usableHeight)) usableWidth = usableHeight = 0;
  ClientSize(store, width, height, usableWidth, usableHeight);
}

void ClientSize(const CSystemStore* store, int* width, int* height, int maxWidth, int maxHeight) {
  int w = store ? store->Get("winx") : 0;
  int h = store ? store->Get("winy") : 0;
  w = w > 0 ? w : kDefaultWidth;
  h = h > 0 ? h : kDefaultHeight;
  // Cutting one side alone would change the picture's shape; the size every
  // game is made for is shown instead, so a bad file cannot stop each start.
  // A bound of 0 or below is an unknown screen.
  const int boundW = maxWidth > 0 ? std::min(maxWidth, kMaxClientWidth) : kMaxClientWidth;
  const int boundH = maxHeight > 0 ? std::min(maxHeight, kMaxClientHeight) : kMaxClientHeight;
  if (w > boundW || h > boundH) {
    w = kDefaultWidth;
    h = kDefaultHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
}

bool DisplayOn(platform::IPlatform& platform, const CSystemStore* store, std::unique_ptr<CDisplay>* display) {
  if (!display) return false;
  *display = std::make_unique<CDisplay>([&platform] { return platform.CreateDisplayMode(); });
  const uint32_t fullScreen = store && store->Get("full") > 0 ? 1 : 0;
  int width = 0, height = 0;
  ScreenClientSize(platform, store, &width, &height);
  const uint32_t depth = CDisplay::ScreenDepth(platform);
  platform::IWindow* window = platform.MainWindow();
  if ((*display)->Init(window, static_cast<uint32_t>(width), static_cast<uint32_t>(height), fullScreen, depth))
    return true;
  if (window) window->Destroy();
  return false;
}

void DisplayOff(std::unique_ptr<CDisplay>* display) {
  if (!display || !*display) return;
  (*display)->Release();
  display->reset();
}
