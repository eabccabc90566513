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
constexpr int IDYES = 6;
constexpr int IDNO = 7;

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
bool ConfineFiles(const FileRoots& roots, std::string* error = nullptr);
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
bool ReplaceFileAtomically(const char* sjisName, const void* data, size_t size);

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


// ---------------------------------------------------------------------------
// Window messages and keys
// ---------------------------------------------------------------------------
//
// Numbers as Win32 has them: scripts and the window procedure rely on them.

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_DROPFILES = 0x0233;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;
// The program's own messages.
constexpr uint32_t WM_SOUNDNOTIFY = WM_APP + 0x14;
constexpr uint32_t WM_FADEDONE = WM_APP + 0x15;
constexpr uint32_t WM_TEXTDONE = WM_APP + 0x16;
constexpr uint32_t WM_MOVIENOTIFY = WM_APP + 0x64;
// Game controllers, as the backends report them (no Win32 counterpart):
// WM_PADBUTTON carries a PadButton in wParam and 1 (pressed) or 0 (released)
// in lParam; the left stick and the triggers arrive as presses and releases
// of the d-pad directions and of kPadLeftTrigger/kPadRightTrigger.
// WM_PADDEVICE: wParam 1 a controller was connected, 0 one was removed;
// lParam its instance number.
constexpr uint32_t WM_PADBUTTON = WM_APP + 0x80;
constexpr uint32_t WM_PADDEVICE = WM_APP + 0x81;

enum PadButton : uint32_t {
  kPadA = 0,  // the lower face button (Return)
  kPadB,      // the right face button (Escape)
  kPadX,
  kPadY,
  kPadBack,
  kPadStart,
  kPadLeftShoulder,
  kPadRightShoulder,
  kPadUp,
  kPadDown,
  kPadLeft,
  kPadRight,
  kPadLeftTrigger,
  kPadRightTrigger,
  kPadButtonCount
};

// The name of a pad button as input scripts write it ("a", "b", "x", "y",
// "back", "start", "lb", "rb", "up", "down", "left", "right", "lt", "rt";
// case ignored); kPadButtonCount for a name it does not know.
PadButton PadButtonFromName(std::string_view name);

constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;

// wParam of mouse messages (and low word of the wheel's): what is held.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

// One notch of the wheel, in the high word of WM_MOUSEWHEEL's wParam.
constexpr int WHEEL_DELTA = 120;

// Windows virtual-key codes. Letters and digits are their upper-case ASCII
// codes ('A' 0x41 ... 'Z', '0' 0x30 ... '9').
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_CLEAR = 0x0C;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;  // Alt
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;  // Page Up
constexpr uint32_t VK_NEXT = 0x22;   // Page Down
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
constexpr uint32_t VK_NUMPAD0 = 0x60;  // ... VK_NUMPAD9 0x69
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;  // ... VK_F24 0x87
constexpr uint32_t VK_F12 = 0x7B;
constexpr uint32_t VK_F24 = 0x87;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
constexpr uint32_t VK_OEM_1 = 0xBA;       // ;:
constexpr uint32_t VK_OEM_PLUS = 0xBB;    // =+
constexpr uint32_t VK_OEM_COMMA = 0xBC;   // ,<
constexpr uint32_t VK_OEM_MINUS = 0xBD;   // -_
constexpr uint32_t VK_OEM_PERIOD = 0xBE;  // .>
constexpr uint32_t VK_OEM_2 = 0xBF;       // /?
constexpr uint32_t VK_OEM_3 = 0xC0;       // `~
constexpr uint32_t VK_OEM_4 = 0xDB;       // [{
constexpr uint32_t VK_OEM_5 = 0xDC;       // \|
constexpr uint32_t VK_OEM_6 = 0xDD;       // ]}
constexpr uint32_t VK_OEM_7 = 0xDE;       // '"

// The code of a key name as input scripts and documentation write it
// ("a", "7", "f5", "return", "space", "pageup", "ctrl", ...; case ignored),
// or a number ("0x41", "65"). 0 for a name it does not know.
uint32_t VirtualKeyFromName(std::string_view name);

// lParam of key messages: repeat count 1, bit 30 when the key was already
// down (auto-repeat), bit 31 on release.
constexpr intptr_t KeyDownLParam(bool repeat) {
  return static_cast<intptr_t>(1u | (repeat ? 0x40000000u : 0u));
}
constexpr intptr_t KeyUpLParam() { return static_cast<intptr_t>(0xC0000001u); }

// Pointer positions are packed as Win32 packs them: x in the low word, y in
// the high word, each a signed 16-bit number.
constexpr intptr_t MakePointLParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) |
                               ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
