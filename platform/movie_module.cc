// Finds and loads the movie module the first time a movie opens. It is
// looked for only in the program's own places, beside the executable (a
// build tree) and in the installed library directory next to it: never in
// the game's directory, the current one or anywhere the environment names,
// so a game cannot bring its own code along.
#include "platform/movie_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <type_traits>

#include "platform/process.h"

// Programs that link the decoder in themselves (the tests and fuzzers) use
// it directly; velmora does not have it and loads the module.
extern "C" platform::IMovieDecoder* VelmoraOpenMovieFile(const char* path, std::string* error)
    __attribute__((weak));

namespace platform {

namespace {

static_assert(std::is_same_v<decltype(&VelmoraOpenMovieFile), MovieModuleOpen>);

struct LoadedModule {
  MovieModuleOpen open = nullptr;
  std::string why;  // why there is none
};

LoadedModule LoadModule() {
  LoadedModule m;
  const std::filesystem::path exe = ExecutablePath();
  if (exe.empty()) {
    m.why = "the program's own directory is unknown";
    return m;
  }
  std::error_code ec;
  const std::filesystem::path places[] = {
      exe.parent_path() / kMovieModuleFile,
      exe.parent_path().parent_path() / VELMORA_MODULE_DIR / kMovieModuleFile,
  };
  for (const auto& place : places) {
    if (!std::filesystem::is_regular_file(place, ec)) continue;
    // Kept for the life of the process: FFmpeg's threads and exit handlers
    // may outlive the last movie.
    void* handle = ::dlopen(place.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      m.why = e ? e : place.string() + ": cannot be loaded";
      return m;
    }
    m.open = reinterpret_cast<MovieModuleOpen>(::dlsym(handle, kMovieModuleEntry));
    if (!m.open) m.why = place.string() + ": not a movie module";
    return m;
  }
  m.why = std::string(kMovieModuleFile) + " is not installed with the program";
  return m;
}

// The decoder's entry point; null, said once on stderr, when there is none.
MovieModuleOpen MovieDecoderEntry(std::string* why) {
  if (VelmoraOpenMovieFile) return &VelmoraOpenMovieFile;
  static std::once_flag once;
  static LoadedModule module;
  std::call_once(once, [] {
    module = LoadModule();
    if (!module.open) std::fprintf(stderr, "velmora: movies cannot play: %s\n", module.why.c_str());
  });
  if (!module.open && why) *why = module.why;
  return module.open;
}

}  // namespace

std::unique_ptr<IMovieDecoder> OpenMovie(const char* sjisName, std::string* error) {
  const std::string path = ResolvePath(sjisName ? sjisName : "");
  // The file layer decides what a game may open: a name it refuses (out of
  // the game's place) or anything but a regular file (a pipe would block
  // the decoder's open for ever) is no movie.
  const FileHandle check = path.empty() ? kInvalidFile : OpenFile(sjisName, FileAccess::Attributes);
  if (check == kInvalidFile) {
    if (error) *error = (sjisName ? ShiftJisToUtf8(sjisName) : "") + ": cannot be opened";
    return nullptr;
  }
  CloseFile(check);
  const MovieModuleOpen open = MovieDecoderEntry(error);
  if (!open) return nullptr;
  return std::unique_ptr<IMovieDecoder>(open(path.c_str(), error));
}

}  // namespace platform
