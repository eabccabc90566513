// The program's options: the command line, over the player's settings file.
//
// The settings file (velmora.conf, `key = value` lines as CLI11 reads them)
// may hold the player's own choices, each one also an option: scale,
// filter, fullscreen, font, mute, audio-device, controller-map,
// no-controllers and self-voicing. What the command line gives wins. A
// window run reads the player's file when there is one; a headless run only
// the file --config names, so that what it shows does not depend on whose
// machine it runs on.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/platform.h"

// Names of files and directories are absolute by the time they arrive here:
// those on the command line taken from where the program was started, those
// in the settings file from the file's own directory.
struct ProgramOptions {
  std::string gameDir;  // as given (the current directory when empty)
  bool headless = false;
  std::string input;
  uint32_t ticks = 0;
  std::string dumpFrames;
  int frameEvery = 1;
  std::string screenshot;
  bool testPicture = false;
  bool trace = false;
  std::string dumpState;
  // --dump-state-dir: a dump every dumpStateEvery ticks into this directory.
  std::string dumpStateDir;
  uint32_t dumpStateEvery = 1;
  std::string saveDir;
  std::string fontFile;
  bool mute = false;
  std::string audioOut;
  std::string audioDevice;  // empty: the default device
  bool fullScreen = false;
  bool windowed = false;  // --window: also leaves a full screen the game's setting asks for
  platform::ScaleOptions scale;
  std::string controllerMap;
  bool noControllers = false;
  bool selfVoicing = false;
  bool noResume = false;  // --no-resume: do not offer to continue where the last run ended
  // The settings file that was read; empty when none was.
  std::string configFile;
};

// Outcome of ParseOptions.
struct OptionsResult {
  bool run = false;  // false: end now with exitCode (help, version or an error)
  int exitCode = 0;
};

// Exit status for options that cannot be used: bad values, unknown options,
// options that do not fit together, a settings file that cannot be read.
inline constexpr int kBadOptionsExit = 2;

// The player's settings file: $XDG_CONFIG_HOME/velmora/velmora.conf, or
// ~/.config/velmora/velmora.conf when that variable is not an absolute
// path; empty when there is no home either.
std::string DefaultConfigFile(const std::string& xdgConfigHome, const std::string& home);

// Parses argv (argv[0] the program) into *options. `defaultConfigFile` is
// read by window runs when it exists; a file named with --config must
// exist. Help and the version go to `out`, errors to `err` (errors in a
// settings file name the file).
[[nodiscard]] OptionsResult ParseOptions(int argc, const char* const* argv, const std::string& defaultConfigFile,
                                         ProgramOptions* options, std::ostream& out, std::ostream& err);
