// The real backend: one SDL window with a renderer and a streaming texture
// of the picture, SDL events as window messages, SDL timers and message
// boxes.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/desktop.h"
#include "platform/frame_recorder.h"
#include "platform/picture_fit.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_pad.h"
#include "platform/sdl/sdl_readback.h"
#include "platform/sdl/sdl_text_entry.h"

namespace platform {

namespace {

// SDL itself is one per process.
std::atomic<bool> gSdlPlatformExists{false};

std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The display the environment names, for messages: "DISPLAY=:1".
std::string DisplayNames() {
  std::string names;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    if (!names.empty()) names += " or ";
    names += std::string(name) + "=" + value;
  }
  return names;
}

// ---------------------------------------------------------------------------
// Timers

// Periodic events run on the main thread, by the message queue: it waits
// for the next one with its wait for events. A timer thread would wake the
// main thread through the display server on every tick, which costs an idle
// window more than the tick itself.
class CSdlTimers : public ITimerService {
 public:
  TimerCaps GetDevCaps() override { return {1, 1000000}; }
  [[nodiscard]] bool BeginPeriod(uint32_t resolutionMs) override { return resolutionMs > 0; }
  bool EndPeriod(uint32_t resolutionMs) override { return resolutionMs > 0; }

  uint32_t SetEvent(uint32_t periodMs, TimerCallback callback, void* user) override {
    if (periodMs == 0 || !callback) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    records_[id] = Record{periodMs, callback, user, SDL_GetTicks64() + periodMs};
    return id;
  }

  // None runs after this, even when another thread kills a timer whose
  // callback is running.
  void KillEvent(uint32_t timerId) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    records_.erase(timerId);
  }

  // When the first timer falls due (UINT64_MAX: none is set).
  uint64_t NextDue() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    uint64_t next = UINT64_MAX;
    for (const auto& [id, r] : records_) next = std::min(next, r.expected);
    return next;
  }

  // Main thread: runs each timer that is due at `now` once, in the order
  // they fall due, and puts each back on its period's grid. `held` is the
  // timer whose own message was handled since the last call: on a timer
  // thread its periods that passed meanwhile would have found that message
  // still being handled and posted nothing, so they pass without a call.
  void Fire(uint64_t now, uint32_t held, uint32_t* firing) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (;;) {
      uint32_t id = 0;
      uint64_t due = UINT64_MAX;
      for (const auto& [tid, r] : records_) {
        if (r.expected < due) {
          due = r.expected;
          id = tid;
        }
      }
      if (id == 0 || due > now) return;
      Record& r = records_[id];
      // Periods that passed unseen (a long message) are not made up.
      r.expected += (now - r.expected) / r.period * r.period + r.period;
      if (id == held) continue;
      const TimerCallback callback = r.callback;
      void* user = r.user;
      *firing = id;
      callback(id, user);
      *firing = 0;
    }
  }

 private:
  struct Record {
    uint32_t period = 0;
    TimerCallback callback = nullptr;
    void* user = nullptr;
    uint64_t expected = 0;  // SDL_GetTicks64 of the next call
  };

  std::recursive_mutex mutex_;
  std::map<uint32_t, Record> records_;
  uint32_t nextId_ = 1;
};

// ---------------------------------------------------------------------------
// Clock

class CSdlClock : public IClock {
 public:
  uint32_t TickCount() override { return SDL_GetTicks(); }
  void Sleep(uint32_t ms) override { SDL_Delay(ms); }
  void AttachThread() override {}
  void DetachThread() override {}

  bool SleepUntil(uint32_t due, uint32_t, std::stop_token stop) override {
    const int32_t left = static_cast<int32_t>(due - TickCount());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(left, 0));
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock<std::mutex> lock(mutex);
    // Nothing but a stop notifies it; a spurious wake just waits again.
    woken.wait_until(lock, stop, until, [] { return false; });
    return !stop.stop_requested();
  }

  void SleepWhileSet(const std::atomic<uint8_t>& flag, uint32_t) override {
    for (uint8_t v = flag.load(); v != 0; v = flag.load()) flag.wait(v);
  }
};

class CSdlPlatform;

// ---------------------------------------------------------------------------
// Window

