// velmora-lint [GAME_DIR] [--quiet]: checks every script of a game, loose or
// packed, and prints "file:line: error: ..." lines an editor can jump to.
// Exit 0 when there is no error (warnings allowed), 1 with errors, 2 when
// the directory cannot be read.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>

#include "lint.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  CLI::App app{"Checks the scenario scripts of a game directory."};
  std::string dir = ".";
  bool quiet = false;
  app.add_option("GAME_DIR", dir, "game directory (default: the current one)");
  app.add_flag("-q,--quiet", quiet, "print errors only");
  CLI11_PARSE(app, argc, argv);

  std::string error;
  // Names are looked up beneath the game directory, as the engine looks
  // them up, wherever the tool is started from.
  std::error_code ec;
  const std::filesystem::path gameDir = std::filesystem::absolute(dir, ec).lexically_normal();
  platform::FileRoots roots;
  roots.gameDir = gameDir.string();
  while (roots.gameDir.size() > 1 && roots.gameDir.back() == '/') roots.gameDir.pop_back();
  roots.writeDir = roots.gameDir;
  if (!platform::ChangeDirectory(dir, &error) || (!ec && !platform::ConfineFiles(roots, &error)) || ec) {
    std::fprintf(stderr, "velmora-lint: %s\n", ec ? (dir + ": " + ec.message()).c_str() : error.c_str());
    return 2;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string prefix = (dir == "." || dir.empty()) ? std::string() : dir + "/";

  CLinter linter(prefix);
  if (!linter.Run(&error)) {
    std::fprintf(stderr, "velmora-lint: %s: %s\n", dir.c_str(), error.c_str());
    return 2;
  }
  for (const Diagnostic& d : linter.diagnostics()) {
    if (quiet && d.severity != Severity::Error) continue;
    std::printf("%s:%d: %s: %s\n", d.file.c_str(), d.line, d.severity == Severity::Error ? "error" : "warning",
                d.message.c_str());
  }
  std::fflush(stdout);
  int errors = linter.errorCount();
  int warnings = linter.warningCount();
  if (errors || (warnings && !quiet)) {
    std::fprintf(stderr, "velmora-lint: %d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings,
                 warnings == 1 ? "" : "s");
  }
  return errors ? 1 : 0;
}
