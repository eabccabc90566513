// Checks a game's scripts with the engine's own loader and parser and
// reports what would go wrong at run time, in compiler style.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/alias_table.h"
#include "media/archive_table.h"

enum class Severity { Warning, Error };

struct Diagnostic {
  std::string file;  // as shown: the game directory prefix, '/' separators, UTF-8
  int line = 0;
  Severity severity = Severity::Warning;
  std::string message;  // UTF-8
};

// One script to check: where it is shown and the bytes the engine reads.
struct LintSource {
  std::string display;     // UTF-8 file name for the report
  std::string engineName;  // Shift-JIS name as scripts and the loader use it
  std::string bytes;
};

class CLinter {
 public:
  // `displayPrefix` is put before every file name ("games/demo/").
  explicit CLinter(std::string displayPrefix);

  // Works in the current directory, which must be the game directory:
  // opens every archive found below it, then checks every script, loose or
  // packed. False (with a reason) when the directory cannot be read.
  [[nodiscard]] bool Run(std::string* error);

  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
  int errorCount() const;
  int warningCount() const;

 private:
  void Scan(const std::string& dir, std::vector<std::string>* scripts, std::vector<std::string>* archives,
            int depth);
  void CollectAliases(const LintSource& source);
  class CSourceCheck;
  void Check(const LintSource& source);
  // Whether a file named by a script exists, or null when the name cannot
  // be known before run time (a "$" variable, an alias no script sets).
  const bool* Exists(const std::string& name);
  // The label table of another script, by the name a script calls it.
  const std::vector<std::string>* LabelsOf(const std::string& expandedName);
  std::string Expand(const std::string& name, bool* known);

  std::string prefix_;
  CAliasTable aliases_{CAliasTables::kAliasCapacity};
  CArchiveTable archives_{&aliases_};
  std::vector<std::string> archiveNames_;
  std::map<std::string, std::vector<std::string>> labelCache_;
  std::map<std::string, bool> existsCache_;
  std::set<std::string> picturesChecked_;
  bool existsAnswer_ = false;
  std::vector<Diagnostic> diagnostics_;
};
