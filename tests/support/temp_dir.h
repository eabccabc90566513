// A fresh temporary directory that a test may also make the current
// directory (relative names resolve against the game directory, which is the
// current directory). Both are undone when the object goes away.
#pragma once

#include <filesystem>
#include <string>

class CTempDir {
 public:
  explicit CTempDir(bool enter = false);
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating its directories) below the directory.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool entered_ = false;
};
