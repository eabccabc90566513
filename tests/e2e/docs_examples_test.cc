// The commands README.md and docs/*.md show, run as a reader would copy
// them, against this build and in a scratch tree of their own:
//
// - A ```sh or ```bash block is a script; it runs with `sh -e` (`bash -e
//   -o pipefail`) and must end with status 0, or with N when the line right
//   before the fence is <!-- status: N -->.
// - <!-- not run: REASON --> right before a fence leaves that block out (a
//   block that installs or builds must be so marked and is never tried);
//   every page's test prints what it left out and why.
// - <!-- file: NAME --> right before a fence writes the block's text into
//   NAME (from the scratch working directory, ~/ in the scratch home) when
//   the page's blocks reach it, for the commands after it to use.
// - A settings file shown as an ```ini block whose first line is
//   `# ~/.config/velmora/velmora.conf` is read by a headless run with
//   --config, which must accept it.
// - A block without a language holds no command lines: synopses (with
//   placeholders in capitals or [brackets]) and output only.
//
// The scratch working directory has build/release (this build's programs
// and a copy of its demo), games/demo and docs (copies of the sources), the
// programs come first on PATH, and HOME, XDG_* and TMPDIR are scratch
// directories with no display named, so nothing leaves the tree and the
// copied demo must come out unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VELMORA_SOURCE_DIR;
const fs::path kBuild = VELMORA_BINARY_DIR;
const char* const kPrograms[] = {"velmora", "velmora-arc", "velmora-lint"};

struct Block {
  int line = 0;  // of the opening fence
  std::string language;
  std::string text;
  std::string notRun;  // the reason, when marked
  bool markedNotRun = false;
  std::string file;  // where the text goes, when marked
  int status = 0;
};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "<!-- key: value -->" gives value, or nullopt-like false.
bool Mark(const std::string& line, const std::string& key, std::string* value) {
  const std::string open = "<!-- " + key + ":";
  const std::string t = Trim(line);
  if (t.rfind(open, 0) != 0 || t.size() < open.size() + 3 || t.compare(t.size() - 3, 3, "-->") != 0) return false;
  *value = Trim(t.substr(open.size(), t.size() - 3 - open.size()));
  return true;
}

std::vector<Block> ReadBlocks(const fs::path& page) {
  std::vector<Block> blocks;
  std::istringstream in(ReadWhole(page));
  std::string line, previous;
  Block* open = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    if (open) {
      if (Trim(line) == "```") {
        open = nullptr;
      } else {
        open->text += line + "\n";
      }
    } else if (line.rfind("```", 0) == 0) {
      Block b;
      b.line = number;
      b.language = Trim(line.substr(3));
      std::string value;
      if (Mark(previous, "not run", &value)) {
        b.markedNotRun = true;
        b.notRun = value;
      } else if (Mark(previous, "file", &value)) {
        b.file = value;
      } else if (Mark(previous, "status", &value)) {
        b.status = std::atoi(value.c_str());
      }
      blocks.push_back(b);
      open = &blocks.back();
    }
    previous = line;
  }
  return blocks;
}

bool IsScript(const Block& b) { return b.language == "sh" || b.language == "bash"; }

bool IsSettingsFile(const Block& b) {
  return b.language == "ini" && b.text.rfind("# ~/.config/velmora/velmora.conf", 0) == 0;
}

// A line of an unlabelled block that reads as a command to type rather than
// a synopsis or output: it starts with one of our programs or a build step
// and names nothing in placeholders.
bool LooksLikeCommand(const std::string& line) {
  static const std::regex command(
      R"(^\s*(\$\s+)?(velmora|velmora-arc|velmora-lint|build/[^ ]*|\./build\.sh|bench/[^ ]*|cmake|sudo|apt-get|iconv)\s.*)");
  static const std::regex placeholder(R"(\[|\b[A-Z][A-Z_]{2,}\b)");
  return std::regex_match(line, command) && !std::regex_search(line, placeholder);
}

// Commands that change the machine or build in it: never tried by a
// test, so a block holding one must be marked as not run.
bool ChangesTheSystem(const std::string& script) {
  static const std::regex step(R"((^|[;&|(]\s*)(sudo|apt-get|apt|dpkg|\./build\.sh)\s|cmake\s+--(install|build))");
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, step)) return true;
  return false;
}

