// Holds the one platform boundary: only platform/ may include the headers of
// SDL, FreeType, fontconfig, FFmpeg, libvorbis, libpng or POSIX, and the core
// takes time only from the platform's clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(Boundary, OnlyPlatformIncludesSystemHeaders) {
  namespace fs = std::filesystem;
  const fs::path root = VELMORA_SOURCE_DIR;
  // libvorbisfile's types may appear in the Ogg reader.
  const std::regex forbidden(
      R"re(#\s*include\s*[<"](SDL|SDL2/|ft2build|freetype/|fontconfig/|libav|libsw|png\.h|unistd\.h|fcntl\.h|dirent\.h|pthread\.h|sys/|iconv\.h|windows\.h|chrono|ctime|time\.h))re");
  const std::regex clockUse(R"(std::chrono|\btime\s*\(|\bclock\s*\()");
  int scanned = 0;
  for (const char* folder : {"engine", "graphics", "media", "app"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      auto ext = e.path().extension();
      if (ext != ".cc" && ext != ".h") continue;
      std::ifstream in(e.path());
      std::string line;
      int n = 0;
      while (std::getline(in, line)) {
        ++n;
        // Comments may speak of time; only code counts.
        if (auto c = line.find("//"); c != std::string::npos) line.erase(c);
        EXPECT_FALSE(std::regex_search(line, forbidden)) << e.path() << ":" << n << ": " << line;
        EXPECT_FALSE(std::regex_search(line, clockUse)) << e.path() << ":" << n << ": " << line;
      }
      ++scanned;
    }
  }
  EXPECT_GT(scanned, 0);
}

// Headers say what a folder offers, not what it is built with: no header
// outside the SDL backend names a library's header, so a library's include
// paths reach only the folder that links it.
TEST(Boundary, NoHeaderIncludesALibrarysHeader) {
  namespace fs = std::filesystem;
  const fs::path root = VELMORA_SOURCE_DIR;
  const std::regex library(
      R"re(#\s*include\s*[<"](SDL|SDL2/|ft2build|freetype/|fontconfig/|libav|libsw|png\.h|vorbis/|ogg/|nlohmann/))re");
  for (const char* folder : {"engine", "graphics", "media", "app", "platform"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (e.path().extension() != ".h" || e.path().parent_path().filename() == "sdl") continue;
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        EXPECT_FALSE(std::regex_search(line, library)) << e.path() << ":" << n << ": " << line;
    }
  }
}

}  // namespace
