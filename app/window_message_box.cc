#include "app/window_message_box.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace platform;

// Releases that belong to the box: presses it saw, by message and key.
class CPressesSeen {
 public:
  void Down(uint32_t kind, uintptr_t which) { held_.insert({kind, which}); }
  // True when the press was the box's (it is forgotten then).
  bool Up(uint32_t kind, uintptr_t which) { return held_.erase({kind, which}) != 0; }

 private:
  std::set<std::pair<uint32_t, uintptr_t>> held_;
};

// Kinds of press, so that a key and a pad button of the same number differ.
constexpr uint32_t kKey = 0, kMouse = 1, kPad = 2;

// A release of a press the box saw (forgotten then).
bool IsReleaseOf(CPressesSeen& seen, const Message& m) {
  switch (m.message) {
    case WM_KEYUP:
    case WM_SYSKEYUP: return seen.Up(kKey, m.wParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: return seen.Up(kMouse, m.message);
    case WM_PADBUTTON: return m.lParam == 0 && seen.Up(kPad, m.wParam);
    default: return false;
  }
}

}  // namespace

std::string MessageBoxLine(const char* sjisText, const char* sjisCaption) {
  std::string line = "[" + ShiftJisToUtf8(sjisCaption ? sjisCaption : "") + "] ";
  for (char c : ShiftJisToUtf8(sjisText ? sjisText : "")) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  return line;
}

CWindowMessageBox::CWindowMessageBox(IMessageQueue& queue, IDialogPresenter& presenter, IFontService* fonts,
                                     IMessageBox* fallback, std::function<void(const std::string&)> speak,
                                     DialogAnswers answers)
    : queue_(queue),
      presenter_(presenter),
      fonts_(fonts),
      fallback_(fallback),
      speak_(std::move(speak)),
      answers_(answers) {}

int CWindowMessageBox::Show(const char* text, const char* caption, unsigned style) {
  if (showing_ || !presenter_.CanPresent()) return AnswerWithoutWindow(text, caption, style);
  showing_ = true;
  const int answer = ShowInWindow(text, caption, style);
  showing_ = false;
  return answer;
}

void CWindowMessageBox::ShowDeferred() {
  while (!deferred_.empty() && !showing_ && presenter_.CanPresent()) {
    const DeferredBox box = deferred_.front();
    deferred_.erase(deferred_.begin());
    showing_ = true;
    ShowInWindow(box.text.c_str(), box.caption.c_str(), box.style);
    showing_ = false;
  }
}

int CWindowMessageBox::AnswerWithoutWindow(const char* text, const char* caption, unsigned style) {
  if (answers_ == DialogAnswers::kPlayer && !showing_ && (style & platform::MB_BUTTONMASK) == platform::MB_OK)
    deferred_.push_back({text ? text : "", caption ? caption : "", style});
  if (fallback_) return fallback_->Show(text, caption, style);
  std::fprintf(stderr, "%s\n", MessageBoxLine(text, caption).c_str());
  return DefaultAnswer(style);
}

void CWindowMessageBox::Speak(const std::string& utf8) {
  if (speak_ && !utf8.empty()) speak_(utf8);
}

int CWindowMessageBox::ShowInWindow(const char* text, const char* caption, unsigned style) {
  int width = 800, height = 600;
  presenter_.PictureSize(&width, &height);
  CDialogBox box(fonts_);
  box.Open(text, caption, style, width, height);
  presenter_.PresentWithPanel(&box.Panel());
  Speak(box.SpokenText());

  if (answers_ == DialogAnswers::kFallback) {
    const int answer = fallback_ ? fallback_->Show(text, caption, style) : DefaultAnswer(style);
    presenter_.PresentWithPanel(nullptr);
    return answer;
  }

  // Said now, not when answered: a run killed with the box up has said it.
  std::fprintf(stderr, "%s\n", MessageBoxLine(text, caption).c_str());
  std::vector<Message> kept;
  CPressesSeen seen;
  bool shift = false;
  bool quit = false;
  int quitCode = 0;
  while (!box.Answer()) {
    if (!presenter_.CanPresent()) {
      box.Close();
      break;
    }
    Message m;
    if (!queue_.Get(&m, kWaitForever)) continue;
    const int focus = box.Focus();
    bool changed = false;
    switch (m.message) {
      case WM_QUIT:
        quit = true;
        quitCode = static_cast<int>(m.wParam);
        box.Close();
        break;
      case WM_CLOSE:
        // The close box asks the box; a close the program made waits for after it.
        if (m.wParam != 0) kept.push_back(m);
        box.Close();
        break;
      case WM_PAINT:
      case WM_ERASEBKGND:
        changed = true;
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        seen.Down(kKey, m.wParam);
        if (m.wParam == VK_SHIFT) shift = true;
        changed = box.HandleKey(static_cast<uint32_t>(m.wParam), shift);
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (m.wParam == VK_SHIFT) shift = false;
        if (!seen.Up(kKey, m.wParam)) kept.push_back(m);
        break;
      case WM_CHAR:
      case WM_MOUSEWHEEL:
      case WM_NCMOUSEMOVE:
        break;
      case WM_MOUSEMOVE:
        changed = box.HandleMouse(CDialogBox::Mouse::kMove, PointX(m.lParam), PointY(m.lParam));
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        seen.Down(kMouse, WM_LBUTTONUP);
        changed = box.HandleMouse(CDialogBox::Mouse::kDown, PointX(m.lParam), PointY(m.lParam));
        break;
      case WM_LBUTTONUP:
        if (!seen.Up(kMouse, WM_LBUTTONUP)) {
          kept.push_back(m);
          break;
        }
        changed = box.HandleMouse(CDialogBox::Mouse::kUp, PointX(m.lParam), PointY(m.lParam));
        break;
      case WM_RBUTTONDOWN:
        seen.Down(kMouse, WM_RBUTTONUP);
        break;
      case WM_MBUTTONDOWN:
        seen.Down(kMouse, WM_MBUTTONUP);
        break;
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        if (!seen.Up(kMouse, m.message)) kept.push_back(m);
        break;
      case WM_PADBUTTON:
        if (m.lParam != 0) {
          seen.Down(kPad, m.wParam);
          changed = box.HandlePad(static_cast<uint32_t>(m.wParam), true);
        } else if (!seen.Up(kPad, m.wParam)) {
          kept.push_back(m);
        }
        break;
      default:
        kept.push_back(m);
        break;
    }
    if (box.Answer()) break;
    if (box.Focus() != focus) Speak(box.FocusSpokenText());
    if (changed) presenter_.PresentWithPanel(&box.Panel());
  }

  // What is already queued goes after what was kept, so that the game sees
  // every message in the order it came; the releases of the box's presses
  // (the Return that answered it) are the box's.
  Message m;
  while (!quit && queue_.Peek(&m)) {
    if (m.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
    } else if (!IsReleaseOf(seen, m)) {
      kept.push_back(m);
    }
  }
  presenter_.PresentWithPanel(nullptr);
  // What the full queue cannot take back was input sent while the box was up.
  for (const Message& k : kept) static_cast<void>(queue_.Post(k.message, k.wParam, k.lParam));
  if (quit) queue_.PostQuit(quitCode);
  return *box.Answer();
}
