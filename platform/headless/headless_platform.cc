// The deterministic backend: no window, virtual time, scripted input, and
// every presented frame recorded (and dumped as PNG on request).
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/desktop.h"
#include "platform/frame_recorder.h"
#include "platform/headless/headless_text_entry.h"
#include "platform/headless/input_script.h"
#include "platform/headless/virtual_time.h"
#include "platform/picture_fit.h"
#include "platform/platform.h"

namespace platform {

namespace {

// An event at tick 25 falls due at 1000 ms.
constexpr uint64_t kTickMs = 40;  // one input-script tick of virtual time

class CHeadlessPlatform;

// The window is plain state plus messages posted to its platform. It keeps two sizes: the
// picture's (width_, height_) and the output area's, which only Resize sets apart. The platform
// owns the window, so platform_ stays valid for the window's whole life.
class CHeadlessWindow : public IWindow {
 public:
  CHeadlessWindow(CHeadlessPlatform& platform, int width, int height, uint32_t style,
                  ScaleFilter filter)
      : platform_(platform),
        width_(width),
        height_(height),
        outputWidth_(width),
        outputHeight_(height),
        style_(style),
        filter_(filter) {}

  void Present(const uint32_t* pixels, int width, int height, int pitch,
               const PresentRect& dirty) override;

  // A shown window needs a first picture, so showing it also asks for a WM_PAINT.
  void Show() override {
    shown_ = true;
    Invalidate();
  }
  void Raise() override {}
  void Destroy() override;
  bool IsDestroyed() const override { return destroyed_; }
  uint32_t GetStyle() const override { return style_; }
  void SetStyle(uint32_t style) override { style_ = style; }
  // As the SDL window does: a new size makes the drawable area that
  // picture (the headless scale is one), the same size leaves it as it is.
  void SetClientSize(int width, int height) override {
    if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    width_ = outputWidth_ = width;
    height_ = outputHeight_ = height;
  }
  void GetClientSize(int* width, int* height) const override {
    *width = width_;
    *height = height_;
  }
  void SetTopmost(bool topmost) override { topmost_ = topmost; }
  void Invalidate() override;
  [[nodiscard]] bool GetCursorPos(int* x, int* y) const override {
    *x = cursorX_;
    *y = cursorY_;
    return true;
  }
  void SetCursorPos(int x, int y) override;
  void SetCapture() override { captured_ = true; }
  void ReleaseCapture() override { captured_ = false; }
  void AcceptFiles(bool accept) override { acceptFiles_ = accept; }
  // A drop can be taken once. The entry is erased, so a second call with the same id returns false
  // and leaves *sjisPaths alone.
  [[nodiscard]] bool TakeDroppedFiles(uintptr_t drop, std::vector<std::string>* sjisPaths) override {
    auto it = drops_.find(drop);
    if (it == drops_.end()) return false;
    *sjisPaths = std::move(it->second);
    drops_.erase(it);
    return true;
  }

  // For scripted input.
  bool AcceptsFiles() const { return acceptFiles_; }
  // Ids count up from 1, and the list waits in drops_ until TakeDroppedFiles asks for that id.
  uintptr_t AddDrop(std::vector<std::string> files) {
    uintptr_t id = nextDrop_++;
    drops_[id] = std::move(files);
    return id;
  }
  // Unlike SetCursorPos this posts nothing; the caller decides whether a WM_MOUSEMOVE goes with
  // it.
  void MoveCursor(int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
  }
  // The drawable area, in output pixels (the headless window has no points
  // apart from its pixels).
  void Resize(int width, int height) {
    outputWidth_ = width;
    outputHeight_ = height;
  }
  // Worked out afresh on each call, so it follows both Resize and SetClientSize without anything
  // to invalidate.
  CPictureFit Fit() const {
    return CPictureFit::Place(outputWidth_, outputHeight_, width_, height_, filter_);
  }

  // Public because the platform gives its address to CRunRecord when the window is created.
  CFrameRecorder recorder;

