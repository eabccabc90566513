/*
 * Decides where a game's own files are written and read, and picks the directory for that.
 * SetDirectory checks, converts and creates the directory, then keeps it in `dir_`, which
 * WritePath and ReadPath consult on every call. Both first refuse names that are absolute or climb
 * out, so the join in Inside only sees relative ones. The free functions at the end work in UTF-8
 * and touch no disk: ChooseWritePlace only returns a choice, which takes effect once its directory
 * is given to SetDirectory.
 */
#include "app/save_dir.h"

#include "media/disk_file.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsAbsoluteGameName(const char* name) {
  // The test for '\0' keeps name[1] inside an empty string. Null is not handled here, so callers
  // check for it first.
  return IsSeparator(name[0]) || (name[0] != '\0' && name[1] == ':');
}

bool ClimbsOut(const std::string& name) {
  int depth = 0;
  size_t start = 0;
  // Runs one step past the end so that the last part, which no separator follows, is judged too.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && IsShiftJisLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (i < name.size() && !IsSeparator(name[i])) continue;
    const std::string part = name.substr(start, i - start);
    start = i + 1;
    if (part == "..") {
      // Returns at the first step below the start, whatever follows: "..\a" climbs out although it
      // would end at depth 0. "a\..\b" goes 1, 0, 1 and passes.
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return false;
}

namespace {

// A name the game may use for its own files: relative, and staying below
// where it starts. Anything else is refused here, with one line saying so.
bool Acceptable(const char* sjisName, const char* action) {
  if (IsAbsoluteGameName(sjisName)) {
    platform::ReportRefusedFile(action, sjisName, "a game names its files relative to its own place");
    return false;
  }
  if (ClimbsOut(sjisName)) {
    platform::ReportRefusedFile(action, sjisName, "a \"..\" in it leads out of the game's place");
    return false;
  }
  return true;
}

bool FileExists(const std::string& sjisName) {
  const platform::FileHandle f = platform::OpenFile(sjisName.c_str(), platform::FileAccess::Attributes);
  if (f == platform::kInvalidFile) return false;
  platform::CloseFile(f);
  return true;
}

}  // namespace

bool CSaveDir::SetDirectory(const std::string& utf8Dir, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (utf8Dir.empty()) {
    dir_.clear();
    return true;
  }
  if (utf8Dir[0] != '/') return fail("the save directory must be an absolute path: " + utf8Dir);
  // Checked before the conversion, since in UTF-8 this byte is only ever a real backslash, while
  // in Shift-JIS it can be half of a character.
  if (utf8Dir.find('\\') != std::string::npos)
    return fail("the save directory's name may not contain a backslash: " + utf8Dir);
  std::string sjis = platform::Utf8ToShiftJis(utf8Dir);
  if (platform::ShiftJisToUtf8(sjis) != utf8Dir)
    return fail("the save directory's name has characters that Shift-JIS cannot hold: " + utf8Dir);
  while (sjis.size() > 1 && sjis.back() == '/') sjis.pop_back();

  // Make it with its parents.
  for (size_t pos = 1; pos <= sjis.size(); ++pos) {
    // '/' is below the range of Shift-JIS second bytes, so no lead byte check is needed. "/a/b"
    // makes "/a", then "/a/b".
    if (pos < sjis.size() && sjis[pos] != '/') continue;
    if (!platform::MakeDirectory(sjis.substr(0, pos).c_str()))
      return fail("cannot make the save directory: " + utf8Dir);
  }
  // Set only after every step succeeded, so a failure keeps the previous directory; parents
  // already made stay on disk.
  dir_ = sjis;
  return true;
}

// Needs a non-empty `dir_`; without one the result would begin with a separator and be absolute.
std::string CSaveDir::Inside(const char* sjisName) const { return dir_ + "\\" + sjisName; }

std::string CSaveDir::WritePath(const char* sjisName) const {
  if (!sjisName || !Acceptable(sjisName, "to write")) return {};
  if (dir_.empty()) return sjisName;
  std::string path = Inside(sjisName);
  // The directories the name brings ("save\slot01.dat"), made inside the save
  // directory.
  const std::string name = sjisName;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsShiftJisLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    // A directory that cannot be made shows as the open failing afterwards.
    if (IsSeparator(name[i]) && i > 0) static_cast<void>(platform::MakeDirectory((dir_ + "\\" + name.substr(0, i)).c_str()));
  }
  return path;
}

std::string CSaveDir::ReadPath(const char* sjisName) const {
  if (!sjisName || !Acceptable(sjisName, "to read")) return {};
  if (!dir_.empty()) {
    const std::string inside = Inside(sjisName);
    if (FileExists(inside)) return inside;
  }
  // Returned without checking that the file exists, so a missing file shows when the caller opens
  // it.
  return sjisName;
}

namespace {

// The length of the UTF-8 sequence that starts at s[i]; 0 when it is not a
// whole, well-formed one.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

bool IsPlainNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

std::string WithoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string GameNameOf(const std::string& utf8GameDir) {
  const std::string dir = WithoutTrailingSlashes(utf8GameDir);
  const size_t slash = dir.rfind('/');
  const std::string last = slash == std::string::npos ? dir : dir.substr(slash + 1);

  std::string name;
  for (size_t i = 0; i < last.size();) {
    const size_t n = Utf8SequenceLength(last, i);
    std::string piece = "_";
    if (n == 1 && IsPlainNameChar(last[i])) {
      piece = last.substr(i, 1);
    } else if (n > 1) {
      const std::string ch = last.substr(i, n);
      if (platform::ShiftJisToUtf8(platform::Utf8ToShiftJis(ch)) == ch) piece = ch;
    }
    // Pieces go in whole or not at all: at 99 bytes a three-byte character ends the name instead
    // of being cut.
    if (name.size() + piece.size() > kMaxGameNameBytes) break;
    name += piece;
    // A malformed byte has length 0 and must still advance by one, or the loop would never end.
    i += n ? n : 1;
  }
  if (!name.empty() && name[0] == '.') name[0] = '_';
  return name.empty() ? "game" : name;
}

std::string UserPlaceFor(const UserDirectories& dirs, const std::string& utf8GameDir) {
  std::string base;
  if (!dirs.dataHome.empty() && dirs.dataHome[0] == '/')
    base = WithoutTrailingSlashes(dirs.dataHome);
  else if (!dirs.home.empty() && dirs.home[0] == '/')
    base = WithoutTrailingSlashes(dirs.home) + "/.local/share";
  else
    return {};
  // A base of "/" keeps its slash through the trimming, so none is added then.
  if (base.back() != '/') base += '/';
  return base + "velmora/" + GameNameOf(utf8GameDir);
}

WritePlaceChoice ChooseWritePlace(const std::string& utf8SaveDir, bool gameDirWritable,
                                  const UserDirectories& dirs, const std::string& utf8GameDir) {
  if (!utf8SaveDir.empty()) return {WritePlace::kSaveDirectory, utf8SaveDir};
  if (gameDirWritable) return {WritePlace::kGameDirectory, {}};
  return {WritePlace::kUserPlace, UserPlaceFor(dirs, utf8GameDir)};
}
