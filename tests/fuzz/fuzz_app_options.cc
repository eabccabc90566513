// A settings file from anywhere (velmora.conf), read as a window run reads
// the player's own file and as --config names it to a headless run with
// options of its own on the command line. Whatever is in it, the program
// either runs with options that make sense or stops with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "app/options.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

void Check(const OptionsResult& result, const ProgramOptions& o, const std::ostringstream& err) {
  if (result.run) {
    if (result.exitCode != 0) std::abort();
    if (o.frameEvery < 1) std::abort();
  } else if (result.exitCode != 0 && err.str().empty()) {
    // A refusal is said.
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::CScratchDir scratch("fuzz_app_options");
  const std::string file = (scratch.Path() / "velmora.conf").string();
  fuzz::WriteBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));

  {
    const char* argv[] = {"velmora"};
    ProgramOptions o;
    std::ostringstream out, err;
    const OptionsResult result = ParseOptions(1, argv, file, &o, out, err);
    Check(result, o, err);
    if (result.run && o.configFile != file) std::abort();
  }
  {
    const std::string game = scratch.Path().string();
    const char* argv[] = {"velmora", "--headless", "--config", file.c_str(), "--ticks", "5", "--mute=false",
                          "--window", game.c_str()};
    ProgramOptions o;
    std::ostringstream out, err;
    const OptionsResult result = ParseOptions(static_cast<int>(std::size(argv)), argv, "", &o, out, err);
    Check(result, o, err);
    if (result.run && (!o.headless || o.ticks != 5 || o.fullScreen)) std::abort();
  }
  return 0;
}
