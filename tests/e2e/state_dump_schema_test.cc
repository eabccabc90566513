// The state dumps of real runs, checked against docs/state-dump.schema.json
// with python3's jsonschema, and what a fixture game's dump shows of its
// backlog, text register, name tables, layers and tick; the periodic dumps
// of --dump-state-dir, their names, their moments and their failures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/game_harness.h"
#include "tests/e2e/play_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace playtest;

const fs::path kSchema = fs::path(VELMORA_SOURCE_DIR) / "docs" / "state-dump.schema.json";

// Every error of every file, one line each; exit status 1 when there were any.
constexpr const char* kValidator = R"(import json, sys
from jsonschema import Draft202012Validator
schema = json.load(open(sys.argv[1], encoding="utf-8"))
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)
errors = 0
for name in sys.argv[2:]:
    for e in validator.iter_errors(json.load(open(name, encoding="utf-8"))):
        print("%s: /%s: %s" % (name, "/".join(str(p) for p in e.absolute_path), e.message[:300]))
        errors += 1
sys.exit(1 if errors else 0)
)";

json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return nullptr;
  return json::parse(in, nullptr, false);
}

// Runs the validator over the files; the errors it found, "" when none.
std::string SchemaErrors(const std::vector<fs::path>& files) {
  CTempDir scratch;
  scratch.Write("validate.py", kValidator);
  std::string command = "python3 " + ShellQuote((scratch.path() / "validate.py").string()) + " " +
                        ShellQuote(kSchema.string());
  for (const fs::path& f : files) command += " " + ShellQuote(f.string());
  const ProgramRun r = RunShell(command);
  if (r.status == 0) return "";
  return r.output.empty() ? "the validator failed with status " + std::to_string(r.status) : r.output;
}

// Checks the files against the schema. Without python3 and jsonschema the
// test is marked skipped, except in CI, where that fails.
void ExpectValid(const std::vector<fs::path>& files) {
  if (RunShell("python3 -c 'import jsonschema'").status != 0) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") {
      ADD_FAILURE() << "python3 with its jsonschema module is needed to check the state dumps "
                       "(Debian: python3-jsonschema; ./build.sh deps installs it)";
      return;
    }
    GTEST_SKIP() << "python3 with its jsonschema module is not installed (python3-jsonschema): "
                    "the dumps were not checked against the schema";
  }
  EXPECT_EQ(SchemaErrors(files), "");
}

// A small game with something in each part the checks look at: two
// messages with speakers and a voice, the first passed with a click, the
// text register, name tables, a picture made half-transparent with its
// layer moved, a named filter.
void WriteGame(CGameFixture& game) {
  WriteMessageWindow(game);
  game.WriteBmp("bg/sky.bmp", 800, 600, 0xFF3060A0);
  game.WriteScript(kStartup, std::string("/WAIT\n/SYSSET 'speed' [100]\n") + kMessageWindowSetup +
                                 "/ALIASSET <0> 'BG' \"bg\"\n"
                                 "/ALIASSET <1> 'ann' \"【アン】\"\n"
                                 "/ALIASSET <2> 'save' \"scx\\S_SAVE.scx\" [83]\n"
                                 "/ADDFILTER 'sepia' [1] {10,20,30,40}\n"
                                 "/READ <BG> \"%BG%\\sky.bmp\"\n"
                                 "/SETPOS <BG> (10,20) [0]\n"
                                 "/ALPHA <BG> [128]\n"
                                 "/RESETTEXT\n"
                                 "/ADDTEXT 登録の文字\n"
                                 "/MES [1] 'ann' \"v01\" こんにちは\n"
                                 "/MESWAIT\n"
                                 "/MES [2] 'bob' 二つ目\n"
                                 "/MESWAIT\n");
}

constexpr const char* kClick = "5 click 400 500\n";

class StateDumpSchemaTest : public ::testing::Test {
 protected:
  // velmora --headless over the fixture game with the click; its status.
  ProgramRun Play(const std::string& options) {
    input_.Write("input.txt", kClick);
    return RunVelmora("--headless --input " + ShellQuote((input_.path() / "input.txt").string()) + " --save-dir " +
                      ShellQuote((out_.path() / "saves").string()) + " " + options + " " +
                      ShellQuote(game_.Dir().string()));
  }
  fs::path Out(const std::string& name) const { return out_.path() / name; }

  CGameFixture game_;
  CTempDir input_;
  CTempDir out_;

  void SetUp() override { WriteGame(game_); }
};

