// Every service Velmora takes from the operating system, and nothing else.
//
// The engine, graphics, media and app folders reach the machine only through
// the declarations below. Window messages keep their Win32 numbers and keys
// keep Windows virtual-key codes, because scripts bind keys by those numbers.
// Text crossing this boundary is Shift-JIS; it is converted to UTF-8 or
// Unicode only inside the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------

// Button sets and icons, with the values scripts and the original used.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_RETRYCANCEL = 0x05;
constexpr unsigned MB_BUTTONMASK = 0x0F;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;

// Shows a modal box and returns the pressed button. Text and caption are
// Shift-JIS. Implementations: a windowed one (SDL), and one that prints to
// stderr and answers from a policy (headless, tests).
class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  virtual int Show(const char* text, const char* caption, unsigned style) = 0;
};

// Prints "caption: text" (as UTF-8) to stderr and answers without waiting:
// OK for OK and OK/Cancel boxes, Cancel for Retry/Cancel, so that a missing
// file never makes a headless run loop.
class CStderrMessageBox : public IMessageBox {
 public:
  int Show(const char* text, const char* caption, unsigned style) override;
};

// The default answer a non-interactive box gives for a style.
int DefaultAnswer(unsigned style);

// ---------------------------------------------------------------------------
// Shift-JIS text
// ---------------------------------------------------------------------------

// Code page 932 <-> UTF-8. Bytes that do not convert are replaced by '?'
// (towards UTF-8) or dropped (towards Shift-JIS).
std::string ShiftJisToUtf8(std::string_view sjis);
std::string Utf8ToShiftJis(std::string_view utf8);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------
//
// Names are Shift-JIS as scripts and archives hold them, with '\' or '/' as
// separators, relative to the current directory (the game directory). On
// disk '\' becomes '/', the name becomes UTF-8, and where the exact path does
// not exist each component is matched without regard to ASCII letter case,
// since games made on Windows spell names inconsistently.

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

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
  bool isDirectory = false;
  uint64_t size = 0;
  LocalTime lastWrite;
};

// The on-disk (UTF-8, '/') path for a Shift-JIS name, after the
// case-insensitive component match. A name whose components do not all exist
// keeps the unmatched rest as given (so it can be created).
std::string ResolvePath(std::string_view sjisName);

FileHandle OpenFile(const char* sjisName, FileAccess access);
// Closes the handle; a file opened for writing is flushed to disk first.
bool CloseFile(FileHandle file);
// Bytes read or written, or -1 on failure.
int64_t ReadFile(FileHandle file, void* buffer, size_t count);
int64_t WriteFile(FileHandle file, const void* buffer, size_t count);
// The new position, or -1 on failure.
int64_t SeekFile(FileHandle file, int64_t offset, SeekOrigin origin);
int64_t GetFileSize(FileHandle file);  // -1 on failure
bool GetFileTime(FileHandle file, LocalTime* lastWrite);  // local time

// Lists the plain entries of a directory ("." and ".." are never reported),
// sorted by name without regard to ASCII case, as the original's file system
// listed them. False when the directory cannot be listed.
bool ListDirectory(const char* sjisDir, std::vector<DirectoryItem>* items);

bool RemoveFile(const char* sjisName);
bool MakeDirectory(const char* sjisName);  // true if it exists afterwards

// ---------------------------------------------------------------------------
// Display output (the window's picture)
// ---------------------------------------------------------------------------

// A rectangle with exclusive right and bottom edges, in picture coordinates
// (top-left origin).
struct PresentRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Receives composed frames. The pixels are 32-bit 0xAARRGGBB words stored
// bottom-up (row 0 of the buffer is the bottom row of the picture); `pitch`
// is in pixels. Only `dirty` has changed since the last call.
class IDisplayOutput {
 public:
  virtual ~IDisplayOutput() = default;
  virtual void Present(const uint32_t* pixels, int width, int height, int pitch,
                       const PresentRect& dirty) = 0;
};

}  // namespace platform