 private:
  CHeadlessPlatform& platform_;
  int width_, height_;
  int outputWidth_, outputHeight_;
  uint32_t style_;
  ScaleFilter filter_;
  bool shown_ = false, destroyed_ = false, topmost_ = false, captured_ = false;
  bool acceptFiles_ = false;
  int cursorX_ = 0, cursorY_ = 0;
  std::map<uintptr_t, std::vector<std::string>> drops_;
  uintptr_t nextDrop_ = 1;
};

// One object plays nearly all the platform's roles. Get empties the message queue and, when it is
// empty, moves virtual time on; time_ in turn asks NextDue when the next scripted event comes and
// calls Fire to deliver it, which usually ends in a Post to the same queue.
class CHeadlessPlatform : public IPlatform,
                          public IMessageQueue,
                          public IScheduled,
                          public IMessageBox,
                          public IShellOpener,
                          public CRunRecord,
                          public ITextInputServices {
 public:
  CHeadlessPlatform(const HeadlessOptions& options, std::vector<InputEvent> events)
      : options_(options), nameDialog_(NameDialogHost()) {
    // Answers are split from the timed events because they are pulled when a box or the name
    // dialog asks, not fired by the clock. Each list keeps the script's order.
    for (InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::Answer) {
        answers_.push_back(std::move(e));
      } else if (e.kind == InputEvent::Kind::AnswerName) {
        nameAnswers_.push_back(std::move(e));
      } else {
        events_.push_back(std::move(e));
      }
    }
    time_.SetScheduled(this);
  }
  // Unregisters while all members still exist, so time_ is never left with a pointer to a platform
  // being taken apart.
  ~CHeadlessPlatform() override { time_.SetScheduled(nullptr); }

  // IPlatform
  const char* Name() const override { return "headless"; }
  IMessageQueue& Queue() override { return *this; }
  IClock& Clock() override { return time_; }
  ITimerService& Timers() override { return time_; }
  IMessageBox& MessageBox() override { return *this; }
  IShellOpener& Opener() override { return *this; }
  InstanceLock LockSingleInstance(const char*) override { return InstanceLock::Acquired; }
  // Every headless run holds its lock: there is never another to raise.
  [[nodiscard]] bool RaiseOtherInstance(const char*) override { return false; }
  IWindow* CreateMainWindow(const char*, int clientWidth, int clientHeight,
                            uint32_t style) override {
    // One window per platform, even after Destroy: window_ stays set, which keeps the recorder
    // pointer given to SetRecorder valid and the last frame readable.
    if (window_ || clientWidth <= 0 || clientHeight <= 0) return nullptr;
    window_ = std::make_unique<CHeadlessWindow>(*this, clientWidth, clientHeight, style,
                                                options_.scale.filter);
    SetRecorder(&window_->recorder);
    return window_.get();
  }
  IWindow* MainWindow() override { return window_.get(); }
  [[nodiscard]] std::unique_ptr<IDisplayMode> CreateDisplayMode() override {
    return std::make_unique<CDesktopDisplayMode>();
  }
  int ScreenDepth() override { return 32; }
  IFrameCapture* Capture() override { return this; }

  ITextInputServices* TextInput() override { return this; }

  // ITextInputServices
  ITextEntry& TextEntry() override { return textEntry_; }
  INameDialog& NameDialog() override { return nameDialog_; }

  // IMessageQueue
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back({message, wParam, lParam});
    return true;
  }
  // Quit is a flag and not a queued message, so that Pop can hold it back behind the posted ones.
  // A second call before delivery replaces the exit code.
  void PostQuit(int exitCode) override {
    std::lock_guard<std::mutex> lock(queueMutex_);
    quit_ = true;
    quitCode_ = exitCode;
  }
  // Peek never advances the clock itself; in this class only Get and the name dialog's wait do.
  bool Peek(Message* message) override {
    time_.WaitQuiescent();
    return Pop(message);
  }
  // Takes a message or jumps the clock to the next due time or the deadline, whichever is earlier,
  // then looks again, since whatever fired may have posted one. Called at 1000 ms with a timeout
  // of 100 and a timer due at 1040, it advances to 1040 and, if still nothing was posted, on to
  // 1100, where it returns false.
  bool Get(Message* message, uint32_t timeoutMs) override {
    const uint64_t start = time_.Now();
    const uint64_t deadline =
        timeoutMs == kWaitForever ? CVirtualTime::kNever : start + timeoutMs;
    for (;;) {
      time_.WaitQuiescent();
      if (Pop(message)) return true;
      const uint64_t now = time_.Now();
      // Tested after Pop, so a timeout of 0 still collects a message that is already waiting.
      if (deadline != CVirtualTime::kNever && now >= deadline) return false;
      uint64_t next = time_.NextDue();
      if (next == CVirtualTime::kNever) {
        // Without a deadline the wait could never end, so the caller gets a WM_QUIT to leave its
        // loop with. With one, the clock simply runs on to it.
        if (deadline == CVirtualTime::kNever) {
          // No timer, no sleeper, no scripted input: nothing can ever come.
          std::fprintf(stderr, "headless: nothing left to happen at %llu ms; stopping\n",
                       static_cast<unsigned long long>(now));
          *message = {WM_QUIT, 0, 0};
          return true;
        }
        next = deadline;
      }
      // With no deadline this must pick next, so kNever has to compare greater than every real
      // time.
      time_.AdvanceTo(std::min(next, deadline));
    }
  }