class CSdlWindow : public IWindow {
 public:
  // `scale`: window points per picture pixel in the window, as it starts;
  // `windowWidth` x `windowHeight`: that window's size in points.
  // `software`: the renderer draws into the window's surface on the CPU.
  CSdlWindow(CSdlPlatform& platform, SDL_Window* window, SDL_Renderer* renderer, bool software,
             int width, int height, uint32_t style, ScaleFilter filter, double scale,
             int windowWidth, int windowHeight)
      : platform_(platform),
        window_(window),
        renderer_(renderer),
        software_(software),
        clientWidth_(width),
        clientHeight_(height),
        style_(style),
        filter_(filter),
        scale_(scale),
        windowedWidth_(windowWidth),
        windowedHeight_(windowHeight) {}
  ~CSdlWindow() override { DestroyNative(); }

  void Present(const uint32_t* pixels, int width, int height, int pitch,
               const PresentRect& dirty) override {
    if (!window_ || !pixels || width <= 0 || height <= 0 || pitch < width) return;
    PresentRect r;
    // Nothing changed: the window is not touched at all.
    if (!ClipPresentRect(dirty, width, height, &r)) return;
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
      if (texture_) SDL_DestroyTexture(texture_);
      // Renderers take the filter from the hint when the texture is made.
      const bool nearest = filter_ == ScaleFilter::kNearest;
      SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, nearest ? "nearest" : "linear");
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
      if (!texture_) return;
      SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
      SDL_SetTextureScaleMode(texture_, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      textureWidth_ = width;
      textureHeight_ = height;
      // A new texture holds nothing yet.
      r = {0, 0, width, height};
    }
    recorder.Record(pixels, width, height, pitch, r);
    SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    void* locked = nullptr;
    int lockedPitch = 0;
    if (SDL_LockTexture(texture_, &rect, &locked, &lockedPitch) != 0) return;
    const size_t bytes = static_cast<size_t>(rect.w) * sizeof(uint32_t);
    for (int y = 0; y < rect.h; ++y) {
      // The picture is stored bottom-up: its top row is the buffer's last.
      const uint32_t* src =
          pixels + static_cast<size_t>(height - 1 - (r.top + y)) * static_cast<size_t>(pitch) + r.left;
      std::memcpy(static_cast<uint8_t*>(locked) + static_cast<size_t>(y) * lockedPitch, src, bytes);
    }
    SDL_UnlockTexture(texture_);
    if (!PutUpRect(r)) Render(true);
  }

  void Show() override {
    if (!window_) return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    Invalidate();
  }
  void Raise() override {
    if (!window_) return;
    // Restoring a maximised window would shrink it.
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
  }
  void Destroy() override;
  bool IsDestroyed() const override { return window_ == nullptr; }

  uint32_t GetStyle() const override { return style_; }
  void SetStyle(uint32_t style) override {
    const bool wasFull = (style_ & WS_POPUP) != 0;
    const bool full = (style & WS_POPUP) != 0;
    style_ = style;
    if (!window_ || wasFull == full) return;
    // Back from full screen the window has the size it had before.
    if (full && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
      SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    }
    SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!full) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    Render(true);
  }
  // The client area is the picture whatever the window's size. A new size
  // makes the window that picture times the scale; asking for the size it
  // already has leaves the window as the player sized it.
  void SetClientSize(int width, int height) override {
    if (width <= 0 || height <= 0) return;
    if (width == clientWidth_ && height == clientHeight_) return;
    clientWidth_ = width;
    clientHeight_ = height;
    windowedWidth_ = std::max(1, static_cast<int>(std::lround(width * scale_)));
    windowedHeight_ = std::max(1, static_cast<int>(std::lround(height * scale_)));
    if (window_ && !(style_ & WS_POPUP)) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  }
  void GetClientSize(int* width, int* height) const override {
    *width = clientWidth_;
    *height = clientHeight_;
  }
  void SetTopmost(bool topmost) override {
    if (window_) SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
  }
  void Invalidate() override;

  [[nodiscard]] bool GetCursorPos(int* x, int* y) const override {
    if (!window_) return false;
    int wx = 0, wy = 0;
    if (SDL_GetMouseFocus() == window_) {
      SDL_GetMouseState(&wx, &wy);
    } else {
      // Outside the window (captured): from the screen position.
      int gx = 0, gy = 0, ox = 0, oy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(window_, &ox, &oy);
      wx = gx - ox;
      wy = gy - oy;
    }
    Geometry().ToPicture(wx, wy, x, y);
    return true;
  }
  void SetCursorPos(int x, int y) override {
    if (!window_) return;
    int wx = 0, wy = 0;
    Geometry().ToWindow(x, y, &wx, &wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
  }
  void SetCapture() override { SDL_CaptureMouse(SDL_TRUE); }
  void ReleaseCapture() override { SDL_CaptureMouse(SDL_FALSE); }
  void AcceptFiles(bool accept) override {
    translator.SetAcceptFiles(accept);
    const int state = accept ? SDL_ENABLE : SDL_DISABLE;
    SDL_EventState(SDL_DROPFILE, state);
    SDL_EventState(SDL_DROPBEGIN, state);
    SDL_EventState(SDL_DROPCOMPLETE, state);
  }
  [[nodiscard]] bool TakeDroppedFiles(uintptr_t drop, std::vector<std::string>* sjisPaths) override {
    return translator.TakeDroppedFiles(drop, sjisPaths);
  }

  SdlWindowGeometry Geometry() const {
    SdlWindowGeometry g;
    if (!window_) return g;
    SDL_GetWindowSize(window_, &g.windowWidth, &g.windowHeight);
    SDL_GetRendererOutputSize(renderer_, &g.outputWidth, &g.outputHeight);
    SDL_GetWindowPosition(window_, &g.screenX, &g.screenY);
    const int pw = textureWidth_ > 0 ? textureWidth_ : clientWidth_;
    const int ph = textureHeight_ > 0 ? textureHeight_ : clientHeight_;
    g.fit = CPictureFit::Place(g.outputWidth, g.outputHeight, pw, ph, filter_);
    return g;
  }

  // Puts the texture on the window, scaled into the letterbox, in a window
  // as on the full screen.
  void Render(bool present) {
    if (!window_ || !texture_) return;
    SdlWindowGeometry g = Geometry();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{g.fit.x, g.fit.y, g.fit.width, g.fit.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    DrawOverlays(g);
    if (!present) return;
    SDL_RenderPresent(renderer_);
    if (software_) shownSurface_ = SDL_GetWindowSurface(window_);
  }

  // Only `r` of the picture onto the window, where the renderer draws into
  // the window's own surface and shows the picture one to one: a software
  // rasteriser would otherwise redraw and send the whole window for a blink
  // of the wait icon. False where the whole window has to be drawn.
  bool PutUpRect(const PresentRect& r) {
    if (!software_ || !window_ || !texture_) return false;
    const SdlWindowGeometry g = Geometry();
    if (g.fit.width != textureWidth_ || g.fit.height != textureHeight_) return false;
    // A new surface (the window was resized) holds nothing of the picture yet.
    if (!shownSurface_ || SDL_GetWindowSurface(window_) != shownSurface_) return false;
    const SDL_Rect src{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const SDL_Rect dst{g.fit.x + src.x, g.fit.y + src.y, src.w, src.h};
    // What lies over the picture there (the text entry box) is drawn again
    // within the same clip.
    if (SDL_RenderSetClipRect(renderer_, &dst) != 0) return false;
    const bool drawn = SDL_RenderCopy(renderer_, texture_, &src, &dst) == 0;
    if (drawn) DrawOverlays(g);
    SDL_RenderSetClipRect(renderer_, nullptr);
    return drawn && SDL_RenderFlush(renderer_) == 0 &&
           SDL_UpdateWindowSurfaceRects(window_, &dst, 1) == 0;
  }

  // The placed picture, or (`whole`) all of the output with its bars.
  bool ReadBack(bool whole, std::vector<uint32_t>* pixels, int* width, int* height,
                std::string* error) {
    if (!window_ || !texture_) {
      if (error) *error = "nothing has been presented";
      return false;
    }
    Render(false);
    SdlWindowGeometry g = Geometry();
    SDL_Rect src{g.fit.x, g.fit.y, g.fit.width, g.fit.height};
    if (whole) src = {0, 0, g.outputWidth, g.outputHeight};
    pixels->assign(static_cast<size_t>(src.w) * src.h, 0);
    if (SDL_RenderReadPixels(renderer_, &src, SDL_PIXELFORMAT_ARGB8888, pixels->data(),
                             src.w * 4) != 0) {
      if (error) *error = SdlError("SDL_RenderReadPixels");
      return false;
    }
    SDL_RenderPresent(renderer_);
    if (software_) shownSurface_ = SDL_GetWindowSurface(window_);
    *width = src.w;
    *height = src.h;
    return true;
  }

  std::string RendererName() const {
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
    return info.name;
  }

  uint32_t WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  SDL_Window* Native() const { return window_; }

  CSdlEventTranslator translator;
  CFrameRecorder recorder;

 private:
  // The child windows drawn over the picture (the text entry box).
  void DrawOverlays(const SdlWindowGeometry& g);
  // They go with the window, and their textures before its renderer.
  void ChildrenGo();

  void DestroyNative() {
    ChildrenGo();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    shownSurface_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

  CSdlPlatform& platform_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  bool software_;
  // The window surface the whole picture was last drawn into.
  SDL_Surface* shownSurface_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  int clientWidth_, clientHeight_;
  uint32_t style_;
  ScaleFilter filter_;
  double scale_;
  // The window's size in points when it is not full screen.
  int windowedWidth_, windowedHeight_;
};

// ---------------------------------------------------------------------------
// The platform

class CSdlPlatform : public IPlatform,
                     public IMessageQueue,
                     public IMessageBox,
                     public IShellOpener,
                     public CRunRecord,
                     public ITextInputServices,
                     private ISdlTextEntryHost {
 public:
  CSdlPlatform(const SdlOptions& options, uint32_t userEvent)
      : options_(options), userEvent_(userEvent), raiseEvent_(userEvent + 1), textEntry_(*this) {}
  ~CSdlPlatform() override {
    // No more events from the listener once SDL goes.
    lock_.StopListening();
    SetRecorder(nullptr);
    window_.reset();
    for (auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
    controllers_.clear();
    SDL_Quit();
    gSdlPlatformExists = false;
  }

  const char* Name() const override { return "sdl"; }
  IMessageQueue& Queue() override { return *this; }
  IClock& Clock() override { return clock_; }
  ITimerService& Timers() override { return timers_; }
  IMessageBox& MessageBox() override { return *this; }
  IShellOpener& Opener() override { return *this; }
  // The listener thread only queues an event: the window is raised on this
  // thread, by the event pump.
  InstanceLock LockSingleInstance(const char* name) override {
    const Uint32 raiseEvent = raiseEvent_;
    return lock_.Lock(name, [raiseEvent] {
      SDL_Event e;
      SDL_zero(e);
      e.type = raiseEvent;
      SDL_PushEvent(&e);
    });
  }
  [[nodiscard]] bool RaiseOtherInstance(const char* name) override { return CInstanceLockFile::AskToRaise(name); }

  IWindow* CreateMainWindow(const char* sjisTitle, int clientWidth, int clientHeight,
                            uint32_t style) override {
    if (window_ || clientWidth <= 0 || clientHeight <= 0) return nullptr;
    std::string title = ShiftJisToUtf8(sjisTitle ? sjisTitle : "");
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (style & WS_POPUP) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    ScaleOptions scale = options_.scale;
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    if (!scale.fit) {
      // A scale the screen cannot hold would put the title bar out of reach:
      // the largest one that fits is taken, and the player told once.
      const int fitting = FittingScaleFactor(scale.factor, clientWidth, clientHeight, usable.w, usable.h);
      if (fitting < scale.factor)
        std::fprintf(stderr, "velmora: --scale %d does not fit the screen's usable %dx%d; the window opens at scale %d\n",
                     scale.factor, usable.w, usable.h, fitting);
      scale.factor = fitting;
      // The window is placed by the window manager as before.
      usable = {0, 0, 0, 0};
    }
    int width = 0, height = 0;
    ScaledWindowSize(scale, clientWidth, clientHeight, usable.w, usable.h, &width, &height);
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (usable.w > 0) {
      x = usable.x + (usable.w - width) / 2;
      y = usable.y + (usable.h - height) / 2;
    }
    SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!w) {
      std::fprintf(stderr, "velmora: cannot open the window: %s\n", SdlError("SDL_CreateWindow").c_str());
      return nullptr;
    }
    bool software = false;
    SDL_Renderer* r = CreateRenderer(w, &software);
    if (!r) {
      std::fprintf(stderr, "velmora: cannot open the window: %s\n", SdlError("SDL_CreateRenderer").c_str());
      SDL_DestroyWindow(w);
      return nullptr;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (usable.w > 0 && SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0) {
      // Where the frame is known this early, the whole window must fit.
      ScaledWindowSize(scale, clientWidth, clientHeight, usable.w - left - right,
                       usable.h - top - bottom, &width, &height);
      SDL_SetWindowSize(w, width, height);
      SDL_SetWindowPosition(w, usable.x + left + (usable.w - left - right - width) / 2,
                            usable.y + top + (usable.h - top - bottom - height) / 2);
    }
    // Small enough for any screen, large enough that the picture is seen.
    SDL_SetWindowMinimumSize(w, std::max(1, clientWidth / 4), std::max(1, clientHeight / 4));
    const double factor = static_cast<double>(width) / clientWidth;
    window_ = std::make_unique<CSdlWindow>(*this, w, r, software, clientWidth, clientHeight, style,
                                           scale.filter, factor, width, height);
    SetRecorder(&window_->recorder);
    // Files are taken only once the game asks for them.
    window_->AcceptFiles(false);
    return window_.get();
  }
  IWindow* MainWindow() override { return window_.get(); }
  [[nodiscard]] std::unique_ptr<IDisplayMode> CreateDisplayMode() override {
    return std::make_unique<CDesktopDisplayMode>();
  }
  bool UsableArea(int* width, int* height) override {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return false;
    *width = usable.w;
    *height = usable.h;
    return true;
  }
  int ScreenDepth() override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
    int bytes = SDL_BYTESPERPIXEL(mode.format);
    return bytes > 0 ? bytes * 8 : 32;
  }
  IFrameCapture* Capture() override { return this; }

  ITextInputServices* TextInput() override { return this; }

  // ITextInputServices
  ITextEntry& TextEntry() override { return textEntry_; }
  INameDialog& NameDialog() override { return textEntry_; }

  // IMessageQueue
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    SDL_Event e;
    SDL_zero(e);
    e.type = userEvent_;
    e.user.code = static_cast<Sint32>(message);
    e.user.data1 = reinterpret_cast<void*>(wParam);
    e.user.data2 = reinterpret_cast<void*>(lParam);
    if (std::this_thread::get_id() == mainThread_ && firingTimer_ != 0) {
      // What a timer posts is marked with the timer (see PopPending). With
      // no event queued before it, it is the next message as it is.
      if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        pending_.push_back({{message, wParam, lParam}, firingTimer_});
        return true;
      }
      e.user.windowID = firingTimer_;
    }
    return SDL_PushEvent(&e) == 1;
  }
  void PostQuit(int exitCode) override {
    quit_ = true;
    quitCode_ = exitCode;
  }
  bool Peek(Message* message) override {
    timers_.Fire(SDL_GetTicks64(), heldTimer_, &firingTimer_);
    return TakeMessage(message);
  }
  bool Get(Message* message, uint32_t timeoutMs) override {
    const uint64_t deadline =
        timeoutMs == kWaitForever ? UINT64_MAX : SDL_GetTicks64() + static_cast<uint64_t>(timeoutMs);
    uint32_t held = heldTimer_;
    for (;;) {
      timers_.Fire(SDL_GetTicks64(), held, &firingTimer_);
      held = 0;  // from here on, periods pass while this waits
      if (TakeMessage(message)) return true;
      // One wait for the next event, the next timer or the end of the
      // time given, whichever comes first.
      const uint64_t until = std::min(deadline, timers_.NextDue());
      SDL_Event e;
      int got = 0;
      if (until == UINT64_MAX) {
        got = SDL_WaitEvent(&e);
      } else {
        const uint64_t now = SDL_GetTicks64();
        if (now >= deadline) return false;
        if (now < until) {
          got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<uint64_t>(until - now, INT32_MAX)));
        }
      }
      if (got) Handle(e);
    }
  }

  void RequestPaint() { paintPending_ = true; }

  // Game controllers: SDL's mappings and the player's file, then every
  // controller already plugged in. Without the subsystem there are none.
  void StartControllers() {
    if (!options_.controllers) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      std::fprintf(stderr, "velmora: game controllers are not available: %s\n", SDL_GetError());
      return;
    }
    const std::string& file = options_.controllerMappingFile;
    if (!file.empty()) {
      const int added = SDL_GameControllerAddMappingsFromFile(file.c_str());
      if (added < 0) {
        std::fprintf(stderr, "velmora: %s: cannot read controller mappings (%s); going on with "
                     "the built-in ones\n", file.c_str(), SDL_GetError());
      } else if (added == 0) {
        std::fprintf(stderr, "velmora: %s: no controller mappings for this system in it; going on "
                     "with the built-in ones\n", file.c_str());
      }
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenController(i);
  }

  // IMessageBox: the program draws its boxes in its own window; this one is
  // for what comes when there is none to draw in. No toolkit box: on X11
  // those run in a child process that outlives a killed program, and draw
  // Japanese with whatever core fonts the server happens to have.
  int Show(const char* text, const char* caption, unsigned style) override {
    std::string line = "[" + ShiftJisToUtf8(caption ? caption : "") + "] ";
    for (char c : ShiftJisToUtf8(text ? text : "")) {
      if (c != '\r') line += c == '\n' ? ' ' : c;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    const int answer = DefaultAnswer(style);
    RecordBox(text, caption, style, answer);
    return answer;
  }

  // IShellOpener
  [[nodiscard]] bool Open(const char* sjisTarget, bool wait) override {
    RecordOpen(sjisTarget, wait);
    return opener_.Open(sjisTarget, wait);
  }
  bool ProgramRunning() override { return opener_.ProgramRunning(); }


 private:
  // The toolkit's first choice, unless that is OpenGL drawn by the CPU: then
  // SDL's own software renderer, which draws straight into the window's
  // surface and can send the window only the rectangles that changed.
  static SDL_Renderer* CreateRenderer(SDL_Window* w, bool* software) {
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
    SDL_RendererInfo info;
    if (r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
      *software = true;
      return r;
    }
    // A renderer the player named (SDL_RENDER_DRIVER) is kept.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (r && ((named && *named) || !OpenGlOnTheCpu(r))) return r;
    if (r) SDL_DestroyRenderer(r);
    SDL_Renderer* cpu = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (cpu) {
      *software = true;
      return cpu;
    }
    // No window surface here (Wayland has none): as the toolkit chose.
    return SDL_CreateRenderer(w, -1, 0);
  }

  static bool OpenGlOnTheCpu(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return false;
    // Mesa's rasterisers say so in the GL renderer's name.
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
    if (!name) return false;
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
      if (std::strstr(name, rasteriser)) return true;
    }
    return false;
  }

  // The next message without waiting; notes whether a timer posted it.
  bool TakeMessage(Message* message) {
    for (;;) {
      if (PopPending(message)) return true;
      SDL_Event e;
      if (!SDL_PollEvent(&e)) {
        if (!PopIdle(message)) return false;
        heldTimer_ = 0;
        return true;
      }
      Handle(e);
    }
  }

  bool PopPending(Message* message) {
    if (pending_.empty()) return false;
    *message = pending_.front().message;
    heldTimer_ = pending_.front().timer;
    pending_.pop_front();
    return true;
  }
  // When nothing else is there: the quit request, then painting.
  bool PopIdle(Message* message) {
    if (quit_) {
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

  void Handle(const SDL_Event& e) {
    Dispatch(e);
    FreeSdlEventText(e);
  }

  void RaiseOnRequest() {
    if (!window_ || window_->IsDestroyed()) return;
    window_->Raise();
    std::fprintf(stderr, "velmora: brought forward by another copy\n");
  }

  void KeepPosted(const SDL_Event& e) {
    pending_.push_back({{static_cast<uint32_t>(e.user.code), reinterpret_cast<uintptr_t>(e.user.data1),
                         reinterpret_cast<intptr_t>(e.user.data2)},
                        e.user.windowID});
  }

  void OpenController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID known = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (known >= 0 && controllers_.count(known)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
      std::fprintf(stderr, "velmora: cannot open game controller %d: %s\n", deviceIndex,
                   SDL_GetError());
      return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (controllers_.count(id)) {
      SDL_GameControllerClose(c);
      return;
    }
    controllers_[id] = c;
    std::vector<Message> out;
    pad_.Connected(id, &out);
    pending_.insert(pending_.end(), out.begin(), out.end());
  }

  // Controller events, whether or not the window takes input now: devices
  // come and go, and a release is never lost. False for other events.
  bool HandlePad(const SDL_Event& e, bool accepting) {
    switch (e.type) {
      case SDL_CONTROLLERDEVICEADDED:
        OpenController(e.cdevice.which);
        return true;
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_CONTROLLERAXISMOTION: {
        std::vector<Message> out;
        pad_.Translate(e, accepting, &out);
        pending_.insert(pending_.end(), out.begin(), out.end());
        if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
          auto it = controllers_.find(e.cdevice.which);
          if (it != controllers_.end()) {
            SDL_GameControllerClose(it->second);
            controllers_.erase(it);
          }
        }
        return true;
      }
      default:
        return false;
    }
  }

  void Dispatch(const SDL_Event& e) {
    if (e.type == userEvent_) {
      KeepPosted(e);
      return;
    }
    if (e.type == raiseEvent_) {
      RaiseOnRequest();
      return;
    }
    const bool alive = window_ && !window_->IsDestroyed();
    if (HandlePad(e, alive)) return;
    if (!alive) return;
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                      e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      // The texture holds the whole picture: put it up again right away.
      window_->Render(true);
    }
    std::vector<Message> out;
    const SdlWindowGeometry g = window_->Geometry();
    // The translator sees every event, to keep its key and button state.
    window_->translator.Translate(e, g, &out);
    std::vector<Message> boxOut;
    if (textEntry_.HandleEvent(e, g, &boxOut)) out.swap(boxOut);
    for (const Message& m : out) {
      if (m.message == WM_PAINT) {
        paintPending_ = true;
      } else {
        pending_.push_back(m);
      }
    }
  }

  // ISdlTextEntryHost
  IWindow* MainWindowIfAlive() override {
    return window_ && !window_->IsDestroyed() ? window_.get() : nullptr;
  }
  SdlWindowGeometry CurrentGeometry() override {
    return window_ ? window_->Geometry() : SdlWindowGeometry{};
  }
  void Redraw() override {
    if (window_) window_->Render(true);
  }
  void WhileDisabled(const SDL_Event& e) override {
    if (e.type == userEvent_) {
      KeepPosted(e);
      return;
    }
    if (e.type == raiseEvent_) {
      RaiseOnRequest();
      return;
    }
    if (HandlePad(e, false)) return;
    if (!window_ || window_->IsDestroyed()) return;
    switch (e.type) {
      case SDL_WINDOWEVENT:
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        break;
      default:
        return;
    }
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                      e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      window_->Render(true);
    }
    std::vector<Message> out;
    window_->translator.Translate(e, window_->Geometry(), &out);
    for (const Message& m : out) {
      if (m.message == WM_CLOSE) pending_.push_back(m);
    }
  }

  friend class CSdlWindow;
  SdlOptions options_;
  uint32_t userEvent_;
  uint32_t raiseEvent_;  // a later copy asked for the window
  CSdlClock clock_;
  CSdlTimers timers_;
  CInstanceLockFile lock_;
  CDesktopOpener opener_;
  CSdlTextEntry textEntry_;
  std::unique_ptr<CSdlWindow> window_;
  // Messages to hand out, each with the timer that posted it (0: none).
  struct Pending {
    Pending(const Message& m, uint32_t t = 0) : message(m), timer(t) {}
    Message message;
    uint32_t timer;
  };
  std::deque<Pending> pending_;
  std::thread::id mainThread_ = std::this_thread::get_id();
  uint32_t firingTimer_ = 0;  // the timer whose callback runs now
  // The timer whose message was handed out last, while it is being handled.
  uint32_t heldTimer_ = 0;
  bool quit_ = false;
  int quitCode_ = 0;
  bool paintPending_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  CSdlPadTranslator pad_;
};