constexpr int PointX(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(lParam) & 0xFFFFu));
}
constexpr int PointY(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(lParam) >> 16));
}
// wParam of WM_MOUSEWHEEL: the signed distance in the high word, held
// buttons and keys in the low word.
constexpr uintptr_t MakeWheelWParam(int delta, uint32_t keys) {
  return static_cast<uintptr_t>((keys & 0xFFFFu) | ((static_cast<uint32_t>(delta) & 0xFFFFu) << 16));
}
constexpr int WheelDelta(uintptr_t wParam) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wParam) >> 16));
}

// ---------------------------------------------------------------------------
// Message queue
// ---------------------------------------------------------------------------

struct Message {
  uint32_t message = WM_NULL;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// The main window's queue. Native input arrives here already translated into
// window messages; posted messages keep their order with it.
class IMessageQueue {
 public:
  virtual ~IMessageQueue() = default;
  // Any thread. False when the message could not be queued.
  virtual bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
  // Main thread: queues WM_QUIT with the exit code as wParam.
  virtual void PostQuit(int exitCode) = 0;
  // Main thread: takes the next message if there is one, without waiting.
  virtual bool Peek(Message* message) = 0;
  // Main thread: takes the next message, waiting for one at most `timeoutMs`
  // of the platform clock (kWaitForever: no limit). False when none came.
  // The real backend sleeps until something happens; the headless one lets
  // virtual time run on to the next thing due (a tick, a sleeper, an input
  // event), so waiting costs nothing there.
  virtual bool Get(Message* message, uint32_t timeoutMs = kWaitForever) = 0;
};

// ---------------------------------------------------------------------------
// Clock, sleep and the periodic tick source
// ---------------------------------------------------------------------------

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; wraps like GetTickCount.
  virtual uint32_t TickCount() = 0;
  // Any thread.
  virtual void Sleep(uint32_t ms) = 0;
  // A worker thread that paces itself with Sleep (sound streaming) declares
  // itself for its lifetime, so that the headless clock never runs ahead of
  // it: virtual time then only advances while every such thread sleeps. Such
  // a thread must wait on nothing but this clock. No effect on real time.
  virtual void AttachThread() = 0;
  virtual void DetachThread() = 0;
};

// Attaches the current thread to a clock for the scope.
class CClockThread {
 public:
  explicit CClockThread(IClock& clock) : clock_(clock) { clock_.AttachThread(); }
  ~CClockThread() { clock_.DetachThread(); }
  CClockThread(const CClockThread&) = delete;
  CClockThread& operator=(const CClockThread&) = delete;

 private:
  IClock& clock_;
};

// Runs on a thread of the timer service (or, headless, on the main thread as
// virtual time passes): it may only post messages and touch atomics.
using TimerCallback = void (*)(uint32_t timerId, void* user);

struct TimerCaps {
  uint32_t periodMin = 1;
  uint32_t periodMax = 1000000;
};

// Periodic events as timeSetEvent gives them, with the resolution calls.
class ITimerService {
 public:
  virtual ~ITimerService() = default;
  virtual TimerCaps GetDevCaps() = 0;
  virtual bool BeginPeriod(uint32_t resolutionMs) = 0;
  virtual bool EndPeriod(uint32_t resolutionMs) = 0;
  // A periodic event; its id, 0 on failure.
  virtual uint32_t SetEvent(uint32_t periodMs, TimerCallback callback, void* user) = 0;
  // When it returns, the callback of that event is not running and never
  // runs again.
  virtual void KillEvent(uint32_t timerId) = 0;
};

// ---------------------------------------------------------------------------
// The main window
// ---------------------------------------------------------------------------

// Style words of the main window as the original sets them; the backends
// look at WS_POPUP only (present: full screen over the desktop).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000
constexpr uint32_t kWindowModeStyle = WS_VISIBLE | kMainWindowStyle;              // 0x10CA0000
constexpr uint32_t kFullScreenStyle = WS_POPUP | WS_VISIBLE;                      // 0x90000000

// The one main window. Coordinates are client coordinates of the picture:
// in full screen, where the picture is scaled to fit, the backend maps them
// to and from the screen, so the engine always sees the window-mode client
// area. Created hidden; main thread only.
class IWindow : public IDisplayOutput {
 public:
  // Shows the window, gives it the keyboard focus and brings it forward.
  virtual void Show() = 0;
  // Restores a minimised window and brings it forward.
  virtual void Raise() = 0;
  // DestroyWindow: the native window goes, Present does nothing any more and
  // WM_DESTROY is queued for the window procedure.
  virtual void Destroy() = 0;
  virtual bool IsDestroyed() const = 0;

