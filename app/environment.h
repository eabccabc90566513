// Probes of the machine the game runs on: the Windows version, reported to
// scripts, and the DirectX version, which decides at start-up whether the
// game runs at all. Where the probes do not exist (any system but Windows)
// both report "unknown", and the start-up gate lets the machine through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {
class IMessageBox;
}

// The numbers scripts see for the Windows version.
enum WindowsVersionNumber : int {
  kWindowsUnknown = 0,
  kWindows31 = 1,  // Win32s
  kWindows95 = 2,
  kWindows95Osr2 = 3,
  kWindows98 = 4,
  kWindows98Se = 5,
  kWindowsMe = 6,
  kWindowsNt35 = 7,
  kWindowsNt40 = 8,
  kWindows2000 = 9,
  kWindowsXp = 10,
};

// Platform identifiers of the system's version record.
constexpr uint32_t kPlatformWin32s = 0;
constexpr uint32_t kPlatformWin32Windows = 1;
constexpr uint32_t kPlatformWin32Nt = 2;

// The fields of the system's version record that the classification reads.
struct OsVersionInfo {
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 0;
};

// Major, minor and a letter; a blank letter means none.
struct DirectXVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  char letter = ' ';
};

// A fixed file version, most significant word first.
struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;

  uint64_t Packed() const {
    return (static_cast<uint64_t>(major) << 48) | (static_cast<uint64_t>(minor) << 32) |
           (static_cast<uint64_t>(build) << 16) | revision;
  }
};

// Whether the file-version method can look at the system's libraries.
enum class SystemDirectoryState {
  kUnsupported,  // no such method on this system: the method fails
  kNotFound,     // the method runs but finds no directory: version 0.0
  kFound,
};

// Where the probes get their facts. Every answer is optional: a source
// that knows nothing makes both probes report "unknown".
class IVersionSource {
 public:
  virtual ~IVersionSource() = default;
  // The version record, or nothing when it cannot be read.
  [[nodiscard]] virtual std::optional<OsVersionInfo> OsVersion() = 0;
  // The diagnostics provider's DirectX version; nothing when the provider
  // is missing or gives no major and minor number.
  [[nodiscard]] virtual std::optional<DirectXVersion> DxDiagVersion() = 0;
  virtual SystemDirectoryState SystemDirectory() = 0;
  // The version resource of a file of the system directory, or nothing.
  [[nodiscard]] virtual std::optional<FileVersion> SystemFileVersion(std::string_view fileName) = 0;
};

// This system's source: none of the probes exists here, so it reports
// nothing.
class CSystemVersionSource : public IVersionSource {
 public:
  std::optional<OsVersionInfo> OsVersion() override { return std::nullopt; }
  std::optional<DirectXVersion> DxDiagVersion() override { return std::nullopt; }
  SystemDirectoryState SystemDirectory() override { return SystemDirectoryState::kUnsupported; }
  std::optional<FileVersion> SystemFileVersion(std::string_view) override { return std::nullopt; }
};

constexpr int32_t kResultOk = 0;
constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005);  // E_FAIL
// The oldest DirectX the game runs with, packed: 8.0.
constexpr uint32_t kRequiredDirectX = 0x80000;

// 0..10 from a version record.
int ClassifyWindowsVersion(const OsVersionInfo& info);
// The file-version method: the last row of the library table that the
// system's files reach. Nothing when the method cannot run here; version
// 0.0 when no row matches or there is no system directory.
[[nodiscard]] std::optional<DirectXVersion> DirectXFromFileVersions(IVersionSource& source);
// major × 65536 + minor × 256 + letter index (a = 1 … z = 26, else 0),
// the letter taken without regard to case.
uint32_t PackDirectXVersion(const DirectXVersion& version);
// "%d.%d", or "%d.%d%c" with a letter a..z (lower case), cut to size - 1
// bytes; nothing is written when size is 0.
void FormatDirectXVersion(const DirectXVersion& version, char* text, size_t size);

class CEnvironment {
 public:
  // A null source knows nothing.
  explicit CEnvironment(IVersionSource* source) : source_(source) {}

  // 0..10. A known version is kept for the rest of the run; "unknown" is
  // asked again each time.
  int WindowsVersion();
  // kResultOk with the packed version and its text, or kResultFail when
  // neither method works (then 0 and the empty text). Either output may be
  // null.
  int32_t GetDirectXVersion(uint32_t* version, char* text, size_t size);
  // The major DirectX version, 0 when it cannot be read.
  int DirectXMajor();
  // The start-up gate: true when the version cannot be read or is at least
  // 8.0; otherwise says so in a box (when there is one) and gives false.
  [[nodiscard]] bool CheckDirectX(platform::IMessageBox* messageBox);

 private:
  IVersionSource* source_;
  int windowsVersion_ = kWindowsUnknown;
};
