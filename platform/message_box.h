// Message boxes: the program's own questions and notices.
#pragma once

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

}  // namespace platform