  virtual uint32_t GetStyle() const = 0;
  // WS_POPUP switches to full screen, its absence back to the window.
  virtual void SetStyle(uint32_t style) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual void GetClientSize(int* width, int* height) const = 0;
  virtual void SetTopmost(bool topmost) = 0;
  // Asks for a WM_PAINT of the whole client area.
  virtual void Invalidate() = 0;

  // The pointer, in client coordinates (may lie outside the client area).
  virtual bool GetCursorPos(int* x, int* y) const = 0;
  virtual void SetCursorPos(int x, int y) = 0;
  // SetCapture / ReleaseCapture: pointer messages keep coming to this window
  // while a button is held outside it.
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;

  // DragAcceptFiles. Each drop arrives as one WM_DROPFILES whose wParam
  // names the drop; TakeDroppedFiles gives its paths (Shift-JIS, at most
  // 259 bytes each) and forgets it, as DragQueryFile and DragFinish do.
  virtual void AcceptFiles(bool accept) = 0;
  virtual bool TakeDroppedFiles(uintptr_t drop, std::vector<std::string>* sjisPaths) = 0;
};

// The stand-in for DirectDraw, which the display uses for the screen mode
// only. Modern desktops keep their mode: full screen covers the desktop and
// the picture is scaled to fit, so these calls only check what is asked.
class IDisplayMode {
 public:
  virtual ~IDisplayMode() = default;
  // Exclusive (full screen) or normal cooperation with the window.
  virtual bool SetCooperativeLevel(IWindow* window, bool exclusive) = 0;
  virtual bool SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
  virtual void RestoreDisplayMode() = 0;
};

// ---------------------------------------------------------------------------
// Opening files and addresses with the desktop; one running copy
// ---------------------------------------------------------------------------

class IShellOpener {
 public:
  virtual ~IShellOpener() = default;
  // Opens a file (Shift-JIS name, resolved against the game directory) or
  // an address ("http://...") with the desktop's opener. Returns at once;
  // with `wait` the started program is kept, and ProgramRunning tells when
  // it has ended (the caller's loop goes on meanwhile). False when nothing
  // was started.
  virtual bool Open(const char* sjisTarget, bool wait) = 0;
  // The program last opened with `wait` still runs; once it has ended it is
  // reaped and this is false.
  virtual bool ProgramRunning() { return false; }
};

enum class InstanceLock { Acquired, AlreadyRunning, Failed };

// ---------------------------------------------------------------------------
// What a run presented, for tests and headless captures
// ---------------------------------------------------------------------------

struct ShownMessageBox {
  std::string text;     // Shift-JIS
  std::string caption;  // Shift-JIS
  unsigned style = 0;
  int answer = 0;
};

struct OpenRequest {
  std::string target;  // Shift-JIS, as asked
  bool wait = false;
};

class IFrameCapture {
 public:
  virtual ~IFrameCapture() = default;
  // Number of Present calls that changed something.
  virtual uint64_t FramesPresented() const = 0;
  // The picture as it stands on the window: top-down 0xAARRGGBB rows.
  // False before anything was presented.
  virtual bool LastFrame(std::vector<uint32_t>* pixels, int* width, int* height) const = 0;
  // Writes that picture as a PNG (UTF-8 path); false with a reason.
  virtual bool WriteScreenshot(const std::string& path, std::string* error) const = 0;
  virtual std::vector<ShownMessageBox> MessageBoxes() const = 0;
  virtual std::vector<OpenRequest> OpenRequests() const = 0;
  // The first failure while dumping frames; empty when there was none.
  virtual std::string Error() const = 0;
};

// ---------------------------------------------------------------------------
// The platform: one object bundling the services of a backend
// ---------------------------------------------------------------------------
//
// Audio devices, fonts, the text entry box and movie playback join here in
// the same style as they arrive.

class IPlatform {
 public:
  virtual ~IPlatform() = default;
  virtual const char* Name() const = 0;  // "sdl", "headless"

  virtual IMessageQueue& Queue() = 0;
  virtual IClock& Clock() = 0;
  virtual ITimerService& Timers() = 0;
  virtual IMessageBox& MessageBox() = 0;
  virtual IShellOpener& Opener() = 0;

  // The single-instance lock named `name`, held until the platform goes.
  // While it is held, a later copy's RaiseOtherInstance brings the main
  // window forward.
  virtual InstanceLock LockSingleInstance(const char* name) = 0;
  // From a copy that found the lock held: asks the holder to bring its
  // window forward. True when the holder took the request.
  virtual bool RaiseOtherInstance(const char* name) = 0;

