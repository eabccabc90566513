/*
 * Finds out which Windows and which DirectX the program runs on, through a version source that
 * supplies the raw facts. The Windows version is classified from platform, version and build
 * numbers and remembered once known. The DirectX version comes from the source's DxDiag answer or,
 * failing that, from the versions of system libraries, and is packed into one number that can be
 * compared. CheckDirectX uses that number to decide whether to show the error box.
 */
#include "app/environment.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// DirectX8.0以上がインストールされていません。
constexpr char kOldDirectXText[] =
    "DirectX8.0\x88\xC8\x8F\xE3\x82\xAA\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x82\xB3\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// DirectX識別エラー
constexpr char kOldDirectXCaption[] = "DirectX\x8E\xAF\x95\xCA\x83\x47\x83\x89\x81\x5B";

// Windows 95 OSR2 and the 98 editions are told apart by the low word of
// the build number.
constexpr uint32_t kOsr2BuildAbove = 1000;
constexpr uint32_t kWindows98Build = 1998;
constexpr uint32_t kWindows98SeBuild = 2222;

constexpr FileVersion V(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return {a, b, c, d}; }

// One row of the library table. A row with a second threshold chooses by
// the file's major version: the first applies to 4.x files, the second to
// 5.x files, and other files do not match.
struct LibraryRow {
  const char* file;
  bool anyVersion;
  FileVersion atLeast;
  std::optional<FileVersion> atLeastForMajor5;
  DirectXVersion directX;
};

// Ordered from the oldest release to the newest, and DirectXFromFileVersions depends on it: a row
// put in the wrong place would let an older release override a newer one.
const LibraryRow kLibraryTable[] = {
    {"ddraw.dll", false, V(4, 2, 0, 95), std::nullopt, {1, 0, ' '}},
    {"ddraw.dll", false, V(4, 3, 0, 1096), std::nullopt, {2, 0, ' '}},
    {"ddraw.dll", false, V(4, 4, 0, 68), std::nullopt, {3, 0, ' '}},
    {"d3drg8x.dll", false, V(4, 4, 0, 70), std::nullopt, {3, 0, 'a'}},
    {"ddraw.dll", false, V(4, 5, 0, 155), std::nullopt, {5, 0, ' '}},
    {"ddraw.dll", false, V(4, 6, 0, 318), std::nullopt, {6, 0, ' '}},
    {"ddraw.dll", false, V(4, 6, 0, 436), std::nullopt, {6, 1, ' '}},
    {"dplayx.dll", false, V(4, 6, 3, 518), std::nullopt, {6, 1, 'a'}},
    {"ddraw.dll", false, V(4, 7, 0, 700), std::nullopt, {7, 0, ' '}},
    {"dinput.dll", false, V(4, 7, 0, 716), std::nullopt, {7, 0, 'a'}},
    {"ddraw.dll", false, V(4, 8, 0, 400), V(5, 1, 2258, 400), {8, 0, ' '}},
    {"d3d8.dll", false, V(4, 8, 1, 881), V(5, 1, 2600, 881), {8, 1, ' '}},
    {"d3d8.dll", false, V(4, 8, 1, 901), V(5, 1, 2600, 901), {8, 1, 'a'}},
    {"mpg2splt.ax", false, V(6, 3, 1, 885), std::nullopt, {8, 1, 'b'}},
    {"dpnet.dll", false, V(4, 9, 0, 134), V(5, 2, 3677, 134), {8, 2, ' '}},
    {"d3d9.dll", true, {}, std::nullopt, {9, 0, ' '}},
};

bool RowMatches(const LibraryRow& row, const FileVersion& version) {
  if (row.anyVersion) return true;
  // Without a second threshold the major version is not looked at on its own, so a ddraw.dll
  // 5.1.2258.400 also passes the rows for 1.0 to 7.0. The row for 8.0 then compares it with its
  // 5.x threshold, matches and, being later, decides. A 6.x ddraw.dll fails that row and stays at
  // 7.0.
  if (!row.atLeastForMajor5) return version.Packed() >= row.atLeast.Packed();
  if (version.major == 4) return version.Packed() >= row.atLeast.Packed();
  if (version.major == 5) return version.Packed() >= row.atLeastForMajor5->Packed();
  return false;
}

// The letter as a..z, or 0 when there is none.
char NormalLetter(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  return (letter >= 'a' && letter <= 'z') ? letter : '\0';
}

}  // namespace

