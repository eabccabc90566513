// Window messages, keys and the message queue.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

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
  [[nodiscard]] virtual bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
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

}  // namespace platform