  // The main window with a client area of width x height and a Shift-JIS
  // title, hidden. Null on failure, or when a window already exists.
  virtual IWindow* CreateMainWindow(const char* sjisTitle, int clientWidth, int clientHeight,
                                    uint32_t style) = 0;
  virtual IWindow* MainWindow() = 0;  // null before creation
  // The screen-mode object (DirectDrawCreateEx); null on failure.
  virtual std::unique_ptr<IDisplayMode> CreateDisplayMode() = 0;
  // Bits per pixel of the desktop.
  virtual int ScreenDepth() = 0;
  // The part of the desktop a window may take (without panels and docks),
  // in window points; false where there is no screen (headless).
  virtual bool UsableArea(int* width, int* height) {
    (void)width;
    (void)height;
    return false;
  }

  // What was presented; null when the backend keeps nothing.
  virtual IFrameCapture* Capture() = 0;
};

// How the 800 x 600 picture is put on a window or screen larger (or
// smaller) than itself. The aspect ratio is always kept; what is left over
// is black.
enum class ScaleFilter {
  kNearest,  // integer steps (2x, 3x ...), each picture pixel a sharp square
  kLinear,   // any size that fits, smoothly filtered
};

struct ScaleOptions {
  // The window's starting size as a multiple of the picture, in the
  // desktop's logical units (a high-DPI display gets as many more device
  // pixels as it has). Ignored when `fit` is set.
  int factor = 1;
  // Start with the largest window that fits the desktop's usable area.
  bool fit = false;
  ScaleFilter filter = ScaleFilter::kNearest;
};

struct SdlOptions {
  ScaleOptions scale;
  // Extra controller mappings in SDL's gamecontrollerdb.txt format (UTF-8
  // path; empty: SDL's own list only).
  std::string controllerMappingFile;
  // Whether game controllers are opened at all.
  bool controllers = true;
};

struct HeadlessOptions {
  // Input script (see docs/input-script.md): text, or a file to read it from.
  std::string inputScript;
  std::string inputScriptPath;
  // Every `frameEvery`-th presented frame is written to `dumpFramesDir` as
  // frame_NNNNNN.png (empty: none).
  std::string dumpFramesDir;
  int frameEvery = 1;
  // The scaling a resize (the input script's `resize W H`) places the
  // picture with; the window starts at the picture's own size.
  ScaleOptions scale;
};

// Null with a reason when the backend cannot start (no display, a bad
// input script, ...).
std::unique_ptr<IPlatform> CreateSdlPlatform(const SdlOptions& options, std::string* error);
std::unique_ptr<IPlatform> CreateHeadlessPlatform(const HeadlessOptions& options,
                                                  std::string* error);

// ---------------------------------------------------------------------------
// Process
// ---------------------------------------------------------------------------

// Whether a desktop session is there to open windows in (DISPLAY or
// WAYLAND_DISPLAY).
bool DesktopSessionAvailable();
// Makes a directory (UTF-8 path as given on the command line) the current
// one, the game directory against which every relative name resolves.
bool ChangeDirectory(const std::string& utf8Path, std::string* error);

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------
//
// SIGTERM, SIGINT and SIGHUP ask the program to end. Each becomes a WM_CLOSE
// on the queue whose wParam is kCloseOnSignal, which the window procedure
// takes as the close question answered with OK: nothing is asked, and the
// program ends the way OK ends it. A second such signal, once the first has
// come, ends the process at once with status 128 + its number, for a close
// that does not get through. SIGXFSZ is ignored, so that a write past the
// file-size limit fails as on a full disk instead of killing the program
// halfway through it.

// wParam of the close a signal asks for (every non-zero wParam closes
// without asking).
constexpr uintptr_t kCloseOnSignal = 2;

class ISignalWatch {
 public:
  virtual ~ISignalWatch() = default;
  // The signal that asked the program to end; 0 while none has.
  virtual int Received() const = 0;
};

// Installs the handlers and starts the thread that turns a signal into the
// posted close; one line on stderr names the signal when it comes. The
// queue must outlive the watch. Once the watch goes nothing more is posted,
// and a signal then only counts towards the second one. Null with a reason
// when one watch already exists or the handlers cannot be installed.
std::unique_ptr<ISignalWatch> WatchEndSignals(IMessageQueue& queue, std::string* error);

// ---------------------------------------------------------------------------
// Audio output
// ---------------------------------------------------------------------------