  // Requests made before the next WM_PAINT is taken merge into one, as only a flag is set.
  void RequestPaint() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    paintPending_ = true;
  }

  // IScheduled
  uint64_t NextDue(uint64_t now) override {
    // An overdue event is reported as due now, never in the past: tick 10 is 400 ms, and asked at
    // 450 ms the answer is 450.
    if (nextEvent_ >= events_.size()) return CVirtualTime::kNever;
    return std::max(now, events_[nextEvent_].tick * kTickMs);
  }
  void Fire(uint64_t now) override {
    // Events go strictly in list order, so one placed after a later tick waits for it. The index
    // moves on before Deliver runs, so an event cannot be delivered twice even if delivery leads
    // back here.
    while (nextEvent_ < events_.size() && events_[nextEvent_].tick * kTickMs <= now) {
      Deliver(events_[nextEvent_++]);
    }
  }

  // IMessageBox
  int Show(const char* text, const char* caption, unsigned style) override {
    // One line per box, whatever line breaks its text has.
    std::string t;
    for (char ch : ShiftJisToUtf8(text ? text : "")) {
      if (ch != '\r') t += ch == '\n' ? ' ' : ch;
    }
    std::string c = ShiftJisToUtf8(caption ? caption : "");
    int answer = DefaultAnswer(style);
    const uint64_t tick = time_.Now() / kTickMs;
    // A scripted answer counts once its tick is reached and is used up by one box. An answer at
    // tick 50 is not taken by a box shown at 1960 ms (tick 49), but by the first one shown at 2000
    // ms or later; until then the style's default applies.
    if (nextAnswer_ < answers_.size() && answers_[nextAnswer_].tick <= tick) {
      answer = answers_[nextAnswer_++].answer;
    }
    std::fprintf(stderr, "[%s] %s -> %s\n", c.c_str(), t.c_str(), AnswerName(answer));
    // The record keeps the text as passed, line breaks included; only the printed line is
    // flattened.
    RecordBox(text, caption, style, answer);
    return answer;
  }

  // IShellOpener
  [[nodiscard]] bool Open(const char* sjisTarget, bool wait) override {
    // Nothing is launched: the request is only recorded, and a null or empty target is refused
    // without a record.
    if (!sjisTarget || !*sjisTarget) return false;
    RecordOpen(sjisTarget, wait);
    return true;
  }

  // IFrameCapture: the rest is CRunRecord's.
  std::string Error() const override { return error_; }

  // After each recorded frame.
  void FrameRecorded(const CFrameRecorder& recorder) {
    // error_ doubles as the stop switch: after the first failed write no later frame is tried.
    if (options_.dumpFramesDir.empty() || !error_.empty()) return;
    const uint64_t k = recorder.Frames();
    const uint64_t every = options_.frameEvery > 0 ? static_cast<uint64_t>(options_.frameEvery) : 1;
    // Frames() is already 1 for the first frame, so that one is always dumped. With frameEvery 3,
    // frames 1, 4 and 7 are written, under their frame numbers; zero or less means every frame.
    if ((k - 1) % every != 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(k));
    std::string why;
    if (!recorder.WritePng(options_.dumpFramesDir + "/" + name, &why)) {
      error_ = why;
      std::fprintf(stderr, "headless: %s; no more frames are dumped\n", why.c_str());
    }
  }

 private:
  static const char* AnswerName(int answer) {
    switch (answer) {
      case IDOK: return "OK";
      case IDCANCEL: return "Cancel";
      case IDRETRY: return "Retry";
      case IDYES: return "Yes";
      case IDNO: return "No";
      default: return "?";
    }
  }

  // Runs while the constructor is still initialising members, some of them declared after
  // nameDialog_. That works because building the host only captures this; the lambdas read the
  // members when they are called.
  CHeadlessNameDialog::Host NameDialogHost() {
    CHeadlessNameDialog::Host host;
    host.hasWindow = [this] { return window_ && !window_->IsDestroyed(); };
    host.takeAnswer = [this](std::string* name) {
      const uint64_t tick = time_.Now() / kTickMs;
      // The same tick rule as for message boxes, but with a list and index of its own, so boxes
      // and name dialogs never use up each other's answers. With none due there is no default,
      // just false.
      if (nextNameAnswer_ >= nameAnswers_.size() || nameAnswers_[nextNameAnswer_].tick > tick) {
        return false;
      }
      *name = nameAnswers_[nextNameAnswer_++].text;
      std::fprintf(stderr, "[name] -> %s\n", ShiftJisToUtf8(*name).c_str());
      return true;
    };
    host.waitForInput = [this] {
      // The engine stands still inside the dialog; time runs on to the
      // next scripted event, which goes to the dialog.
      time_.WaitQuiescent();
      // False means the script has no input left for the dialog, even if timers are still to come.
      if (nextEvent_ >= events_.size()) return false;
      // An overdue event must not turn the clock back, hence the maximum with the current time.
      time_.AdvanceTo(std::max(time_.Now(), events_[nextEvent_].tick * kTickMs));
      return true;
    };
    return host;
  }

  bool Pop(Message* message) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!queue_.empty()) {
      *message = queue_.front();
      queue_.pop_front();
      return true;
    }
    // As GetMessage orders them: the quit request, then painting, once the
    // posted messages are through.
    if (quit_) {
      // Cleared on delivery, so one PostQuit gives one WM_QUIT; the paint flag below works the
      // same way.
      quit_ = false;
      *message = {WM_QUIT, static_cast<uintptr_t>(quitCode_), 0};
      return true;
    }
    if (paintPending_) {
      paintPending_ = false;
      *message = {WM_PAINT, 0, 0};
      return true;
    }
    return false;
  }

  // The MK_ bits a mouse message carries in wParam, built from the scripted button and key state.
  uintptr_t HeldFlags() const {
    uintptr_t f = 0;
    if (leftDown_) f |= MK_LBUTTON;
    if (rightDown_) f |= MK_RBUTTON;
    if (shiftDown_) f |= MK_SHIFT;
    if (ctrlDown_) f |= MK_CONTROL;
    return f;
  }

  // The state changes before HeldFlags is read, so WM_LBUTTONDOWN carries MK_LBUTTON and the
  // matching WM_LBUTTONUP does not, as on Windows. Whatever is not the left button counts as the
  // right one.
  void Button(const InputEvent& e, bool down) {
    bool left = e.button == InputEvent::Button::Left;
    (left ? leftDown_ : rightDown_) = down;
    uint32_t msg = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                        : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    Post(msg, HeldFlags(), MakePointLParam(e.x, e.y));
  }

  // A real pointer gets to a point before it presses there.
  void MoveTo(int x, int y, bool always) {
    if (window_) {
      int cx = 0, cy = 0;
      // Without a window the cursor stays where it was last put.
      static_cast<void>(window_->GetCursorPos(&cx, &cy));
      // A scripted move is always posted, while a press at the point where the cursor already is
      // adds no second WM_MOUSEMOVE. Without a window there is no position to compare, so the move
      // is posted each time.
      if (!always && cx == x && cy == y) return;
      window_->MoveCursor(x, y);
    }
    Post(WM_MOUSEMOVE, HeldFlags(), MakePointLParam(x, y));
  }

  void KeyState(uint32_t key, bool down) {
    if (key == VK_SHIFT) shiftDown_ = down;
    if (key == VK_CONTROL) ctrlDown_ = down;
  }

  // Keys go to whatever has the focus: the name dialog while it is open,
  // else the text entry box while it is shown, else the main window.
  void PressKey(uint32_t key) {
    // A key pressed again without a release in between is marked as a repeat; a key not seen
    // before starts out as not held.
    bool repeat = heldKeys_[key];
    heldKeys_[key] = true;
    // Updated wherever the key ends up, so that mouse messages carry the right MK_SHIFT and
    // MK_CONTROL even if a box took the key.
    KeyState(key, true);
    if (nameDialog_.IsOpen()) {
      nameDialog_.KeyDown(key);
    } else if (textEntry_.HasFocus()) {
      if (textEntry_.KeyDown(key)) Post(WM_TEXTENTRYKEYDOWN, key, KeyDownLParam(repeat));
    } else {
      Post(WM_KEYDOWN, key, KeyDownLParam(repeat));
    }
  }
  void ReleaseKey(uint32_t key) {
    heldKeys_[key] = false;
    KeyState(key, false);
    // Routed by the focus at the time of release, not of the press: a key pressed in the main
    // window and let go while the dialog is open posts no WM_KEYUP.
    if (!nameDialog_.IsOpen() && !textEntry_.HasFocus()) Post(WM_KEYUP, key, KeyUpLParam());
  }

  // A press on the shown box is the box's (it places the caret), and so is
  // the release that follows it.
  bool ButtonToBox(const InputEvent& e, bool down) {
    if (e.button != InputEvent::Button::Left) return false;
    if (down) {
      pressInBox_ = textEntry_.Contains(e.x, e.y);
      if (pressInBox_) textEntry_.ClickAt(e.x);
      return pressInBox_;
    }
    // The release follows the press, not the pointer: after a press in the box it is swallowed
    // even outside it, so the main window sees no WM_LBUTTONUP without its WM_LBUTTONDOWN.
    const bool was = pressInBox_;
    pressInBox_ = false;
    return was;
  }

  // Pad buttons as the SDL backend reports them: a press only of a button
  // not held, a release only of one held; while the name dialog holds the
  // window presses are lost, releases still come.
  void PadButtonState(uint32_t button, bool down) {
    const uint32_t bit = 1u << button;
    if (down == ((padHeld_ & bit) != 0)) return;
    // The bit stays clear for a lost press, so the release that follows it is dropped as well.
    if (down && nameDialog_.IsOpen()) return;
    // The check above leaves only real changes, so the flip sets the bit on a press and clears it
    // on a release.
    padHeld_ ^= bit;
    Post(WM_PADBUTTON, button, down ? 1 : 0);
  }

  // Controllers come and go whatever holds the window.
  void PadDevice(const InputEvent& e) {
    const bool connect = e.kind == InputEvent::Kind::PadConnect;
    // Connecting a device that is present, or disconnecting one that is not, does nothing.
    if (connect == (pads_.count(e.device) != 0)) return;
    if (connect) {
      pads_.insert(e.device);
    } else {
      // What it held is let go.
      for (uint32_t b = 0; b < kPadButtonCount; ++b) PadButtonState(b, false);
      pads_.erase(e.device);
    }
    Post(WM_PADDEVICE, connect ? 1 : 0, e.device);
  }

  // Takes the events that ignore the focus. Deliver calls it before looking at the name dialog, so
  // resizes and controllers work while the dialog is open. False passes the event on.
  bool DeliverToWindowSystem(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
      case K::Resize:
        // A resize without a window is reported and dropped; the script carries on.
        if (!window_) {
          std::fprintf(stderr, "headless: line %d: there is no window to resize\n", e.line);
        } else {
          window_->Resize(e.x, e.y);
        }
        return true;
      case K::PadPress:
      case K::PadRelease:
        PadButtonState(e.padButton, e.kind == K::PadPress);
        return true;
      case K::Pad:
        // If the button is already held, the press is ignored and only the release is posted.
        PadButtonState(e.padButton, true);
        PadButtonState(e.padButton, false);
        return true;
      case K::PadConnect:
      case K::PadDisconnect:
        PadDevice(e);
        return true;
      default:
        return false;
    }
  }

  // The order matters: window system events first, then mapping of window points to picture
  // points, then the name dialog, and only then the main window and its text box. The dialog's
  // cursor moves thus get picture coordinates too.
  void Deliver(const InputEvent& e) {
    using K = InputEvent::Kind;
    if (DeliverToWindowSystem(e)) return;
    if (e.inWindow) {
      // A point of the window's output, where the picture may be scaled
      // and letterboxed: the pointer is where that lands on the picture.
      InputEvent mapped = e;
      // Cleared so that the nested call takes the point as a picture point and does not map it
      // again.
      mapped.inWindow = false;
      if (window_) window_->Fit().ToPicture(e.x, e.y, &mapped.x, &mapped.y);
      Deliver(mapped);
      return;
    }
    if (nameDialog_.IsOpen()) {
      DeliverToNameDialog(e);
      return;
    }
    switch (e.kind) {
      case K::Move:
        MoveTo(e.x, e.y, true);
        break;
      case K::Down:
        MoveTo(e.x, e.y, false);
        // A left press in the box never reaches Button, so leftDown_ stays as it was and nothing
        // is posted.
        if (!ButtonToBox(e, true)) Button(e, true);
        break;
      case K::Up:
        MoveTo(e.x, e.y, false);
        if (!ButtonToBox(e, false)) Button(e, false);
        break;
      case K::Click:
        MoveTo(e.x, e.y, false);
        if (!ButtonToBox(e, true)) Button(e, true);
        if (!ButtonToBox(e, false)) Button(e, false);
        break;
      case K::Press:
        PressKey(e.key);
        break;
      case K::Release:
        ReleaseKey(e.key);
        break;
      case K::Key:
        PressKey(e.key);
        ReleaseKey(e.key);
        break;
      case K::Wheel: {
        int x = 0, y = 0;
        // Without a window the cursor stays where it was last put.
        if (window_) static_cast<void>(window_->GetCursorPos(&x, &y));
        // A wheel event is posted at the cursor's current place, using only the delta from the
        // script.
        Post(WM_MOUSEWHEEL, MakeWheelWParam(e.delta, static_cast<uint32_t>(HeldFlags())),
             MakePointLParam(x, y));
        break;
      }
      case K::Drop:
        if (!window_ || !window_->AcceptsFiles()) {
          std::fprintf(stderr, "headless: line %d: the window does not accept dropped files\n",
                       e.line);
          break;
        }
        // wParam is the id with which the engine fetches the list through TakeDroppedFiles.
        Post(WM_DROPFILES, window_->AddDrop(e.files), 0);
        break;
      case K::Type:
        // The box takes the text whole and at once, past the queue. Otherwise it is posted byte by
        // byte as unsigned char, so the bytes 0x82 0xA0 arrive as those values and are not
        // sign-extended.
        if (textEntry_.HasFocus()) {
          textEntry_.Type(e.text);
          break;
        }
        // An ANSI window gets a double-byte character as two WM_CHARs.
        for (unsigned char c : e.text) Post(WM_CHAR, c, 1);
        break;
      case K::Close:
        Post(WM_CLOSE, 0, 0);
        break;
      // Nothing is left to do for these: the constructor moved the answers to their own lists, and
      // DeliverToWindowSystem has taken the rest.
      case K::Answer:
      case K::AnswerName:
      case K::Resize:
      case K::PadPress:
      case K::PadRelease:
      case K::Pad:
      case K::PadConnect:
      case K::PadDisconnect:
        break;
    }
  }

  // While the modal dialog is open the main window is disabled: the pointer
  // does nothing, keys and text go to the dialog, and a close request waits
  // in the queue until the dialog has ended.
  void DeliverToNameDialog(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
      case K::Press:
      case K::Key:
        // PressKey finds the dialog open and sends the key there. Should that key close it, the
        // ReleaseKey below already sees it closed and posts WM_KEYUP, unless the text box has the
        // focus.
        PressKey(e.key);
        if (e.kind == K::Key) ReleaseKey(e.key);
        break;
      case K::Release:
        ReleaseKey(e.key);
        break;
      case K::Type:
        nameDialog_.Type(e.text);
        break;
      case K::Close:
        Post(WM_CLOSE, 0, 0);
        break;
      case K::Move:
        // The position is kept up to date without a message, so GetCursorPos is right once the
        // dialog has ended.
        if (window_) window_->MoveCursor(e.x, e.y);
        break;
      case K::Drop:
        std::fprintf(stderr, "headless: line %d: the name dialog is open; the drop is refused\n",
                     e.line);
        break;
      // Buttons and the wheel end here without touching the held state.
      default:
        break;
    }
  }

  HeadlessOptions options_;
  CVirtualTime time_;
  std::unique_ptr<CHeadlessWindow> window_;

  // Guards queue_, quit_, quitCode_ and paintPending_. The script and input state below is not
  // covered by it.
  std::mutex queueMutex_;
  std::deque<Message> queue_;
  bool quit_ = false;
  int quitCode_ = 0;
  bool paintPending_ = false;

  std::vector<InputEvent> events_;
  size_t nextEvent_ = 0;
  std::vector<InputEvent> answers_;
  size_t nextAnswer_ = 0;
  std::vector<InputEvent> nameAnswers_;
  size_t nextNameAnswer_ = 0;
  CHeadlessTextEntry textEntry_;
  CHeadlessNameDialog nameDialog_;
  bool pressInBox_ = false;
  bool leftDown_ = false, rightDown_ = false, shiftDown_ = false, ctrlDown_ = false;
  std::map<uint32_t, bool> heldKeys_;
  // One bit per pad button, bit n for button n, shared by all devices.
  uint32_t padHeld_ = 0;
  std::set<int> pads_;

  std::string error_;
};

