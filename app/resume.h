// The resume record: where the story stood when the player last ended the
// program, offered on the next start of the same game. It is the program's
// own file, not the game's: it lives in the player's state directory for
// the game, never beside the game's saves, so no name a script uses can
// meet it, and it is written through the C++ library rather than the file
// layer, which confines the game's names to the game's places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/save_data.h"

inline constexpr const char* kResumeFileName = "resume.dat";

// $XDG_STATE_HOME/velmora/<game>/resume.dat, or ~/.local/state/velmora/<game>/
// resume.dat when that variable is not an absolute path (<game> as
// GameNameOf makes it); empty when there is no home either. UTF-8.
std::string ResumeRecordPath(const std::string& stateHome, const std::string& home, const std::string& utf8GameDir);

// The record to write from a snapshot (whose thumbnail is a bare header) and
// the thumbnail to put in its place; empty when the snapshot has no parts.
[[nodiscard]] SaveRecord ResumeRecordOf(const SaveRecord& snapshot, const std::vector<uint8_t>& thumbnail);

enum class ResumeRead {
  kMissing,  // no record: nothing to offer, nothing to say
  kRead,
  kRefused,  // unreadable, damaged or another game's; *why says which
};
// Reads the record and checks it as a save file is checked, with the game's
// script names.
ResumeRead ReadResumeRecord(const std::string& utf8Path, const ScriptNameCheck& isGameScript, SaveRecord* out,
                            std::string* why);

// Replaces the record in one step (a temporary beside it takes its name),
// making its directory first. False with the reason; the old record is then
// as it was.
[[nodiscard]] bool WriteResumeRecord(const std::string& utf8Path, const uint8_t* data, size_t size, std::string* why);