// Buffer volumes are attenuations in hundredths of a decibel.
constexpr int32_t kAudioVolumeSilence = -10000;
constexpr int32_t kAudioVolumeFull = 0;

// Every device mixes to this.
constexpr uint32_t kAudioMixRate = 44100;
constexpr uint16_t kAudioMixChannels = 2;

enum class SampleType : uint8_t {
  U8,   // unsigned 8-bit
  S16,  // signed 16-bit little-endian
  S24,  // signed 24-bit little-endian, packed in 3 bytes
  S32,  // signed 32-bit little-endian
  F32,  // IEEE float, little-endian, full scale +-1.0
};

constexpr uint32_t SampleBytes(SampleType type) {
  switch (type) {
    case SampleType::U8: return 1;
    case SampleType::S16: return 2;
    case SampleType::S24: return 3;
    case SampleType::S32:
    case SampleType::F32: return 4;
  }
  return 0;
}

// Interleaved PCM.
struct AudioFormat {
  uint32_t rate = kAudioMixRate;
  uint16_t channels = 1;
  SampleType type = SampleType::S16;

  uint32_t BytesPerFrame() const { return channels * SampleBytes(type); }
  bool operator==(const AudioFormat&) const = default;
};

// One looping secondary buffer. Every call may come from any thread.
class IAudioBuffer {
 public:
  virtual ~IAudioBuffer() = default;

  virtual uint32_t Size() const = 0;  // bytes
  virtual AudioFormat Format() const = 0;

  // Locks `bytes` bytes from `offset` for writing: one region, or two when
  // the range runs past the end of the buffer and wraps to its start (then
  // the second is the part at offset 0). The regions hold the buffer's
  // current contents; what is written to them is heard once unlocked. One
  // lock at a time per buffer; false for a range larger than the buffer, an
  // offset outside it, or a buffer that is already locked.
  virtual bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                    void** region2, uint32_t* bytes2) = 0;
  // Takes back the regions of the last Lock. False without one.
  virtual bool Unlock() = 0;

  // Starts playing from the play position. A looping buffer wraps to its
  // start for ever; another one stops at its end.
  virtual bool Play(bool looping) = 0;
  // Stops where it is; the play position stays.
  virtual bool Stop() = 0;
  virtual bool IsPlaying() const = 0;

  // The play cursor in bytes, always on a frame boundary.
  virtual uint32_t GetCurrentPosition() = 0;
  // False for an offset outside the buffer; rounded down to a frame.
  virtual bool SetCurrentPosition(uint32_t offset) = 0;

  // kAudioVolumeSilence .. kAudioVolumeFull; false outside that range.
  virtual bool SetVolume(int32_t hundredthsOfDb) = 0;
  virtual int32_t GetVolume() const = 0;
};

// The opened default device.
class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  // Exclusive or normal use of the device with the window (null: none).
  // Modern systems share the device, so this only checks what is asked.
  virtual bool SetCooperativeLevel(IWindow* window, bool exclusive) = 0;
  // Buffers of 8- or 16-bit PCM with 1 or 2 channels at any rate (mixed
  // at kAudioMixRate). Null for other formats, a size of 0 or not a whole
  // number of frames, or when the device cannot make one. A buffer keeps
  // working (silently) if it outlives its device.
  virtual std::unique_ptr<IAudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes) = 0;
};

// Opens the default device (DirectSoundCreate): null when there is none.
class IAudioDeviceFactory {
 public:
  virtual ~IAudioDeviceFactory() = default;
  virtual std::unique_ptr<IAudioDevice> CreateAudioDevice() = 0;
};

// The sound card through SDL: one 44100 Hz stereo 16-bit device whose
// callback mixes every playing buffer; it keeps playing while the window
// is in the background. Gives no device when SDL has no audio driver, when
// the driver is SDL's "dummy" one, or when the card cannot be opened.
// `deviceName` picks one of SDL's playback devices by name (the player's
// audio device setting); empty, or a name SDL does not list: the default
// device.
std::unique_ptr<IAudioDeviceFactory> CreateSdlAudio(const std::string& deviceName = {});

// Devices whose buffers advance with a clock and are heard nowhere: the
// engine behaves as with a sound card (voices end on time) without opening
// one. For --mute, and headless runs without a capture.
std::unique_ptr<IAudioDeviceFactory> CreateSilentAudio(IClock& clock);

struct HeadlessAudioOptions {
  // The mix of the whole run, from clock time 0 until the factory goes, as
  // a 44100 Hz stereo 16-bit WAV (UTF-8 path); empty: no file.
  std::string captureWavPath;
};

