/*
 * Writes output files for the demo asset tools and turns a folder of .scx scripts into Shift-JIS
 * copies of the same name, reporting bad lines on stderr and through the returned flag.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "tools/velmora-demo-assets/assets.h"

namespace demo {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

bool ConvertScripts(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(from))
    if (e.is_regular_file() && e.path().extension() == ".scx") files.push_back(e.path());
  // Directory iteration has no defined order, so sorting keeps the messages in the same order on
  // each run.
  std::sort(files.begin(), files.end());
  bool ok = true;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string line, sjis;
    std::istringstream lines(text.str());
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      // Input lines may end in LF or CRLF; dropping the CR here keeps the CRLF added below from
      // becoming CR CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The converter drops what it cannot convert; converting back shows it.
      std::string converted = platform::Utf8ToShiftJis(line);
      if (platform::ShiftJisToUtf8(converted) != line) {
        std::fprintf(stderr, "%s:%d: a character has no Shift-JIS form\n", file.c_str(), number);
        ok = false;
        // The bad line is left out of the output, but reading goes on so that one run reports them
        // all.
        continue;
      }
      sjis += converted + "\r\n";
    }
    if (!WriteFile(to / file.filename(), sjis)) ok = false;
  }
  if (files.empty()) {
    std::fprintf(stderr, "%s: no scripts\n", from.c_str());
    ok = false;
  }
  return ok;
}

}  // namespace demo