void CSdlWindow::Destroy() {
  if (!window_) return;
  DestroyNative();
  platform_.Post(WM_DESTROY, 0, 0);
}

void CSdlWindow::Invalidate() {
  if (window_) platform_.RequestPaint();
}

void CSdlWindow::DrawOverlays(const SdlWindowGeometry& g) {
  platform_.textEntry_.DrawOverlay(renderer_, g);
}

void CSdlWindow::ChildrenGo() {
  if (!window_) return;
  platform_.textEntry_.ReleaseTextures();
  platform_.textEntry_.Destroy();
}

}  // namespace

std::unique_ptr<IPlatform> CreateSdlPlatform(const SdlOptions& options, std::string* error) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!DesktopSessionAvailable() && !(driver && *driver)) {
    if (error) {
      *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (use --headless to run "
               "without a window)";
    }
    return nullptr;
  }
  bool expected = false;
  if (!gSdlPlatformExists.compare_exchange_strong(expected, true)) {
    if (error) *error = "an SDL platform already exists in this process";
    return nullptr;
  }
  // The program handles SIGINT and SIGTERM itself (WatchEndSignals), on
  // its queue as any other close; closing the window is a close request,
  // never a quit behind the game's back.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Long compositions arrive whole rather than cut at 32 bytes.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  // A window surface is the window system's own buffer, never a texture
  // drawn through a second renderer: that would redraw the whole window.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = SdlError("cannot start SDL video");
    SDL_Quit();
    gSdlPlatformExists = false;
    return nullptr;
  }
  // Asked for no driver in particular, SDL falls back to its window-less
  // ones when the display named cannot be reached: the run would go on with
  // nothing on the screen.
  const char* videoDriver = SDL_GetCurrentVideoDriver();
  if (!(driver && *driver) && videoDriver &&
      (std::strcmp(videoDriver, "offscreen") == 0 || std::strcmp(videoDriver, "dummy") == 0)) {
    if (error) {
      *error = "cannot open the display " + DisplayNames() +
               " (no display server answers there; use --headless to run without a window)";
    }
    SDL_Quit();
    gSdlPlatformExists = false;
    return nullptr;
  }
  // Text entry switches text input on when it needs it.
  SDL_StopTextInput();
  // Posted messages, and the raise a later copy asks for.
  Uint32 userEvent = SDL_RegisterEvents(2);
  if (userEvent == static_cast<Uint32>(-1)) {
    if (error) *error = SdlError("SDL_RegisterEvents");
    SDL_Quit();
    gSdlPlatformExists = false;
    return nullptr;
  }
  auto platform = std::make_unique<CSdlPlatform>(options, userEvent);
  platform->StartControllers();
  return platform;
}

