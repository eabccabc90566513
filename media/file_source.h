// The whole-file lookup everything in the engine loads through. The archive
// table implements it; tests may give a small in-memory one.
#pragma once

#include <cstdint>
#include <memory>

class IFileSource {
 public:
  virtual ~IFileSource() = default;
  // The whole contents of a file by name (archives first, then loose files),
  // or null. The out size is set only on success.
  [[nodiscard]] virtual std::unique_ptr<uint8_t[]> LoadFile(const char* name, uint32_t* outSize) = 0;
  // True if the name is an archive member or a loose file that can be opened.
  virtual bool FileExists(const char* name) = 0;
};

// Where path aliases ("%BG%\a.bmp") are looked up: table 0 of the alias
// tables, kept by the engine. Names compare without regard to ASCII case;
// the first entry of a name wins.
class IAliasSource {
 public:
  virtual ~IAliasSource() = default;
  // The value of the alias, or null when there is none.
  virtual const char* GetAliasValue(const char* name) const = 0;
};