// Headless: buffers advance with the (virtual) clock; the same run gives
// the same mix byte for byte. Null with a reason when the capture file
// cannot be created.
std::unique_ptr<IAudioDeviceFactory> CreateHeadlessAudio(IClock& clock,
                                                         const HeadlessAudioOptions& options,
                                                         std::string* error);

// ---------------------------------------------------------------------------
// Sample-format conversion
// ---------------------------------------------------------------------------

// Converts an interleaved PCM stream to another rate, channel count and
// sample type (up- and down-mixing with the usual speaker layouts).
// Output waits inside until it is pulled.
class IAudioConverter {
 public:
  virtual ~IAudioConverter() = default;
  // Feeds whole input frames. False when the conversion failed.
  virtual bool Push(const void* frames, uint32_t frameCount) = 0;
  // The input has ended: the rest of what the conversion holds back
  // becomes output.
  virtual bool Drain() = 0;
  // Takes up to maxFrames output frames; the number taken.
  virtual uint32_t Pull(void* out, uint32_t maxFrames) = 0;
  virtual uint32_t PendingFrames() const = 0;
  // Forgets all input and output, as newly created.
  virtual void Reset() = 0;
};

// Null when a format is not supported (no channels, more than 8, rate 0 or
// above 384000, output not U8 or S16).
std::unique_ptr<IAudioConverter> CreateAudioConverter(const AudioFormat& from, const AudioFormat& to);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// Raises the calling thread above normal priority where the system allows
// it (audio streaming); false when it does not, which is harmless.
bool RaiseThreadPriority();

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------
//
// What the text code needs of GDI's fonts: a font made from a face name, a
// cell height, a weight and an italic flag; the bitmap of one character with
// 65 grey levels (0 to 64) and the metrics GetGlyphOutline reports with it;
// the font's ascent. Both backends share the FreeType + fontconfig
// implementation.
//
// Face names are Shift-JIS. A face that is not installed falls back to a
// Japanese gothic face, and characters a face lacks are taken from that
// fall-back or, failing that, from any installed face that has them
// (fontconfig's charset matching), so no text shows a missing-glyph box. Glyphs are kept once made: the
// layout needs no metrics from the font, so a font and a character code are
// all that names a glyph.
//
// Engine thread only.

struct FontRequest {
  std::string face;  // Shift-JIS
  int height = 22;   // cell height in pixels (ascent + descent); 0 asks for the default
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;

  bool operator==(const FontRequest&) const = default;
};

// One glyph as GetGlyphOutline (GGO_GRAY8_BITMAP) hands it out.
struct GlyphBitmap {
  uint32_t blackBoxX = 0;  // inked width in pixels
  uint32_t blackBoxY = 0;  // inked height, the number of rows
  int32_t originX = 0;     // left of the black box, from the pen
  int32_t originY = 0;     // top of the black box above the baseline
  int32_t cellIncX = 0;    // the font's own advance (the engine does not use it)
  uint32_t pitch = 0;      // bytes per row: blackBoxX rounded up to 4
  std::vector<uint8_t> bits;  // pitch * blackBoxY grey levels 0..64, top row first
};

class IFont {
 public:
  virtual ~IFont() = default;
  // tmAscent: pixels from the top of the cell to the baseline.
  virtual int Ascent() const = 0;
  // The glyph of a Shift-JIS character code (lead * 256 + trail, or the byte
  // of a one-byte character). Characters no face has come back blank (no
  // rows). The glyph stays valid until the next GetGlyph on this font.
  virtual const GlyphBitmap* GetGlyph(uint32_t code) = 0;
};

struct FontOptions {
  // A font file used in place of every face (the `--font` option); empty:
  // faces are looked up by name.
  std::string overrideFile;
};

class IFontService {
 public:
  virtual ~IFontService() = default;
  // CreateFontIndirect. Asking again for the same font gives the one already
  // made, with its glyphs. Null only when no usable face exists at all.
  virtual std::shared_ptr<IFont> CreateFont(const FontRequest& request) = 0;
  // How many glyphs were rasterised so far, cached ones not counted again.
  virtual uint64_t RasterisedGlyphs() const = 0;
};

// Null with a reason when FreeType cannot start or the override file is no
// font it can read.
std::unique_ptr<IFontService> CreateFontService(const FontOptions& options, std::string* error);

// The Unicode code point of a Shift-JIS (code page 932) character code as
// GetGlyph takes it; 0 when it has none.
uint32_t ShiftJisCodeToUnicode(uint32_t code);


