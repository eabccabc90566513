// The program's options: values, their errors, and the player's settings
// file under the command line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "tests/support/temp_dir.h"

namespace {

// Holds the outcome of one parse. The stream texts are copied out as strings, since the streams
// themselves end with Parse.
struct Parsed {
  OptionsResult result;
  ProgramOptions options;
  std::string out, err;
};

// Runs ParseOptions as main would, from a plain list of arguments. The list is taken by value, so
// the program name put in front never shows in the caller's own list.
Parsed Parse(std::vector<std::string> args, const std::string& defaultConfig = "") {
  args.insert(args.begin(), "velmora");
  std::vector<const char*> argv;
  // The pointers lead into the strings of args, so the program name has to go in before this loop:
  // an insertion afterwards could move the strings and leave the pointers dangling.
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed p;
  std::ostringstream out, err;
  // The count includes the program name, so a Parse({}) passes 1. There is no closing null pointer
  // as in main's argv; the count alone marks the end.
  p.result = ParseOptions(static_cast<int>(argv.size()), argv.data(), defaultConfig, &p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Options, PlayerOptionsReachTheirFields) {
  CTempDir dir;
  // An empty file is enough: a controller map has to exist to be accepted, but the parse does not
  // ask for any content.
  dir.Write("pads.txt", "");
  const std::string pads = (dir.path() / "pads.txt").string();
  Parsed p = Parse({"--scale", "3", "--filter", "linear", "--controller-map", pads, "--no-controllers",
                    "--audio-device", "USB Audio", "--self-voicing", "--fullscreen", "/games/moonlit"});
  // An ASSERT, because the fields below tell nothing once the parse has been refused; the error
  // text then says why.
  ASSERT_TRUE(p.result.run) << p.err;
  const ProgramOptions& o = p.options;
  EXPECT_EQ(o.scale.factor, 3);
  EXPECT_FALSE(o.scale.fit);
  EXPECT_EQ(o.scale.filter, platform::ScaleFilter::kLinear);
  EXPECT_EQ(o.controllerMap, pads);
  EXPECT_TRUE(o.noControllers);
  EXPECT_EQ(o.audioDevice, "USB Audio");
  EXPECT_TRUE(o.selfVoicing);
  EXPECT_TRUE(o.fullScreen);
  // The one argument without a leading option becomes the game directory, as written.
  EXPECT_EQ(o.gameDir, "/games/moonlit");

  Parsed fit = Parse({"--scale", "fit"});
  ASSERT_TRUE(fit.result.run) << fit.err;
  EXPECT_TRUE(fit.options.scale.fit);
  // With no --filter beside it, fit keeps the default filter, unlike the linear one asked for
  // above.
  EXPECT_EQ(fit.options.scale.filter, platform::ScaleFilter::kNearest);

  // Nothing asked: the picture's own size, controllers on, the window.
  Parsed none = Parse({});
  ASSERT_TRUE(none.result.run) << none.err;
  EXPECT_EQ(none.options.scale.factor, 1);
  EXPECT_FALSE(none.options.scale.fit);
  EXPECT_FALSE(none.options.noControllers);
  EXPECT_FALSE(none.options.fullScreen);
  EXPECT_EQ(none.options.configFile, "");
}

// Each case must stop the run, give the bad options exit code and say why on the error stream. For
// --scale the table goes past both ends, 0 and 9, and adds a two-digit number, a fraction and a
// word.
TEST(Options, BadValuesAndContradictionsAreRefusedWithAReason) {
  CTempDir dir;
  // The file exists so that --input can be refused for the lack of --headless, not for a missing
  // file.
  dir.Write("input.txt", "");
  const std::string input = (dir.path() / "input.txt").string();
  struct Case {
    std::vector<std::string> args;
    // A piece of the expected message, searched for anywhere in the error text, so the wording
    // around it may change.
    const char* says;
  } cases[] = {
      {{"--scale", "0"}, "1 to 8, or fit"},
      {{"--scale", "9"}, "1 to 8, or fit"},
      {{"--scale", "12"}, "1 to 8, or fit"},
      {{"--scale", "2.5"}, "1 to 8, or fit"},
      {{"--scale", "big"}, "1 to 8, or fit"},
      {{"--filter", "cubic"}, "nearest or linear"},
      {{"--controller-map", "/no/such/pads.txt"}, "no such file"},
      {{"--font", "/no/such/font.ttf"}, "no such file"},
      {{"--mute", "--audio-out", "/tmp/x.wav", "--headless"}, "cannot be used together"},
      {{"--fullscreen", "--window"}, "cannot be used together"},
      {{"--input", input}, "need --headless"},
      {{"--no-such-option"}, "no-such-option"},
      {{"--dump-state-every", "10"}, "needs --dump-state-dir"},
      {{"--dump-state-dir", "states", "--dump-state-every", "0"}, "--dump-state-every: must be a whole number from 1 up: 0"},
      {{"--frame-every", "-2"}, "must be a whole number from 1 up"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    // args[0] is still the option under test here, as Parse worked on a copy; it names the failing
    // case.
    EXPECT_FALSE(p.result.run) << c.args[0];
    EXPECT_EQ(p.result.exitCode, kBadOptionsExit) << c.args[0];
    EXPECT_TRUE(Contains(p.err, c.says)) << c.args[0] << ": " << p.err;
  }
}

// Help ends the run as an error does, but with exit code 0 and its text on the ordinary output
// stream.
TEST(Options, HelpListsEveryOptionAndEndsWell) {
  Parsed p = Parse({"--help"});
  EXPECT_FALSE(p.result.run);
  EXPECT_EQ(p.result.exitCode, 0);
  // The names are listed by hand: a new option is checked only once it is added here.
  for (const char* option : {"--headless", "--scale", "--filter", "--controller-map", "--no-controllers",
                             "--audio-device", "--self-voicing", "--fullscreen", "--window", "--config",
                             "--save-dir", "--mute", "--font", "--dump-state-dir", "--dump-state-every"})
    EXPECT_TRUE(Contains(p.out, option)) << option;
}

TEST(Options, NamesAreTakenFromWhereTheyWereWritten) {
  CTempDir start(true);
  start.Write("fonts/a.ttf", "");
  start.Write("conf/fonts/b.ttf", "");
  // The same relative name would fail from the working directory, where fonts holds a.ttf but no
  // b.ttf, so a parse that resolved it there would be refused.
  start.Write("conf/velmora.conf", "font = \"fonts/b.ttf\"\n");
  Parsed cli = Parse({"--font", "fonts/a.ttf", "--save-dir", "saves", "--headless", "--dump-state", "s.json",
                      "--dump-state-dir", "states"});
  ASSERT_TRUE(cli.result.run) << cli.err;
  // The working directory is asked for its own spelling: the system may give a path with symbolic
  // links resolved, and the comparisons below are of plain strings.
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(cli.options.fontFile, (here / "fonts/a.ttf").string());
  // Neither this directory nor the two dump targets below were created. They are places to write
  // to, so unlike the font they need not exist yet.
  EXPECT_EQ(cli.options.saveDir, (here / "saves").string());
  EXPECT_EQ(cli.options.dumpState, (here / "s.json").string());
  EXPECT_EQ(cli.options.dumpStateDir, (here / "states").string());
  EXPECT_EQ(cli.options.dumpStateEvery, 1u);  // every tick unless told

  // In the settings file, from the file's own directory.
  Parsed conf = Parse({"--config", "conf/velmora.conf"});
  ASSERT_TRUE(conf.result.run) << conf.err;
  EXPECT_EQ(conf.options.fontFile, (here / "conf/fonts/b.ttf").string());
  // The settings file's own name came from the command line, so it is taken from the working
  // directory, while the names inside it are not.
  EXPECT_EQ(conf.options.configFile, (here / "conf/velmora.conf").string());
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // Repeated calls give the same path, so a test that needs two texts must parse the first before
  // writing the second.
  std::string Config(const std::string& text) {
    dir.Write("velmora.conf", text);
    return (dir.path() / "velmora.conf").string();
  }
  CTempDir dir;
};

TEST_F(SettingsFileTest, EverySettingIsReadAndTheCommandLineWins) {
  // Both files must exist beside the settings file, because the relative names in it are looked up
  // there and a missing one is an error.
  dir.Write("font.ttf", "");
  dir.Write("pads.txt", "");
  const std::string file = Config(
      "# the player's settings\n"
      "scale = 2\n"
      "filter = linear\n"
      "fullscreen = true\n"
      "font = \"font.ttf\"\n"
      "mute = true\n"
      "audio-device = 'USB Audio'\n"
      "controller-map = \"pads.txt\"\n"
      "no-controllers = true\n"
      "self-voicing = true\n");
  // With no arguments this is a window run, which reads the default file given as the second
  // argument.
  Parsed p = Parse({}, file);
  ASSERT_TRUE(p.result.run) << p.err;
  EXPECT_EQ(p.options.scale.factor, 2);
  EXPECT_EQ(p.options.scale.filter, platform::ScaleFilter::kLinear);
  EXPECT_TRUE(p.options.fullScreen);
  EXPECT_EQ(p.options.fontFile, (dir.path() / "font.ttf").string());
  EXPECT_TRUE(p.options.mute);
  EXPECT_EQ(p.options.audioDevice, "USB Audio");
  EXPECT_EQ(p.options.controllerMap, (dir.path() / "pads.txt").string());
  EXPECT_TRUE(p.options.noControllers);
  EXPECT_TRUE(p.options.selfVoicing);
  EXPECT_EQ(p.options.configFile, file);

  // Every value here differs from the file's, so one that failed to win would show. A switch the
  // file turned on is turned off with =false in the same argument. The file's fullscreen with
  // --window is no contradiction, though both on one command line are refused.
  Parsed over = Parse({"--scale", "fit", "--filter", "nearest", "--window", "--mute=false", "--audio-device", "HDMI",
                       "--self-voicing=false", "--no-controllers=false"},
                      file);
  ASSERT_TRUE(over.result.run) << over.err;
  EXPECT_TRUE(over.options.scale.fit);
  EXPECT_EQ(over.options.scale.filter, platform::ScaleFilter::kNearest);
  EXPECT_FALSE(over.options.fullScreen);
  EXPECT_FALSE(over.options.mute);
  EXPECT_EQ(over.options.audioDevice, "HDMI");
  EXPECT_FALSE(over.options.selfVoicing);
  EXPECT_FALSE(over.options.noControllers);
  // What the command line leaves alone stays as the file has it.
  EXPECT_EQ(over.options.fontFile, (dir.path() / "font.ttf").string());

  // A sound capture asked for on the command line is not muted by the file.
  Parsed capture = Parse({"--headless", "--config", file, "--audio-out", (dir.path() / "a.wav").string()});
  ASSERT_TRUE(capture.result.run) << capture.err;
  // --mute beside --audio-out on the command line is an error; the file's mute = true just gives
  // way. The file is named with --config because a headless run would not read it as the default.
  EXPECT_FALSE(capture.options.mute);
}

TEST_F(SettingsFileTest, OnlyAWindowRunReadsThePlayersFileUnasked) {
  // The scale 4 differs from the built-in 1, so the factor alone tells whether the file was read.
  const std::string file = Config("scale = 4\n");
  EXPECT_EQ(Parse({}, file).options.scale.factor, 4);
  EXPECT_EQ(Parse({"--test-picture"}, file).options.scale.factor, 4);
  Parsed headless = Parse({"--headless"}, file);
  ASSERT_TRUE(headless.result.run) << headless.err;
  // The same file was offered as the default and passed over: the factor is the built-in 1, and no
  // settings file is reported.
  EXPECT_EQ(headless.options.scale.factor, 1);
  EXPECT_EQ(headless.options.configFile, "");
  EXPECT_EQ(Parse({"--headless", "--config", file}).options.scale.factor, 4);
  // A missing default file is no error.
  Parsed missing = Parse({}, (dir.path() / "none.conf").string());
  EXPECT_TRUE(missing.result.run) << missing.err;
}

TEST_F(SettingsFileTest, WhatIsWrongInAFileIsToldWithItsName) {
  // Writing a file inside it makes the directory dir, which the last check offers as a settings
  // file.
  dir.Write("dir/keep", "");
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {"scale = 9\n", "1 to 8, or fit"},
      {"scael = 2\n", "scael"},
      {"this is not a setting\n", "key = value"},
      {"[[[\nscale = \"2\n", "key = value"},
      {"mute = perhaps\n", "perhaps"},
      {"filter = \"cubic\"\n", "nearest or linear"},
      {"font = \"missing.ttf\"\n", "no such file"},
      {"audio-device = USB Audio\n", "in quotes"},
      // Only the player's own choices belong in the file.
      {"headless = true\n", "headless"},
      {"save-dir = \"/tmp\"\n", "save-dir"},
  };
  for (const Case& c : cases) {
    // Every case goes into the same velmora.conf, so its text has to replace the one before.
    const std::string file = Config(c.text);
    Parsed p = Parse({}, file);
    EXPECT_FALSE(p.result.run) << c.text;
    EXPECT_EQ(p.result.exitCode, kBadOptionsExit) << c.text;
    // The message must name the file as well as the fault, or the player would look for the
    // mistake on the command line.
    EXPECT_TRUE(Contains(p.err, file)) << c.text << ": " << p.err;
    EXPECT_TRUE(Contains(p.err, c.says)) << c.text << ": " << p.err;
  }

  // A file named on the command line must be there; so must a default one
  // that exists but is no file.
  for (const Parsed& p :
       {Parse({"--config", (dir.path() / "none.conf").string()}), Parse({}, (dir.path() / "dir").string())}) {
    EXPECT_FALSE(p.result.run);
    EXPECT_EQ(p.result.exitCode, kBadOptionsExit);
    // A missing file and a directory get the same message. A missing default file differs: it is
    // passed over, as the test above shows.
    EXPECT_TRUE(Contains(p.err, "cannot read the settings file")) << p.err;
  }
}

// An absolute config home comes first. A relative one is ignored, as the XDG base directory rules
// ask, so "relative" falls back to .config under the home directory.
TEST(DefaultConfigFile, ConfigHomeThenHome) {
  EXPECT_EQ(DefaultConfigFile("/cfg", "/home/p"), "/cfg/velmora/velmora.conf");
  EXPECT_EQ(DefaultConfigFile("", "/home/p"), "/home/p/.config/velmora/velmora.conf");
  EXPECT_EQ(DefaultConfigFile("relative", "/home/p"), "/home/p/.config/velmora/velmora.conf");
  EXPECT_EQ(DefaultConfigFile("", ""), "");
}

}  // namespace