TEST_F(StateDumpSchemaTest, AFixtureGamesDumpValidatesAndShowsItsState) {
  const fs::path state = Out("state.json");
  ProgramRun r = Play("--ticks 12 --dump-state " + ShellQuote(state.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  const json j = ReadJson(state);
  ASSERT_TRUE(j.is_object());

  EXPECT_EQ(j["schema"], "velmora-state");
  EXPECT_EQ(j["version"], 2);
  EXPECT_EQ(j["tick"], 12);
  EXPECT_EQ(j["textRegister"], "登録の文字");

  // The backlog: the first message passed (and so read), the second on show.
  const json& m = j["message"];
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m["oldest"], 0);
  EXPECT_EQ(m["newest"], 1);
  EXPECT_EQ(m["current"], 1);
  ASSERT_EQ(m["backlog"].size(), 2u);
  EXPECT_EQ(m["backlog"][0]["text"], "こんにちは");
  EXPECT_EQ(m["backlog"][0]["name"], "ann");
  EXPECT_EQ(m["backlog"][0]["voice"], "v01");
  EXPECT_EQ(m["backlog"][0]["readFlag"], 1001);
  EXPECT_TRUE(m["backlog"][0]["read"]);
  EXPECT_EQ(m["backlog"][1]["text"], "二つ目");
  EXPECT_EQ(m["backlog"][1]["name"], "bob");
  EXPECT_EQ(m["backlog"][1]["voice"], "");
  EXPECT_FALSE(m["backlog"][1]["read"]);
  EXPECT_FALSE(m["typingNow"]);  // speed 100: typed at once

  EXPECT_EQ(j["aliases"]["aliases"][0]["name"], "BG");
  EXPECT_EQ(j["aliases"]["aliases"][0]["value"], "bg");
  EXPECT_EQ(j["aliases"]["namePlates"][0]["value"], "【アン】");
  EXPECT_EQ(j["aliases"]["keyBindings"][0]["number"], 83);
  EXPECT_EQ(j["filters"], json::parse(R"([{"entry":0,"name":"sepia","type":1,"params":[10,20,30,40]}])"));

  // The background: its picture named through the alias, half-transparent, its
  // layer moved within it.
  const json& bg = j["scene"][0];
  EXPECT_EQ(bg["id"], 1);
  EXPECT_EQ(bg["opacity"], 128);
  const json& layer = bg["layers"][0];
  EXPECT_EQ(layer["name"], "%BG%\\sky.bmp");  // as the script names it
  EXPECT_EQ(layer["opacity"], 128);
  EXPECT_EQ(layer["x"], 10);
  EXPECT_EQ(layer["y"], 20);
  EXPECT_EQ(layer["width"], 800);
  EXPECT_EQ(layer["height"], 600);
  EXPECT_FALSE(bg["layers"][1]["created"]);
  // The version 1 summary is still there.
  ASSERT_FALSE(j["objects"].empty());
  EXPECT_EQ(j["objects"][0]["id"], 1);
  EXPECT_EQ(j["objects"][0]["opacity"], 128);

  ExpectValid({state});
}

TEST_F(StateDumpSchemaTest, PeriodicDumpsAreNamedByTickAndMatchARunEndedThere) {
  const fs::path dir = Out("states");
  ProgramRun every = Play("--ticks 12 --dump-state-every 4 --dump-state-dir " + ShellQuote(dir.string()));
  ASSERT_EQ(every.status, 0) << every.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"state_00000004.json", "state_00000008.json", "state_00000012.json"}));

  // The dump at tick 4 is what a run of 4 ticks ends with: the first
  // message waits, the click (tick 5) has not come yet.
  const fs::path ended = Out("ended4.json");
  ProgramRun four = Play("--ticks 4 --dump-state " + ShellQuote(ended.string()));
  ASSERT_EQ(four.status, 0) << four.output;
  const json atFour = ReadJson(dir / "state_00000004.json");
  ASSERT_TRUE(atFour.is_object());
  EXPECT_EQ(atFour["tick"], 4);
  EXPECT_EQ(atFour["message"]["newest"], 0);
  EXPECT_EQ(atFour, ReadJson(ended));
  EXPECT_EQ(ReadJson(dir / "state_00000012.json")["message"]["newest"], 1);
  ExpectValid({dir / "state_00000004.json", dir / "state_00000012.json"});
}

TEST_F(StateDumpSchemaTest, AStateThatCannotBeWrittenEndsTheRunWithOneLine) {
  // A directory where the file of tick 4 should go: the run stops there.
  const fs::path dir = Out("states");
  fs::create_directories(dir / "state_00000004.json");
  const fs::path state = Out("state.json");
  ProgramRun r = Play("--ticks 12 --dump-state-every 2 --dump-state-dir " + ShellQuote(dir.string()) +
                      " --dump-state " + ShellQuote(state.string()));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("velmora: cannot write the state: cannot open " + (dir / "state_00000004.json").string()),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(fs::exists(dir / "state_00000002.json"));
  EXPECT_FALSE(fs::exists(dir / "state_00000006.json"));
  EXPECT_EQ(ReadJson(state)["tick"], 4);

  // A directory that cannot be made: nothing is played.
  input_.Write("a-file", "");
  ProgramRun none = Play("--ticks 12 --dump-state-dir " + ShellQuote((input_.path() / "a-file").string()));
  EXPECT_EQ(none.status, 1) << none.output;
  EXPECT_NE(none.output.find("velmora: cannot make the state directory"), std::string::npos) << none.output;
}

TEST(StateDumpSchema, TheBuiltDemosDumpsValidate) {
  const fs::path demo = fs::path(VELMORA_BINARY_DIR) / "demo";
  ASSERT_TRUE(fs::exists(demo / "scx.arc") || fs::exists(demo / "scx" / "init_system.scx")) << demo;
  CTempDir out;
  const fs::path dir = out.path() / "states";
  const fs::path state = out.path() / "state.json";
  const fs::path input = fs::path(VELMORA_SOURCE_DIR) / "games" / "demo" / "autoplay.txt";
  ProgramRun r = RunVelmora("--headless " + ShellQuote(demo.string()) + " --input " + ShellQuote(input.string()) +
                            " --ticks 600 --save-dir " + ShellQuote((out.path() / "saves").string()) +
                            " --dump-state-every 150 --dump-state-dir " + ShellQuote(dir.string()) +
                            " --dump-state " + ShellQuote(state.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<fs::path> files{state};
  for (const char* name : {"state_00000150.json", "state_00000300.json", "state_00000450.json", "state_00000600.json"})
    files.push_back(dir / name);
  for (const fs::path& f : files) ASSERT_TRUE(fs::exists(f)) << f;
  // The demo has started: its scripts are packed, and it has said something.
  const json j = ReadJson(state);
  EXPECT_FALSE(j["archives"].empty());
  EXPECT_GT(j["message"]["newest"].get<int>(), 0);
  ExpectValid(files);
}

}  // namespace
