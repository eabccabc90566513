/*
 * Works out where the resume record lives, builds it from a snapshot, and reads and writes its
 * file. A record is assembled in memory by exchanging the snapshot's thumbnail for another, and
 * its bytes then go to disk through a temporary file. Reading runs the other way: the file is
 * loaded whole and checked before the caller receives any of it. Failures come back as a result
 * plus a reason text, not as exceptions from the filesystem calls.
 */
#include "app/resume.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/save_dir.h"
#include "app/save_slots.h"

namespace {

// Stops at one character, so the root "/" stays itself instead of becoming empty.
std::string WithoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string ResumeRecordPath(const std::string& stateHome, const std::string& home, const std::string& utf8GameDir) {
  std::string base;
  if (!stateHome.empty() && stateHome[0] == '/')
    base = WithoutTrailingSlashes(stateHome);
  else if (!home.empty() && home[0] == '/')
    base = WithoutTrailingSlashes(home) + "/.local/state";
  else
    return {};
  // Only a base of "/" already ends in a slash here; adding another would give "//velmora".
  if (base.back() != '/') base += '/';
  return base + "velmora/" + GameNameOf(utf8GameDir) + "/" + kResumeFileName;
}

SaveRecord ResumeRecordOf(const SaveRecord& snapshot, const std::vector<uint8_t>& thumbnail) {
  SaveRecordLayout l;
  if (!snapshot.data || !FindSaveRecordParts(snapshot.data.get(), snapshot.size, &l)) return {};
  // Everything behind the thumbnail is copied unchanged. A 10000-byte snapshot with a 54-byte
  // thumbnail leaves 9946 bytes, which a 30054-byte thumbnail brings to 40000.
  const size_t rest = snapshot.size - l.thumbnailSize;
  SaveRecord out;
  out.size = static_cast<uint32_t>(thumbnail.size() + rest);
  out.data = std::make_unique<uint8_t[]>(out.size);
  if (!thumbnail.empty()) std::memcpy(out.data.get(), thumbnail.data(), thumbnail.size());
  std::memcpy(out.data.get() + thumbnail.size(), snapshot.data.get() + l.thumbnailSize, rest);
  return out;
}

ResumeRead ReadResumeRecord(const std::string& utf8Path, const ScriptNameCheck& isGameScript, SaveRecord* out,
                            std::string* why) {
  *out = {};
  std::error_code ec;
  if (!std::filesystem::exists(utf8Path, ec)) return ResumeRead::kMissing;
  // Only a plain file: a FIFO there must not hold the start.
  if (!std::filesystem::is_regular_file(utf8Path, ec)) {
    *why = "it is not a regular file";
    return ResumeRead::kRefused;
  }
  const uintmax_t size = std::filesystem::file_size(utf8Path, ec);
  // The size is bounded before it is narrowed to 32 bits and used for the allocation.
  if (ec || size == 0 || size > static_cast<uintmax_t>(CSaveSlots::kMaxFileSize)) {
    *why = ec ? ec.message() : "it is no record of a game";
    return ResumeRead::kRefused;
  }
  FILE* f = std::fopen(utf8Path.c_str(), "rb");
  if (!f) {
    *why = std::strerror(errno);
    return ResumeRead::kRefused;
  }
  SaveRecord record;
  record.size = static_cast<uint32_t>(size);
  record.data = std::make_unique<uint8_t[]>(record.size);
  const bool whole = std::fread(record.data.get(), 1, record.size, f) == record.size;
  std::fclose(f);
  if (!whole) {
    *why = "it could not be read whole";
    return ResumeRead::kRefused;
  }
  std::string foreign;
  // The name is filled in only when a script name caused the refusal, so an empty one means
  // damage.
  if (!CheckSaveRecord(record.data.get(), record.size, nullptr, isGameScript, &foreign)) {
    *why = foreign.empty() ? "it is damaged"
                           : "it names \"" + platform::PrintableText(platform::ShiftJisToUtf8(foreign)) +
                                 "\", which is not a script of this game";
    return ResumeRead::kRefused;
  }
  *out = std::move(record);
  return ResumeRead::kRead;
}

bool WriteResumeRecord(const std::string& utf8Path, const uint8_t* data, size_t size, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(utf8Path);
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    *why = "cannot make " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Being in the same directory keeps the rename within one filesystem.
  const fs::path temporary = path.string() + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fflush(f) == 0 && ok;
  // Taken before fclose, which may overwrite errno.
  const int writeError = errno;
  ok = std::fclose(f) == 0 && ok;
  if (ok) fs::rename(temporary, path, ec);
  if (!ok || ec) {
    *why = !ok ? std::strerror(writeError ? writeError : EIO) : ec.message();
    // This reuses ec, so the reason must be stored first.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}
