// Where the files a game writes live. By default that is the game directory
// (the current directory), under the names the scripts give. With a save
// directory, save files, the system data file and archives the game builds
// go there instead, and those names are looked for there first and only
// then in the game directory, so a game installed read-only still saves and
// the saves made before keep loading.
#pragma once

#include <string>

class CSaveDir {
 public:
  // Empty: the game directory. The directory is made when it does not exist.
  // False, with the reason in `error` and nothing changed, when it cannot be
  // made or its name cannot be carried as Shift-JIS (every name inside the
  // engine is), or it is not absolute.
  bool SetDirectory(const std::string& utf8Dir, std::string* error);
  bool Active() const { return !dir_.empty(); }
  // Shift-JIS, without a trailing separator; empty when not active.
  const std::string& Directory() const { return dir_; }

  // The name (Shift-JIS) a file the game writes goes to: inside the save
  // directory when there is one, with the directories the name brings made
  // there; otherwise the name itself. An absolute name stays as it is.
  std::string WritePath(const char* sjisName) const;
  // The name to read a file the game wrote from: the save directory's copy
  // when it exists, otherwise the name itself (the game directory).
  std::string ReadPath(const char* sjisName) const;

 private:
  // The save directory's name for a relative name; empty for an absolute one.
  std::string Inside(const char* sjisName) const;

  std::string dir_;
};