// ---------------------------------------------------------------------------
// Movies
// ---------------------------------------------------------------------------
//
// Movie decoding: what the movie player needs of a video file. The decoder
// reads a loose file (a Shift-JIS name, resolved like every other file) and
// hands out, in file order, pictures already stretched to the video area
// and converted to the window's pixel format, and sound already converted
// to the mixer's format. Pacing, presentation and events are the player's.

// Event codes a playing movie reports, with the numbers the original's
// filter graph used.
constexpr int32_t EC_COMPLETE = 0x01;    // the movie has played to its end
constexpr int32_t EC_USERABORT = 0x02;   // the user closed the video
constexpr int32_t EC_ERRORABORT = 0x03;  // playback failed and stopped

// The style word of the video area inside the main window.
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;

// Movie sound always comes out in the mixer's own format.
inline constexpr AudioFormat kMovieAudioFormat{kAudioMixRate, kAudioMixChannels, SampleType::S16};

// The largest picture the decoder stretches to, each way.
constexpr int kMaxMovieSide = 8192;

struct MovieInfo {
  bool hasVideo = false;
  int width = 0, height = 0;  // the picture as coded
  bool hasAudio = false;
  int64_t durationMs = -1;    // as the container states it; -1 when it does not
};

// One picture at the output size: 0xAARRGGBB words (alpha 0xFF) stored
// bottom-up, as IDisplayOutput::Present takes them; the pitch is `width`.
struct MovieFrame {
  int64_t timeMs = 0;      // when it is due, from the start of the movie
  int64_t durationMs = 0;  // how long it stays up
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

enum class MovieItem {
  Video,  // *frame holds the next picture
  Audio,  // more sound was appended to *audio
  End,    // everything has been read
  Error,  // decoding cannot go on
};

// One open movie. Not shared between threads: one thread at a time.
class IMovieDecoder {
 public:
  virtual ~IMovieDecoder() = default;
  virtual const MovieInfo& Info() const = 0;
  // The size pictures are stretched to (the aspect is not kept, as a video
  // window stretches); the coded size until this is called. False for a
  // side below 1 or above kMaxMovieSide.
  virtual bool SetVideoSize(int width, int height) = 0;
  // Reads on to the next picture or block of sound (kMovieAudioFormat,
  // appended to *audio). Damaged packets are skipped; the end of the
  // input ends the movie after what the decoders still hold.
  virtual MovieItem Read(MovieFrame* frame, std::vector<uint8_t>* audio) = 0;
};

// Opens a movie file (FFmpeg). Common video containers only, from the local
// file itself: playlists and anything that would make the decoder open
// other files or addresses are refused. Null with a reason when the file is
// missing, is not a movie, or has neither a picture nor sound that can be
// decoded.
std::unique_ptr<IMovieDecoder> OpenMovie(const char* sjisName, std::string* error);


// ---------------------------------------------------------------------------
// Text entry
// ---------------------------------------------------------------------------
//
// Typing: the single-line text entry box over the main window and the modal
// name dialog.
//
// The engine draws all its own text, but for typing it borrows an edit box
// and a small dialog. Both take their text from the keyboard and the input
// method (the IME's composition is shown in place and enters the text only
// when the player commits it). Text crosses this boundary as Shift-JIS;
// typed characters Shift-JIS cannot hold are dropped.


// ---------------------------------------------------------------------------
// Text entry box and name dialog
// ---------------------------------------------------------------------------

// The most the box holds, in Shift-JIS bytes; also its limit until one is
// set (an edit control's own default).
constexpr int kTextEntryMaxBytes = 32767;
// The cell height of the system font, which a box has until it is given
// one of its own.
constexpr int kTextEntrySystemFontHeight = 16;

// The box's keyboard messages. While it is shown the box has the keyboard
// focus: the main window sees no key messages, and the keys the box does
// not edit with (Enter, Escape, Tab, letters, function keys, ...) are posted
// to the main window's queue as this message, wParam the virtual key and
// lParam as WM_KEYDOWN carries it, for the window procedure to hand to the
// box's own procedure. System keys (with Alt) still reach the main window.
constexpr uint32_t WM_TEXTENTRYKEYDOWN = WM_APP + 0x70;

// The one edit box, a child of the main window, drawn over its picture.
// Client coordinates of the picture; main thread only.
class ITextEntry {
 public:
  virtual ~ITextEntry() = default;

  // CreateWindowEx of the box: hidden, empty, at (0, 0) with no size, with
  // the system font. `fonts` makes that font and draws the text until
  // Destroy, so it must outlive the box (null: the box draws no text).
  // False when there is no main window or the box already exists.
  virtual bool Create(IWindow* parent, IFontService* fonts) = 0;
  // The box goes (it also goes with the main window); Create may follow.
  virtual void Destroy() = 0;
  virtual bool Exists() const = 0;

