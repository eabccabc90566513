/*
 * Turns the command line and an optional settings file into one ProgramOptions by running the same
 * CLI11 option table up to three times. The first pass reads the command line alone into a scratch
 * struct, which catches its errors and finds the settings file. The second reads that file into
 * the struct to be returned, and the third parses the command line again into that same struct, so
 * its values replace the file's. AddOptions is shared by the passes, and the base directory it is
 * given decides what relative names mean. The caller's struct is written only once everything has
 * passed.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "velmora 0.1.0";
constexpr int kMaxScaleFactor = 8;
// Text for the help and the error messages only. What the file may really set is decided in
// AddOptions, by the options not wrapped in `fixed`, so the two must be changed together.
constexpr const char* kSettingKeys =
    "scale, filter, fullscreen, font, mute, audio-device, controller-map, no-controllers, self-voicing";

std::string AbsoluteFrom(const fs::path& base, const std::string& name) {
  // An empty name stays empty: joined to `base` it would become the directory itself, and an
  // option left blank would look like one that was set.
  if (name.empty()) return name;
  std::error_code ec;
  // An absolute name replaces `base` in the join; "../b" from /home/a becomes /home/b. The tidying
  // works on the text alone, so the file need not exist yet. On an error the name stays as
  // written.
  const fs::path p = fs::absolute(base / name, ec);
  return ec ? name : p.lexically_normal().string();
}

// Makes a name absolute against `base` (where it was written).
CLI::Validator PathFrom(const fs::path& base) {
  // The name is changed in place and an empty string means success to CLI11, so this rejects
  // nothing. It has to be attached with transform, since a check may not alter the value.
  return CLI::Validator(
      [base](std::string& name) {
        name = AbsoluteFrom(base, name);
        return std::string();
      },
      "");
}

// The same, for a file that must exist.
CLI::Validator ExistingFileFrom(const fs::path& base) {
  return CLI::Validator(
      [base](std::string& name) {
        // Made absolute before the test, so the message shows the full path that was looked for. A
        // directory, or a path that cannot be examined, also counts as no such file.
        name = AbsoluteFrom(base, name);
        std::error_code ec;
        if (!fs::is_regular_file(name, ec)) return "no such file: " + name;
        return std::string();
      },
      "");
}

// A count of 1 or more, in decimal.
CLI::Validator AtLeastOne() {
  return CLI::Validator(
      [](std::string& v) {
        // Judges the text before CLI11 converts it: "12" passes, "-1" and "1.5" fail on their
        // characters, and "0" or "000" fail for want of a digit other than zero. There is no upper
        // bound here.
        const bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
        if (digits && v.find_first_not_of('0') != std::string::npos) return std::string();
        return "must be a whole number from 1 up: " + v;
      },
      "");
}

// "1" .. "8" or "fit"; false for anything else.
bool ParseScale(const std::string& text, platform::ScaleOptions* scale) {
  if (text == "fit") {
    scale->fit = true;
    return true;
  }
  // Exactly one character from '1' to '8' passes, so "0", "9" and "12" fail and leave *scale
  // untouched. The test relies on kMaxScaleFactor being a single digit.
  if (text.empty() || text.size() > 1 || text[0] < '1' || text[0] > '0' + kMaxScaleFactor) return false;
  // Clears a "fit" that the settings file may have left in the same struct, so that --scale 2 on
  // the command line really wins.
  scale->fit = false;
  scale->factor = text[0] - '0';
  return true;
}

bool ParseFilter(const std::string& text, platform::ScaleFilter* filter) {
  if (text == "nearest") *filter = platform::ScaleFilter::kNearest;
  else if (text == "linear") *filter = platform::ScaleFilter::kLinear;
  else return false;
  return true;
}

// Every option but --config, writing into `o`; names are taken from `base`.
void AddOptions(CLI::App& cli, ProgramOptions& o, const fs::path& base) {
  // Help and version reach the caller as exceptions from parse, with exit code 0; OptionsError
  // sorts them from real errors. Neither can be set from the file.
  cli.set_version_flag("--version", kVersion)->configurable(false);
  cli.set_help_flag("-h,--help", "Print the options and end")->configurable(false);
  // Only the player's own choices may come from the settings file.
  auto fixed = [](CLI::Option* opt) { opt->configurable(false); };

  // A name without dashes makes this a positional argument. It has no transform, so the directory
  // stays as typed.
  fixed(cli.add_option("GAME_DIR", o.gameDir, "The game directory (default: the current directory)")->type_name(""));
  fixed(cli.add_flag("--headless", o.headless, "Run without a window, on virtual time, as fast as possible"));
  fixed(cli.add_option("--input", o.input, "Input script of timed events (headless)")
            ->transform(ExistingFileFrom(base))
            ->type_name("FILE"));
  fixed(cli.add_option("--ticks", o.ticks, "Stop after N ticks of 40 ms")->type_name("N"));
  fixed(cli.add_option("--dump-frames", o.dumpFrames, "Write presented frames as PNG files into DIR (headless)")
            ->transform(PathFrom(base))
            ->type_name("DIR"));
  fixed(cli.add_option("--frame-every", o.frameEvery, "With --dump-frames: write every Nth frame")
            ->check(AtLeastOne())
            ->type_name("N"));
  fixed(cli.add_option("--screenshot", o.screenshot, "Write the last picture as a PNG file at the end")
            ->transform(PathFrom(base))
            ->type_name("FILE"));
  fixed(cli.add_flag("--test-picture", o.testPicture, "Show the test picture instead of running a game"));
  fixed(cli.add_flag("--trace", o.trace, "Print every executed script command to stderr"));
  fixed(cli.add_option("--dump-state", o.dumpState, "Write the engine's state as JSON into FILE when the run ends")
            ->transform(PathFrom(base))
            ->type_name("FILE"));
  fixed(cli.add_option("--dump-state-dir", o.dumpStateDir,
                       "Write the engine's state as JSON into DIR every N ticks (--dump-state-every), as "
                       "DIR/state_00000040.json ...")
            ->transform(PathFrom(base))
            ->type_name("DIR"));
  fixed(cli.add_option("--dump-state-every", o.dumpStateEvery, "With --dump-state-dir: a dump every N ticks (1)")
            ->check(AtLeastOne())
            ->type_name("N"));
  fixed(cli.add_flag("--no-resume", o.noResume, "Start at the title without offering to continue where the last run ended"));
  fixed(cli.add_option(
               "--save-dir", o.saveDir,
               "Write saves, system data, built archives and screenshots into DIR, and read them from there first")
            ->transform(PathFrom(base))
            ->type_name("DIR"));
  // In the settings pass `base` is the file's own directory, so a font named there is looked for
  // beside the settings file.
  cli.add_option("--font", o.fontFile, "Draw all text with this font file")
      ->transform(ExistingFileFrom(base))
      ->type_name("FILE");
  cli.add_flag("--mute", o.mute, "Play without sound (the game runs as with a sound card)");
  fixed(cli.add_option("--audio-out", o.audioOut, "Write the whole run's sound as a WAV file into FILE (headless)")
            ->transform(PathFrom(base))
            ->type_name("FILE"));
  // A device name and not a path, so it is not made absolute.
  cli.add_option("--audio-device", o.audioDevice, "Play sound on the device of this name (default: the system's)")
      ->type_name("NAME");
  cli.add_flag("--fullscreen", o.fullScreen, "Start in full screen");
  fixed(cli.add_flag_callback("--window", [&o] {
                    // The settings file may already have turned full screen on. `windowed` is
                    // needed besides, because fullScreen is false both when a window was asked for
                    // and when nothing was said.
                    o.fullScreen = false;
                    o.windowed = true;
                  }, "Start in a window, whatever the game's own setting says"));
  // The check runs before the callback, so a bad value never gets that far and the callback can
  // ignore ParseScale's result.
  cli.add_option_function<std::string>(
         "--scale", [&o](const std::string& v) { ParseScale(v, &o.scale); },
         "Window size: N times the picture (1 to 8), or fit for the largest that fits the screen")
      ->check(CLI::Validator(
          [](std::string& v) {
            // The check only judges; it parses into a throwaway so that the real options change in
            // the callback alone.
            platform::ScaleOptions ignored;
            return ParseScale(v, &ignored) ? std::string() : "must be a whole number from 1 to 8, or fit: " + v;
          },
          ""))
      ->type_name("N|fit");
  // Shares o.scale with --scale, but each writes different fields, so their order does not matter.
  cli.add_option_function<std::string>(
         "--filter", [&o](const std::string& v) { ParseFilter(v, &o.scale.filter); },
         "How a scaled picture is drawn: nearest (sharp whole steps, the default) or linear (smooth)")
      ->check(CLI::Validator(
          [](std::string& v) {
            platform::ScaleFilter ignored;
            return ParseFilter(v, &ignored) ? std::string() : "must be nearest or linear: " + v;
          },
          ""))
      ->type_name("nearest|linear");
  cli.add_option("--controller-map", o.controllerMap,
                 "Extra game controller mappings in SDL's gamecontrollerdb.txt format")
      ->transform(ExistingFileFrom(base))
      ->type_name("FILE");
  cli.add_flag("--no-controllers", o.noControllers, "Do not open game controllers");
  cli.add_flag("--self-voicing", o.selfVoicing, "Speak messages and focused buttons aloud (F9 switches it)");
}

// Help and the version as the library prints them; anything else as one
// line of ours.
int OptionsError(const CLI::App& cli, const CLI::ParseError& e, std::ostream& out, std::ostream& err) {
  // CLI11's own codes for errors are not passed on: whatever is not 0 becomes kBadOptionsExit.
  if (e.get_exit_code() == 0) {
    cli.exit(e, out, err);
    return 0;
  }
  err << "velmora: " << e.what() << " (velmora --help lists the options)\n";
  return kBadOptionsExit;
}

bool Exists(const std::string& path) {
  // With an error code the test does not throw; a path that cannot be examined reads as absent.
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::string DefaultConfigFile(const std::string& xdgConfigHome, const std::string& home) {
  // Only joins text and looks at no disk. With "conf" and "/home/u" the first is relative, so the
  // result is /home/u/.config/velmora/velmora.conf.
  if (!xdgConfigHome.empty() && xdgConfigHome[0] == '/') return xdgConfigHome + "/velmora/velmora.conf";
  if (!home.empty() && home[0] == '/') return home + "/.config/velmora/velmora.conf";
  return {};
}

OptionsResult ParseOptions(int argc, const char* const* argv, const std::string& defaultConfigFile,
                           ProgramOptions* options, std::ostream& out, std::ostream& err) {
  const char* kDescription = "Velmora: plays visual novels made for the original Windows engine.";
  std::error_code ec;
  // The error code keeps a current directory that cannot be read from throwing; `here` is then
  // empty.
  const fs::path here = fs::current_path(ec);
  const std::string configHelp = "Read the settings from FILE (default: " +
                                 (defaultConfigFile.empty() ? std::string("none") : defaultConfigFile) + ")";

  // The command line alone first: its errors, help and version, and which
  // settings file it names. No exception leaves this function.
  ProgramOptions given;
  CLI::App first{kDescription, "velmora"};
  AddOptions(first, given, here);
  // Each pass declares --config for itself, as its role differs: here it only records the path. A
  // missing file is reported further down.
  first.add_option("--config", given.configFile, configHelp)->transform(PathFrom(here))->type_name("FILE");
  first.footer(std::string("The settings file holds key = value lines; its keys: ") + kSettingKeys +
               ". The command line wins over it.\n\nThe guides (playing.md, running.md, authoring.md, saves.md ...) "
               "are installed in " VELMORA_DOC_DIR " and are in the source's docs/ folder; man velmora.");
  try {
    first.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return {false, OptionsError(first, e, out, err)};
  }
  // Pairs that contradict each other on one command line (a settings file
  // is only overruled).
  for (const auto& [a, b] : {std::pair{"--mute", "--audio-out"}, std::pair{"--fullscreen", "--window"}}) {
    if (first.count(a) && first.count(b)) {
      err << "velmora: " << a << " and " << b << " cannot be used together\n";
      return {false, kBadOptionsExit};
    }
  }

  // Asks for the count because the value cannot tell: dumpStateEvery is 1 both by default and when
  // typed.
  if (first.count("--dump-state-every") && given.dumpStateDir.empty()) {
    err << "velmora: --dump-state-every needs --dump-state-dir\n";
    return {false, kBadOptionsExit};
  }

  // The settings file, on its own, so that what is wrong in it is told as
  // being in it.
  ProgramOptions merged;
  std::string config = given.configFile;
  // given.headless is already final here, since the file cannot set --headless.
  if (config.empty() && !given.headless && !defaultConfigFile.empty() && Exists(defaultConfigFile))
    config = defaultConfigFile;
  if (!config.empty()) {
    if (!fs::is_regular_file(config, ec)) {
      err << "velmora: cannot read the settings file " << config << "\n";
      return {false, kBadOptionsExit};
    }
    CLI::App settings{kDescription, "velmora"};
    AddOptions(settings, merged, fs::path(config).parent_path());
    // The parse below gets no arguments, so CLI11 falls back to this default file name; the final
    // true makes failing to read it an error.
    settings.set_config("--config", config, configHelp, true);
    // A misspelt key is reported and not skipped.
    settings.allow_config_extras(false);
    try {
      std::vector<std::string> none;
      settings.parse(none);
    } catch (const CLI::ConfigError& e) {
      err << "velmora: the settings file " << config << ": " << e.what() << " (settings are key = value lines; "
          << "the keys are " << kSettingKeys << ")\n";
      return {false, kBadOptionsExit};
    } catch (const CLI::ArgumentMismatch& e) {
      // Unquoted, USB Audio arrives as two values for an option that takes one. This handler and
      // the one above must precede ParseError, their base class.
      err << "velmora: the settings file " << config << ": " << e.what()
          << " (text with spaces or commas goes in quotes: audio-device = \"USB Audio\")\n";
      return {false, kBadOptionsExit};
    } catch (const CLI::ParseError& e) {
      err << "velmora: the settings file " << config << ": " << e.what() << "\n";
      return {false, kBadOptionsExit};
    }
    // The only place configFile is set in the returned options, so it stays empty unless a file
    // was read and accepted.
    merged.configFile = config;
  }

  // The command line again, over the settings: what it gives wins.
  CLI::App last{kDescription, "velmora"};
  // Options not given leave their variables alone, which is how the file's values survive this
  // pass.
  AddOptions(last, merged, here);
  // --config must still be known here or it would be refused; its value has served already.
  std::string ignored;
  last.add_option("--config", ignored, configHelp);
  try {
    // File checks look at the disk again, so this can fail even though the first pass succeeded.
    last.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return {false, OptionsError(last, e, out, err)};
  }
  // A capture asked for on the command line outranks the file's mute (the
  // command line cannot hold both).
  if (!merged.audioOut.empty()) merged.mute = false;

  if (!merged.headless && (!merged.input.empty() || !merged.dumpFrames.empty() || !merged.audioOut.empty())) {
    err << "velmora: --input, --dump-frames and --audio-out need --headless\n";
    return {false, kBadOptionsExit};
  }
  *options = std::move(merged);
  return {true, 0};
}