bool ReadBackSdlWindow(IWindow* window, std::vector<uint32_t>* pixels, int* width, int* height,
                       std::string* error) {
  auto* w = dynamic_cast<CSdlWindow*>(window);
  if (!w) {
    if (error) *error = "not an SDL window";
    return false;
  }
  return w->ReadBack(false, pixels, width, height, error);
}

bool ReadBackSdlOutput(IWindow* window, std::vector<uint32_t>* pixels, int* width, int* height,
                       std::string* error) {
  auto* w = dynamic_cast<CSdlWindow*>(window);
  if (!w) {
    if (error) *error = "not an SDL window";
    return false;
  }
  return w->ReadBack(true, pixels, width, height, error);
}

bool GetSdlWindowGeometry(IWindow* window, SdlWindowGeometry* geometry) {
  auto* w = dynamic_cast<CSdlWindow*>(window);
  if (!w || w->IsDestroyed()) return false;
  *geometry = w->Geometry();
  return true;
}

SDL_Window* NativeSdlWindow(IWindow* window) {
  auto* w = dynamic_cast<CSdlWindow*>(window);
  return w ? w->Native() : nullptr;
}

std::string SdlRendererName(IWindow* window) {
  auto* w = dynamic_cast<CSdlWindow*>(window);
  return w ? w->RendererName() : "none";
}

}  // namespace platform
