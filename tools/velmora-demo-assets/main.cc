// Builds the demo game's directory from its sources: scripts converted from
// UTF-8 to Shift-JIS with CR LF, pictures, masks, sounds, voices and a movie,
// all made from code so that every build gives the same bytes.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/velmora-demo-assets/assets.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  CLI::App app{"Generate the demo game's files"};
  std::string source, stage, out, espeak;
  app.add_option("--source", source, "games/demo")->required();
  app.add_option("--stage", stage, "directory for the members of archives")->required();
  app.add_option("--out", out, "the game directory to write")->required();
  app.add_option("--espeak", espeak, "espeak-ng program for the voices (synthesised tones without it)");
  CLI11_PARSE(app, argc, argv);

  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::remove_all(out, ec);
  fs::create_directories(stage);
  fs::create_directories(out);
  demo::Writer w{fs::path(stage), fs::path(out)};
  if (!demo::ConvertScripts(fs::path(source) / "scx", fs::path(stage) / "scx")) return 1;
  if (!demo::WritePictures(w)) return 1;
  if (!demo::WriteSounds(w)) return 1;
  if (!demo::WriteVoices(w, fs::path(source) / "voices.txt", espeak)) return 1;
  if (!demo::WriteMovie(w, fs::path(out) / "movie" / "opening.avi")) return 1;
  // Archives record their members' times: one fixed moment for every file
  // keeps the archives the same from build to build.
  using namespace std::chrono;
  const auto fixed = file_clock::from_sys(time_point_cast<system_clock::duration>(sys_days{year{2024} / 4 / 1} + hours{12}));
  for (const fs::path& root : {fs::path(stage), fs::path(out)})
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) fs::last_write_time(entry.path(), fixed);
  return 0;
}