void CHeadlessWindow::Present(const uint32_t* pixels, int width, int height, int pitch,
                              const PresentRect& dirty) {
  // Frames after Destroy are ignored, but those already recorded can still be read.
  if (destroyed_) return;
  // An empty or invalid picture records nothing, so the frame number stands still and no file is
  // dumped.
  if (recorder.Record(pixels, width, height, pitch, dirty)) platform_.FrameRecorded(recorder);
}

void CHeadlessWindow::Destroy() {
  // Makes a second call harmless: WM_DESTROY is posted just once.
  if (destroyed_) return;
  destroyed_ = true;
  // The box is a child window: it goes with its parent.
  platform_.TextEntry().Destroy();
  platform_.Post(WM_DESTROY, 0, 0);
}

void CHeadlessWindow::Invalidate() {
  if (!destroyed_) platform_.RequestPaint();
}

void CHeadlessWindow::SetCursorPos(int x, int y) {
  // Setting the cursor where it already is posts nothing, so a handler that does so on each
  // WM_MOUSEMOVE does not keep itself going.
  if (x == cursorX_ && y == cursorY_) return;
  cursorX_ = x;
  cursorY_ = y;
  platform_.Post(WM_MOUSEMOVE, 0, MakePointLParam(x, y));
}

}  // namespace