std::vector<fs::path> Pages() {
  std::vector<fs::path> pages = {kSource / "README.md"};
  std::vector<fs::path> docs;
  for (const auto& e : fs::directory_iterator(kSource / "docs"))
    if (e.path().extension() == ".md") docs.push_back(e.path());
  std::sort(docs.begin(), docs.end());
  pages.insert(pages.end(), docs.begin(), docs.end());
  return pages;
}

std::string PageName(const fs::path& page) { return fs::relative(page, kSource).string(); }

// Every file below dir with its size and contents' time, to see that a run
// left it alone.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::error_code ec;
    const auto when = fs::last_write_time(e.path(), ec).time_since_epoch().count();
    files[fs::relative(e.path(), dir).string()] =
        (e.is_regular_file() ? std::to_string(e.file_size()) : std::string("dir")) + "@" + std::to_string(when);
  }
  return files;
}

// The scratch tree one page's commands run in.
class CScratch {
 public:
  CScratch() : work_(root_.path() / "work"), home_(root_.path() / "home") {
    const fs::path bin = root_.path() / "bin";
    const fs::path release = work_ / "build" / "release";
    for (const fs::path& d : {work_, home_, bin, release, Tmp(), Runtime()}) fs::create_directories(d);
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    for (const char* program : kPrograms) {
      fs::create_symlink(kBuild / program, bin / program);
      fs::create_symlink(kBuild / program, release / program);
    }
    fs::copy(kBuild / "demo", release / "demo", fs::copy_options::recursive);
    fs::create_directories(work_ / "games");
    fs::copy(kSource / "games" / "demo", work_ / "games" / "demo", fs::copy_options::recursive);
    fs::copy(kSource / "docs", work_ / "docs", fs::copy_options::recursive);
    demoBefore_ = Snapshot(release / "demo");

    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "HOME" || name == "PATH" || name == "TMPDIR" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name.rfind("XDG_", 0) == 0)
        continue;
      env_.push_back(entry);
    }
    const char* path = std::getenv("PATH");
    env_.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    env_.push_back("HOME=" + home_.string());
    env_.push_back("XDG_CONFIG_HOME=" + (home_ / ".config").string());
    env_.push_back("XDG_DATA_HOME=" + (home_ / ".local" / "share").string());
    env_.push_back("XDG_CACHE_HOME=" + (home_ / ".cache").string());
    env_.push_back("XDG_STATE_HOME=" + (home_ / ".local" / "state").string());
    env_.push_back("XDG_RUNTIME_DIR=" + Runtime().string());
    env_.push_back("TMPDIR=" + Tmp().string());
  }

  // A name from a file mark: ~/ is the scratch home, anything else is from
  // the working directory.
  fs::path Resolve(const std::string& name) const {
    if (name.rfind("~/", 0) == 0) return home_ / name.substr(2);
    return work_ / name;
  }

  void Write(const std::string& name, const std::string& text) const {
    const fs::path to = Resolve(name);
    fs::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << text;
  }

  // Runs argv in the working directory; the status (or 128 + a signal) and
  // everything printed.
  int Run(const std::vector<std::string>& args, std::string* output) const {
    const fs::path log = root_.path() / "output.txt";
    std::vector<char*> argv, envp;
    std::vector<std::string> a = args, e = env_;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    const std::string dir = work_.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only calls that are safe between fork and exec.
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    *output = ReadWhole(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What changed in the copied demo since the tree was made.
  std::string DemoChanges() const {
    const auto after = Snapshot(work_ / "build" / "release" / "demo");
    std::string changes;
    for (const auto& [name, what] : after) {
      auto was = demoBefore_.find(name);
      if (was == demoBefore_.end()) {
        changes += " +" + name;
      } else if (was->second != what) {
        changes += " ~" + name;
      }
    }
    for (const auto& [name, what] : demoBefore_)
      if (!after.count(name)) changes += " -" + name;
    return changes;
  }

  fs::path Tmp() const { return root_.path() / "tmp"; }
  fs::path Runtime() const { return root_.path() / "run"; }
  const fs::path& Home() const { return home_; }

 private:
  CTempDir root_;
  fs::path work_, home_;
  std::vector<std::string> env_;
  std::map<std::string, std::string> demoBefore_;
};

class DocsPage : public ::testing::TestWithParam<fs::path> {};

TEST_P(DocsPage, CommandsRunAsWritten) {
  const fs::path page = GetParam();
  const std::string name = PageName(page);
  const std::vector<Block> blocks = ReadBlocks(page);

  bool runs = false;
  for (const Block& b : blocks) {
    const std::string where = name + ":" + std::to_string(b.line);
    if (b.markedNotRun) {
      EXPECT_FALSE(b.notRun.empty()) << where << ": a block that is not run says why";
      EXPECT_TRUE(IsScript(b)) << where << ": only ```sh and ```bash blocks are run, so only they are marked";
      std::cout << "[ not run  ] " << where << ": " << b.notRun << "\n";
      continue;
    }
    if (IsScript(b) || IsSettingsFile(b) || !b.file.empty()) runs = true;
    if (b.language.empty()) {
      std::istringstream lines(b.text);
      for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(LooksLikeCommand(line))
            << where << ": a command in a block without a language is never run; make it ```sh (or mark it "
            << "<!-- not run: why -->): " << line;
    }
  }
  if (!runs) return;
  ASSERT_TRUE(fs::is_directory(kBuild / "demo")) << "build the demo_game target first";

  CScratch scratch;
  for (const Block& b : blocks) {
    const std::string where = name + ":" + std::to_string(b.line);
    if (b.markedNotRun) continue;
    std::string output;
    if (!b.file.empty()) {
      scratch.Write(b.file, b.text);
    } else if (IsScript(b) && ChangesTheSystem(b.text)) {
      ADD_FAILURE() << where << ": installs or builds, which a test must not try; mark it <!-- not run: why -->:\n"
                    << b.text;
    } else if (IsScript(b)) {
      const std::vector<std::string> shell =
          b.language == "bash" ? std::vector<std::string>{"/bin/bash", "-e", "-o", "pipefail", "-c", b.text}
                               : std::vector<std::string>{"/bin/sh", "-e", "-c", b.text};
      const int status = scratch.Run(shell, &output);
      EXPECT_EQ(status, b.status) << where << ":\n" << b.text << "printed:\n" << output;
    } else if (IsSettingsFile(b)) {
      // As the reader would keep it, read by a run that takes it on
      // purpose (a headless run reads none by itself).
      scratch.Write("~/.config/velmora/velmora.conf", b.text);
      const int status = scratch.Run({(kBuild / "velmora").string(), "--headless", "--config",
                                      (scratch.Home() / ".config/velmora/velmora.conf").string(), "--ticks", "1",
                                      "--save-dir", (scratch.Tmp() / "settings-check").string(), "build/release/demo"},
                                     &output);
      EXPECT_EQ(status, 0) << where << ": this settings file is refused:\n" << b.text << "printed:\n" << output;
    }
  }
  const std::string changes = scratch.DemoChanges();
  EXPECT_TRUE(changes.empty()) << name << ": its commands wrote into the built demo (give them --save-dir):"
                               << changes;
}

std::string TestName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string s = PageName(info.param);
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocsPage, ::testing::ValuesIn(Pages()), TestName);

