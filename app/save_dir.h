// Where the files a game writes live. By default that is the game directory
// (the current directory), under the names the scripts give. With a save
// directory, save files, the system data file and archives the game builds
// go there instead, and those names are looked for there first and only
// then in the game directory, so a game installed read-only still saves and
// the saves made before keep loading.
//
// Which directory that is comes from ChooseWritePlace: the one the player
// names, else the player's own place for the game when the game directory
// cannot be written, else none.
#pragma once

#include <string>

// "\x", "/x" and "C:..." name the same file wherever the game runs.
bool IsAbsoluteGameName(const char* sjisName);
// Whether the name's ".." steps take it above the directory it starts in.
// The second byte of a two-byte character can be '\', so the name is
// walked character by character.
bool ClimbsOut(const std::string& sjisName);

class CSaveDir {
 public:
  // Empty: the game directory. The directory is made when it does not exist.
  // False, with the reason in `error` and nothing changed, when it cannot be
  // made or its name cannot be carried as Shift-JIS (every name inside the
  // engine is), or it is not absolute.
  [[nodiscard]] bool SetDirectory(const std::string& utf8Dir, std::string* error);
  bool Active() const { return !dir_.empty(); }
  // Shift-JIS, without a trailing separator; empty when not active.
  const std::string& Directory() const { return dir_; }

  // The name (Shift-JIS) a file the game writes goes to: inside the save
  // directory when there is one, with the directories the name brings made
  // there; otherwise the name itself. Empty, with one stderr line, for a
  // name that is absolute, has a drive letter or climbs out with "..": the
  // game names its own files only.
  std::string WritePath(const char* sjisName) const;
  // The name to read a file the game wrote from: the save directory's copy
  // when it exists, otherwise the name itself (the game directory). Empty
  // for the names WritePath refuses.
  std::string ReadPath(const char* sjisName) const;

 private:
  // The save directory's name for a relative name.
  std::string Inside(const char* sjisName) const;

  std::string dir_;
};

// Where a run's writes go.
enum class WritePlace {
  kGameDirectory,  // the game directory itself, as the original wrote
  kSaveDirectory,  // the directory the player named (--save-dir)
  kUserPlace,      // the player's own place: the game directory cannot be written
};

// The parts of the environment the player's own place comes from.
struct UserDirectories {
  std::string dataHome;  // $XDG_DATA_HOME; ignored unless absolute
  std::string home;      // $HOME
};

// The game directory's own (last) name as one safe file name (UTF-8):
// ASCII letters, digits, '-', '_' and '.' stay, as do other characters
// Shift-JIS can hold (every name inside the engine is Shift-JIS); anything
// else becomes '_', and so does a leading '.', so the name never hides and
// never climbs. At most kMaxGameNameBytes bytes; "game" when nothing is left.
inline constexpr size_t kMaxGameNameBytes = 100;
std::string GameNameOf(const std::string& utf8GameDir);

// $XDG_DATA_HOME/velmora/<game>, or ~/.local/share/velmora/<game> when that
// variable is not an absolute path; empty when there is no home either.
std::string UserPlaceFor(const UserDirectories& dirs, const std::string& utf8GameDir);

struct WritePlaceChoice {
  WritePlace place = WritePlace::kGameDirectory;
  // UTF-8; empty for the game directory, and for a player's place that
  // cannot be named (no home directory).
  std::string directory;
};

// A named save directory always wins; otherwise the game directory when it
// can be written, and the player's own place for it when not.
WritePlaceChoice ChooseWritePlace(const std::string& utf8SaveDir, bool gameDirWritable,
                                  const UserDirectories& dirs, const std::string& utf8GameDir);