  // Shown: the box takes the keyboard focus and text input starts (the IME's
  // candidate window then sits at the box). Hidden: the focus goes back to
  // the main window. Nothing happens without a box.
  virtual void Show(bool shown) = 0;
  virtual bool IsShown() const = 0;

  // SetWindowText: the whole text whatever the limit (up to
  // kTextEntryMaxBytes, never half a character); the caret goes to its end.
  virtual void SetText(std::string_view sjis) = 0;
  // The whole text as it stands; a composition in progress is not part of it.
  virtual std::string GetText() const = 0;
  // EM_LIMITTEXT: typing stops at this many bytes (a double-byte character
  // counts two); 0 or less gives the maximum. Text already there stays.
  virtual void SetLimit(int bytes) = 0;
  // MoveWindow with repaint.
  virtual void Move(int x, int y, int width, int height) = 0;
  // WM_SETFONT: the box draws with `font`, whose cell is `cellHeight` pixels
  // (as in FontRequest; characters advance half of it, double-byte ones all of
  // it). Null: the system font. The box keeps its own reference.
  virtual void SetFont(std::shared_ptr<IFont> font, int cellHeight) = 0;
};

// The name dialog's look: a popup without caption, 34 x 12 dialog units of
// its 24-point font, one bordered edit field filling it.
constexpr int kNameDialogWidth = 136;
constexpr int kNameDialogHeight = 48;
constexpr int kNameDialogFontHeight = 32;                 // 24 points
constexpr const char* kNameDialogFace = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";  // ＭＳ 明朝
// What the dialog hands back at most, in bytes (its buffer less the NUL).
constexpr size_t kNameDialogMaxBytes = 255;

// The modal dialog the ENTRY command shows for the player's name.
class INameDialog {
 public:
  virtual ~INameDialog() = default;
  // Opens the dialog at (x, y) of the main window's client area with
  // `sjisName` in its field (selected, so typing replaces it) and runs its
  // own loop until the player presses Enter; the main window takes no input
  // meanwhile and nothing else runs (posted messages wait, a close request
  // waits for the dialog to end). There is no Cancel: Escape and the other
  // keys do not close it. True with the field's text (at most
  // kNameDialogMaxBytes) in *sjisTyped; false, with *sjisTyped untouched,
  // when the dialog cannot be shown (no main window, one already open) or
  // can never be answered (a headless run whose input has run out).
  virtual bool Run(int x, int y, std::string_view sjisName, std::string* sjisTyped) = 0;
};

// What a platform offers for typing. The platform object carries these two
// services beside its others.
class ITextInputServices {
 public:
  virtual ~ITextInputServices() = default;
  virtual ITextEntry& TextEntry() = 0;
  virtual INameDialog& NameDialog() = 0;
};

// The typing services of a platform; null for one that has none.
ITextInputServices* TextInputServicesOf(IPlatform& platform);

// ---------------------------------------------------------------------------
// Speech
// ---------------------------------------------------------------------------
//
// Spoken text for players who cannot read the screen well. Main thread only;
// nothing blocks: saying starts in the background.

class ISpeech {
 public:
  virtual ~ISpeech() = default;
  // Starts saying UTF-8 text, cutting off whatever is still being said.
  virtual void Say(const std::string& utf8) = 0;
  // Stops talking at once.
  virtual void Silence() = 0;
};

// Speech through speech-dispatcher (spd-say) or, without it, espeak-ng,
// whichever is installed; the text is handed over as an argument, never
// through a shell. Null with a reason when neither is there.
std::unique_ptr<ISpeech> CreateSystemSpeech(std::string* error);

// One request a recording speech received.
struct SpeechRequest {
  uint32_t time = 0;  // the clock's TickCount when it came
  bool silence = false;
  std::string text;   // UTF-8; empty for Silence
};

// Says nothing, keeps every request in order (headless runs and tests);
// with `echo` each request is also printed to stderr as "speech: TEXT" or
// "speech: (silence)".
class CRecordingSpeech : public ISpeech {
 public:
  explicit CRecordingSpeech(IClock& clock, bool echo = false) : clock_(clock), echo_(echo) {}
  void Say(const std::string& utf8) override;
  void Silence() override;
  const std::vector<SpeechRequest>& Requests() const { return requests_; }

 private:
  IClock& clock_;
  bool echo_;
  std::vector<SpeechRequest> requests_;
};


}  // namespace platform