// Every option a program's --help lists is in its manual page, and
// velmora's also in the options table of running.md.
TEST(DocsManPages, NameEveryOptionOfHelp) {
  struct Case {
    const char* program;
    std::vector<fs::path> pages;
  };
  const Case cases[] = {
      {"velmora", {kSource / "packaging/man/velmora.1", kSource / "docs/running.md"}},
      {"velmora-arc", {kSource / "packaging/man/velmora-arc.1"}},
      {"velmora-lint", {kSource / "packaging/man/velmora-lint.1"}},
  };
  CScratch scratch;
  for (const Case& c : cases) {
    std::string help;
    ASSERT_EQ(scratch.Run({(kBuild / c.program).string(), "--help"}, &help), 0) << c.program << "\n" << help;
    std::vector<std::string> options;
    static const std::regex option(R"((^|[ ,])(--[a-z][a-z-]*))");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      // The option column only, not the words that explain it.
      const std::string column = line.substr(0, std::min<size_t>(line.size(), 30));
      for (std::sregex_iterator m(column.begin(), column.end(), option), end; m != end; ++m)
        options.push_back((*m)[2]);
    }
    ASSERT_FALSE(options.empty()) << c.program << " --help:\n" << help;
    for (const fs::path& page : c.pages) {
      std::string text = ReadWhole(page);
      // The manual writes a minus as \-.
      for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
      for (const std::string& o : options) {
        EXPECT_NE(text.find(o), std::string::npos) << PageName(page) << " does not name " << o << " of " << c.program
                                                   << " --help";
      }
    }
  }
}

}  // namespace