// A script file takes the place of the inline script. Parsing comes before the frame directory is
// made, so a bad script leaves no directory behind. Each failure handled here returns null, with a
// reason if error is given.
std::unique_ptr<IPlatform> CreateHeadlessPlatform(const HeadlessOptions& options,
                                                  std::string* error) {
  std::string text = options.inputScript;
  if (!options.inputScriptPath.empty()) {
    // Binary mode hands the parser the file's bytes unchanged, line endings included.
    std::ifstream in(options.inputScriptPath, std::ios::binary);
    if (!in) {
      if (error) *error = options.inputScriptPath + ": cannot read the input script";
      return nullptr;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::vector<InputEvent> events;
  std::string why;
  if (!ParseInputScript(text, &events, &why)) {
    if (error) {
      *error = (options.inputScriptPath.empty() ? std::string("input script")
                                                : options.inputScriptPath) + ": " + why;
    }
    return nullptr;
  }
  if (!options.dumpFramesDir.empty()) {
    std::error_code ec;
    // This overload reports failure through ec instead of throwing, and a directory that already
    // exists is no error.
    std::filesystem::create_directories(options.dumpFramesDir, ec);
    if (ec || !std::filesystem::is_directory(options.dumpFramesDir)) {
      if (error) *error = options.dumpFramesDir + ": cannot make the frame directory";
      return nullptr;
    }
  }
  return std::make_unique<CHeadlessPlatform>(options, std::move(events));
}

}  // namespace platform