int ClassifyWindowsVersion(const OsVersionInfo& info) {
  // The 9x systems keep the version in the high word: 0x040A08AE is 4.10 with build 0x08AE = 2222,
  // which gives kWindows98Se.
  const uint32_t build = info.buildNumber & 0xFFFF;
  switch (info.platformId) {
    case kPlatformWin32s:
      return kWindows31;
    case kPlatformWin32Windows:
      switch (info.minorVersion) {
        case 0: return build > kOsr2BuildAbove ? kWindows95Osr2 : kWindows95;
        case 10:
          if (build == kWindows98Build) return kWindows98;
          if (build == kWindows98SeBuild) return kWindows98Se;
          return kWindowsUnknown;
        case 90: return kWindowsMe;
        default: return kWindowsUnknown;
      }
    case kPlatformWin32Nt:
      if (info.majorVersion == 3) return kWindowsNt35;
      if (info.majorVersion == 4) return kWindowsNt40;
      // The minor version must match exactly, so 5.2 and majors from 6 up come out as
      // kWindowsUnknown.
      if (info.majorVersion == 5 && info.minorVersion == 0) return kWindows2000;
      if (info.majorVersion == 5 && info.minorVersion == 1) return kWindowsXp;
      return kWindowsUnknown;
    default:
      return kWindowsUnknown;
  }
}

// No value means the question cannot be answered this way. A missing system directory, or no
// matching file, is an answer: version 0.0.
std::optional<DirectXVersion> DirectXFromFileVersions(IVersionSource& source) {
  SystemDirectoryState state = source.SystemDirectory();
  if (state == SystemDirectoryState::kUnsupported) return std::nullopt;
  DirectXVersion result{0, 0, ' '};
  if (state == SystemDirectoryState::kNotFound) return result;
  // Later rows are newer releases, so the last match wins.
  for (const LibraryRow& row : kLibraryTable) {
    std::optional<FileVersion> version = source.SystemFileVersion(row.file);
    if (version && RowMatches(row, *version)) result = row.directX;
  }
  return result;
}

uint32_t PackDirectXVersion(const DirectXVersion& version) {
  // Major, minor and letter take a byte each, with a = 1 and no letter = 0, so comparing the
  // numbers compares the releases. 8.1a gives (8 * 256 + 1) * 256 + 1 = 0x080101, above 8.1 at
  // 0x080100.
  uint32_t packed = (version.major * 256u + version.minor) * 256u;
  char letter = NormalLetter(version.letter);
  if (letter) packed += static_cast<uint32_t>(letter - 'a' + 1);
  return packed;
}

void FormatDirectXVersion(const DirectXVersion& version, char* text, size_t size) {
  if (!text || size == 0) return;
  char letter = NormalLetter(version.letter);
  if (letter) {
    std::snprintf(text, size, "%u.%u%c", static_cast<unsigned>(version.major),
                  static_cast<unsigned>(version.minor), letter);
  } else {
    std::snprintf(text, size, "%u.%u", static_cast<unsigned>(version.major),
                  static_cast<unsigned>(version.minor));
  }
}

int CEnvironment::WindowsVersion() {
  // Only a known version is remembered; after a failed query or an unknown system the source is
  // asked again on the next call.
  if (windowsVersion_ != kWindowsUnknown || !source_) return windowsVersion_;
  std::optional<OsVersionInfo> info = source_->OsVersion();
  if (info) windowsVersion_ = ClassifyWindowsVersion(*info);
  return windowsVersion_;
}

int32_t CEnvironment::GetDirectXVersion(uint32_t* version, char* text, size_t size) {
  // Cleared before anything can fail, so a caller who ignores the result reads 0 and an empty
  // text. Either output may be null.
  if (version) *version = 0;
  if (text && size) text[0] = '\0';
  if (!source_) return kResultFail;
  std::optional<DirectXVersion> found = source_->DxDiagVersion();
  if (!found) found = DirectXFromFileVersions(*source_);
  if (!found) return kResultFail;
  if (version) *version = PackDirectXVersion(*found);
  FormatDirectXVersion(*found, text, size);
  return kResultOk;
}

int CEnvironment::DirectXMajor() {
  uint32_t version = 0;
  if (GetDirectXVersion(&version, nullptr, 0) != kResultOk) return 0;
  // The major version sits above the low 16 bits: 0x080101 gives 8. A result of 0 can mean a
  // failed query or a found version 0.0.
  return static_cast<int>(version >> 16);
}

bool CEnvironment::CheckDirectX(platform::IMessageBox* messageBox) {
  uint32_t version = 0;
  // A version that cannot be determined does not stop the program; only one that was found and is
  // too old does. Version 0.0 counts as found and packs to 0.
  if (GetDirectXVersion(&version, nullptr, 0) != kResultOk) return true;
  if (version >= kRequiredDirectX) return true;
  // Without a message box the result is still false, only nothing is shown.
  if (messageBox) messageBox->Show(kOldDirectXText, kOldDirectXCaption, platform::MB_OK | platform::MB_ICONSTOP);
  return false;
}
