// Files: the game's files and the write place, beneath their roots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------
//
// Names are Shift-JIS as scripts and archives hold them, with '\' or '/' as
// separators, relative to the current directory (the game directory). On
// disk '\' becomes '/', the name becomes UTF-8, and where the exact path does
// not exist each component is matched without regard to ASCII letter case,
// since games made on Windows spell names inconsistently.

//
// Only regular files are opened for reading: a FIFO, device, socket or
// directory under a game file's name is refused and never blocks.
//
// A game and its saves are not trusted. Once the program confines the file
// layer (ConfineFiles), every name read must lie beneath the game directory
// or the write place, and every name written beneath the write place. The
// kernel resolves each name beneath its root (no `..` out, no symbolic link
// out), so a name given as absolute, with a drive letter, or leading out
// fails as a missing or unwritable file would, and one stderr line names it.

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

struct FileRoots {
  std::string gameDir;   // absolute UTF-8; empty: no confinement
  std::string writeDir;  // absolute UTF-8; empty or the same: the game directory
  // False: the portable walk beneath the root (component by component,
  // checking every link) even where the kernel resolves beneath a root
  // itself. The walk is used anyway where it cannot.
  bool kernelBeneath = true;
};
// Switches confinement on (or off, with an empty game directory) for the
// whole process. Tools and tests run unconfined. False with a reason when a
// root cannot be opened; the previous state then stays.
[[nodiscard]] bool ConfineFiles(const FileRoots& roots, std::string* error = nullptr);
// One stderr line "velmora: refused <action> "<name>": <why>", once per
// action and name however often it is asked for.
void ReportRefusedFile(std::string_view action, std::string_view sjisName, std::string_view why);
// Text fit for one terminal line: control bytes (C0 and DEL) as \xNN, so a
// name from a game cannot drive the terminal.
std::string PrintableText(std::string_view utf8);

enum class FileAccess {
  Read,        // existing file, shared reading
  Write,       // create or truncate; data is on disk once the file is closed
  Attributes,  // existing file, no read or write access
};

enum class SeekOrigin { Begin, Current, End };

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct DirectoryItem {
  std::string name;  // Shift-JIS, no directory part
  bool isDirectory = false;  // a directory reached without leaving the listed one
  // A regular file reached without leaving the listed directory. Neither
  // flag: a FIFO, device or socket, or a symbolic link whose target lies
  // outside the listed directory. A link that stays inside is reported as
  // what it points at.
  bool isRegular = false;
  uint64_t size = 0;
  LocalTime lastWrite;
};

// The on-disk (UTF-8, '/') path for a Shift-JIS name, after the
// case-insensitive component match. A name whose components do not all exist
// keeps the unmatched rest as given (so it can be created). Confined, a name
// that leads out of the game directory and the write place gives "".
std::string ResolvePath(std::string_view sjisName);

[[nodiscard]] FileHandle OpenFile(const char* sjisName, FileAccess access);
// Closes the handle; a file opened for writing is flushed to disk first.
bool CloseFile(FileHandle file);
// Bytes read or written, or -1 on failure.
int64_t ReadFile(FileHandle file, void* buffer, size_t count);
int64_t WriteFile(FileHandle file, const void* buffer, size_t count);
// The new position, or -1 on failure.
int64_t SeekFile(FileHandle file, int64_t offset, SeekOrigin origin);
int64_t GetFileSize(FileHandle file);  // -1 on failure
[[nodiscard]] bool GetFileTime(FileHandle file, LocalTime* lastWrite);  // local time

// Lists the plain entries of a directory ("." and ".." are never reported),
// sorted by name without regard to ASCII case, as the original's file system
// listed them. False when the directory cannot be listed.
[[nodiscard]] bool ListDirectory(const char* sjisDir, std::vector<DirectoryItem>* items);

[[nodiscard]] bool RemoveFile(const char* sjisName);
[[nodiscard]] bool MakeDirectory(const char* sjisName);  // true if it exists afterwards
// Whether new files can be made in a directory: a hidden temporary file is
// made there and removed again, so permissions, read-only mounts and the
// rights of the user running the program all count, as for a real write.
bool CanCreateFilesIn(const char* sjisDir);

// Writes a whole file so that it is either replaced completely or left as
// it was: the bytes go to a temporary file in the same directory, are
// flushed to disk, and the temporary then takes the old file's name in one
// step (a symbolic link keeps pointing at the file it named). False when
// any step fails; the old file is then untouched, no temporary is left, and
// errno tells why the write failed (ENOSPC, EFBIG ...).
[[nodiscard]] bool ReplaceFileAtomically(const char* sjisName, const void* data, size_t size);

// Removes the temporaries ReplaceFileAtomically leaves behind when the
// program is killed in the middle of a write: regular files named exactly as
// it names them, in `utf8Dir` (a directory the program writes to, as given
// on the command line or chosen for it) and in the directories beneath it,
// whose last change is at least `minAgeSeconds` ago (another run writing in
// the same place keeps its own). Links are not followed. The number removed.
int RemoveStaleTemporaries(const std::string& utf8Dir, uint32_t minAgeSeconds);

// The local date and time now, to the second.
LocalTime CurrentLocalTime();
// The date of headless runs: 2000/01/01 00:00:00 and `elapsedMs` of the
// run's virtual clock after it, so that the dates a game shows (save
// places, screenshot names) are the same on every run.
LocalTime VirtualLocalTime(uint32_t elapsedMs);

}  // namespace platform
