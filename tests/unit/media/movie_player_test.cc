/*
 * Plays generated clips through the movie player on a clock that only the tests move, and checks
 * what reaches the window, the sound capture and the message queue. Clip writes a file, Start puts
 * a player into the slot, and RunTo advances time in small steps, delivering the posted
 * notifications after each. When collecting events reports the end, the player is deleted and the
 * time kept in endedAt. Expected times therefore allow for a few steps of delay. Some tests use a
 * decoder that fails or drive a player's event queue directly.
 */
#include "media/movie_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>

#include "platform/frame_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/media/movie_fixture.h"
#include "tests/unit/media/sound_fixture.h"

namespace {

using movietest::ClipShape;
using movietest::Near;
using platform::EC_COMPLETE;
using platform::EC_ERRORABORT;
using platform::EC_USERABORT;

// A main window that keeps what was presented on it.
class CRecordingWindow : public platform::IWindow {
 public:
  void Present(const uint32_t* pixels, int w, int h, int pitch, const platform::PresentRect& dirty) override {
    ++presents;
    recorder.Record(pixels, w, h, pitch, dirty);
  }
  void Show() override {}
  void Raise() override {}
  void Destroy() override {}
  bool IsDestroyed() const override { return false; }
  uint32_t GetStyle() const override { return platform::kWindowModeStyle; }
  void SetStyle(uint32_t) override {}
  // The player learns the client size from these two fields, which a test may also change between
  // movies.
  void SetClientSize(int w, int h) override {
    width = w;
    height = h;
  }
  void GetClientSize(int* w, int* h) const override {
    *w = width;
    *h = height;
  }
  void SetTopmost(bool) override {}
  void Invalidate() override { ++invalidations; }
  bool GetCursorPos(int* x, int* y) const override {
    *x = *y = 0;
    return true;
  }
  void SetCursorPos(int, int) override {}
  void SetCapture() override {}
  void ReleaseCapture() override {}
  void AcceptFiles(bool) override {}
  bool TakeDroppedFiles(uintptr_t, std::vector<std::string>*) override { return false; }

  // Top-down, as the player sees it.
  uint32_t Pixel(int x, int y) const {
    // Rows are stored one after another at the recorded width, so a frame must have been recorded
    // before this is called.
    return recorder.Pixels()[static_cast<size_t>(y) * static_cast<size_t>(recorder.Width()) + static_cast<size_t>(x)];
  }

  platform::CFrameRecorder recorder;
  int width = 800, height = 600;
  int presents = 0;
  int invalidations = 0;
};

// The main window's queue: what was posted, in order, taken by the test.
class CQueue : public platform::IMessageQueue {
 public:
  bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({message, wParam, lParam});
    ++posted_;
    return true;
  }
  void PostQuit(int) override {}
  bool Peek(platform::Message* m) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    *m = queue_.front();
    queue_.pop_front();
    return true;
  }
  // Returns at once on an empty queue and ignores the timeout: time moves only when the test moves
  // it, so waiting would not end.
  bool Get(platform::Message* m, uint32_t) override { return Peek(m); }
  int Posted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<platform::Message> queue_;
  int posted_ = 0;
};

constexpr uint64_t kStepMs = 10;
// The largest value, which no test's clock reaches, marks a movie that has not ended.
constexpr uint64_t kNotEnded = ~uint64_t{0};

// The movie side of the main window: the slot, and a message loop that
// does what the window procedure's movie filter does.
class MoviePlayerTest : public testing::Test {
 protected:
  MoviePlayerTest() : dir(true) {
    // The mixer runs on the test's clock and delivers to the capture, so sound and picture share
    // one time line that does not depend on the machine's speed.
    rig.audio.mixer = platform::CAudioMixer::CreateClocked(rig.clock, &rig.capture);
    services.clock = &rig.clock;
    services.audio = &rig.audio;
  }

  void Clip(const std::string& name, const ClipShape& shape) {
    // A failure here leaves only this helper; the test itself goes on.
    ASSERT_EQ(movietest::WriteClip((dir.path() / name).string(), shape), "");
  }
  void Start(const char* name) { StartMovie(&slot, &window, &queue, services, name); }

  // Moves time on to `t` in steps; every WM_MOVIENOTIFY is collected, and
  // the movie is deleted when it is over. `each` runs after every step.
  void RunTo(uint64_t t, const std::function<void(uint64_t)>& each = nullptr) {
    while (rig.clock.Now() < t) {
      // The last step is cut short so that the clock stops exactly at t. A target already reached
      // does nothing.
      rig.clock.AdvanceTo(std::min(t, rig.clock.Now() + kStepMs));
      Deliver();
      if (each) each(rig.clock.Now());
    }
  }
  void Deliver() {
    platform::Message m;
    while (queue.Peek(&m)) {
      ASSERT_EQ(m.message, platform::WM_MOVIENOTIFY);
      // A message left over from a deleted player finds the slot empty and is dropped. The
      // recorded end is the step at which it was noticed, not the exact moment it happened. Start
      // does not clear it, so a test that plays several movies to their end resets it for each.
      if (slot && slot->playing && !slot->CollectEvents()) {
        slot.reset();
        endedAt = rig.clock.Now();
      }
    }
  }
  uint32_t Centre() const { return window.Pixel(400, 300); }

  CTempDir dir;
  soundtest::CSoundRig rig;
  MovieServices services;
  CRecordingWindow window;
  CQueue queue;
  // Declared after the window, the queue and the services, so it is destroyed before them and the
  // player does not outlive what it was given.
  std::unique_ptr<CMoviePlayer> slot;
  uint64_t endedAt = kNotEnded;
};

TEST_F(MoviePlayerTest, PlaysToItsEndShowingEachColourInItsQuarter) {
  Clip("op.avi", movietest::QuarterColourClip());
  Start("op.avi");
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->playing, 1);
  EXPECT_TRUE(slot->IsRunning());
  EXPECT_EQ(window.invalidations, 1);
  // The video area goes up (black) at once.
  ASSERT_EQ(window.presents, 1);
  EXPECT_EQ(Centre(), 0xFF000000u);

  std::map<uint64_t, uint32_t> centre;
  // Keeps the centre colour under the time of each step, so the times looked up below have to fall
  // on multiples of kStepMs.
  RunTo(1500, [&](uint64_t now) {
    if (window.recorder.HasFrame()) centre[now] = Centre();
  });
  ASSERT_NE(endedAt, kNotEnded);
  // 25 frames of 40 ms make 1000 ms; the two steps above that allow for noticing the end late.
  EXPECT_GE(endedAt, 1000u);
  EXPECT_LE(endedAt, 1000u + 2 * kStepMs);
  // The samples lie close to the changes at frames 7 and 13, which are due at 280 and 520 ms: 270
  // is still red and 290 is green. A time without an entry reads as 0, which is close to none of
  // these colours and so fails.
  for (auto [t, colour] : {std::pair<uint64_t, uint32_t>{10, 0xFF0000}, {270, 0xFF0000}, {290, 0x00FF00},
                           {500, 0x00FF00}, {530, 0x0000FF}, {600, 0x0000FF}, {850, 0xFFFFFF}, {990, 0xFFFFFF}}) {
    EXPECT_TRUE(Near(centre[t], colour)) << t << " ms: " << std::hex << centre[t];
  }
  // Pictures came as the clip has them (25 a second), not just a few.
  EXPECT_GE(window.presents, 20);
  // At most the black area and the clip's 25 pictures.
  EXPECT_LE(window.presents, 26);
  // The whole client area is covered.
  EXPECT_EQ(window.recorder.Width(), 800);
  EXPECT_EQ(window.recorder.Height(), 600);
  // The movie is over by now, so this also shows that the last picture stays on the window.
  EXPECT_TRUE(Near(window.Pixel(0, 0), 0xFFFFFF));
  EXPECT_TRUE(Near(window.Pixel(799, 599), 0xFFFFFF));
}

TEST_F(MoviePlayerTest, SoundOfTheMovieIsHeardThenSilence) {
  Clip("op.avi", movietest::QuarterColourClip());
  Start("op.avi");
  RunTo(1500);
  ASSERT_NE(endedAt, kNotEnded);
  auto left = soundtest::Left(rig.Heard());
  // Ensures that the indexes used below lie inside the capture.
  ASSERT_GT(left.size(), soundtest::FramesAt(1400));
  // The tone, at its pitch, through the movie's second.
  int crossings = 0;
  int16_t peak = 0;
  for (size_t i = soundtest::FramesAt(100); i < soundtest::FramesAt(900); ++i) {
    // A sine changes sign twice a period, so 440 Hz over the 0.8 seconds measured gives 704
    // changes. Starting and stopping 100 ms inside the movie keeps its edges out of the count.
    if ((left[i] < 0) != (left[i + 1] < 0)) ++crossings;
    peak = std::max(peak, left[i]);
  }
  EXPECT_NEAR(crossings, 2 * 440 * 0.8, 10);
  // The tone is written with an amplitude of 8000, so this leaves room for loss on the way but not
  // for near silence.
  EXPECT_GT(peak, 5000);
  // Nothing after it: no stale lap of the buffer.
  for (size_t i = soundtest::FramesAt(1010); i < soundtest::FramesAt(1400); ++i) ASSERT_EQ(left[i], 0) << i;
}

// The video area is 800 by 608 and begins four rows above the window, so window row y shows area
// row y + 4. In the bands clip row 9 shows row 13, still white, and row 14 shows row 18, black;
// row 585 shows row 589, black, and row 590 shows row 594, grey.
TEST_F(MoviePlayerTest, PictureIsStretchedOverTheVideoAreaFourRowsAboveTheWindow) {
  struct Sample {
    int x, y;
    uint32_t colour;
  };
  struct Case {
    const char* name;
    ClipShape shape;
    std::vector<Sample> samples;
  };
  auto clip = [](int w, int h, const char* container, const char* codec, movietest::PixelFunction f) {
    ClipShape shape;
    shape.width = w;
    shape.height = h;
    // Three frames last 120 ms, so the movie is still playing when the samples are taken after 50
    // ms.
    shape.frames = 3;
    shape.audioRate = 0;
    shape.container = container;
    shape.codec = codec;
    shape.pixel = std::move(f);
    return shape;
  };
  // Quadrants: red, green above; blue, white below.
  auto quadrants = [](int w, int h) {
    // The borders follow the clip's own size, so small and large clips must look the same once
    // stretched, and one list of samples serves both.
    return [w, h](int, int x, int y) -> uint32_t {
      const bool right = x >= w / 2, below = y >= h / 2;
      return below ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
    };
  };
  const std::vector<Sample> quadrantSamples = {
      {200, 150, 0xFF0000}, {600, 150, 0x00FF00}, {200, 450, 0x0000FF}, {600, 450, 0xFFFFFF},
      {1, 1, 0xFF0000},     {798, 1, 0x00FF00},   {1, 598, 0x0000FF},   {798, 598, 0xFFFFFF},
  };
  Case cases[] = {
      // At its own size: 16 white rows at the top and 16 grey at the bottom,
      // of which the window shows 12 each.
      {"bands.avi",
       clip(800, 608, "avi", "mpeg4",
            [](int, int, int y) -> uint32_t { return y < 16 ? 0xFFFFFF : y >= 592 ? 0x808080 : 0x000000; }),
       {{400, 0, 0xFFFFFF}, {400, 9, 0xFFFFFF}, {400, 14, 0x000000}, {400, 300, 0x000000},
        {400, 585, 0x000000}, {400, 590, 0x808080}, {400, 599, 0x808080}}},
      {"small.avi", clip(160, 120, "avi", "mpeg4", quadrants(160, 120)), quadrantSamples},
      {"large.mkv", clip(1024, 768, "matroska", "mjpeg", quadrants(1024, 768)), quadrantSamples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip(c.name, c.shape);
    // The previous clip is still in the slot here, and starting the next one replaces it.
    Start(c.name);
    RunTo(rig.clock.Now() + 50);
    ASSERT_TRUE(window.recorder.HasFrame());
    for (const Sample& s : c.samples) {
      EXPECT_TRUE(Near(window.Pixel(s.x, s.y), s.colour))
          << s.x << "," << s.y << ": " << std::hex << window.Pixel(s.x, s.y);
    }
  }
  // Where the window is larger, the rest of it is black.
  window.width = 1024;
  window.height = 768;
  Start("small.avi");
  RunTo(rig.clock.Now() + 50);
  ASSERT_EQ(window.recorder.Width(), 1024);
  EXPECT_TRUE(Near(window.Pixel(200, 150), 0xFF0000));
  EXPECT_EQ(window.Pixel(900, 150), 0xFF000000u);
  EXPECT_EQ(window.Pixel(200, 700), 0xFF000000u);
  // The last pixel of the video area: its 608 rows begin at -4 and end at window row 603.
  EXPECT_TRUE(Near(window.Pixel(799, 603), 0xFFFFFF));
}

TEST_F(MoviePlayerTest, SkipStopsPictureSoundAndNotifications) {
  Clip("op.avi", movietest::QuarterColourClip());
  Start("op.avi");
  // At 300 ms frame 7, the first green one, has been due since 280 ms, so the skip falls in the
  // middle of picture and sound.
  RunTo(300);
  ASSERT_TRUE(slot);
  EXPECT_TRUE(Near(Centre(), 0x00FF00));
  // The movie filter: Return ends the movie by deleting the player.
  ASSERT_TRUE(IsMovieSkip(platform::WM_KEYDOWN, platform::VK_RETURN));
  slot.reset();
  const uint64_t skippedAt = rig.clock.Now();
  const int presents = window.presents;
  const int posted = queue.Posted();
  // Runs well past the clip's natural end, so a late picture, notification or sound would show up
  // in the checks below.
  RunTo(1500);
  EXPECT_EQ(window.presents, presents);
  EXPECT_EQ(queue.Posted(), posted);
  EXPECT_TRUE(Near(Centre(), 0x00FF00));
  auto left = soundtest::Left(rig.Heard());
  ASSERT_GT(left.size(), soundtest::FramesAt(1400));
  int16_t before = 0;
  // Shows that there was sound before the skip; otherwise the silence after it would prove
  // nothing.
  for (size_t i = soundtest::FramesAt(100); i < soundtest::FramesAt(290); ++i) before = std::max(before, left[i]);
  EXPECT_GT(before, 5000);
  // Silence is required from the very moment of the skip, without a margin for sound already
  // queued.
  for (size_t i = soundtest::FramesAt(skippedAt); i < soundtest::FramesAt(1400); ++i) ASSERT_EQ(left[i], 0) << i;
}

// Keys act when pressed and mouse buttons when released. The right button with MK_LBUTTON set
// shows that another button held down does not matter.
TEST(MovieSkip, ReturnSpaceAndAReleasedButtonSkip) {
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    bool skips;
  } cases[] = {
      {platform::WM_KEYDOWN, platform::VK_RETURN, true}, {platform::WM_KEYDOWN, platform::VK_SPACE, true},
      {platform::WM_LBUTTONUP, 0, true},                 {platform::WM_RBUTTONUP, platform::MK_LBUTTON, true},
      {platform::WM_KEYDOWN, platform::VK_ESCAPE, false}, {platform::WM_KEYDOWN, 'A', false},
      {platform::WM_KEYUP, platform::VK_RETURN, false},  {platform::WM_LBUTTONDOWN, 0, false},
      {platform::WM_RBUTTONDOWN, 0, false},              {platform::WM_MOUSEMOVE, 0, false},
      {platform::WM_MBUTTONUP, 0, false},                {platform::WM_MOUSEWHEEL, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMovieSkip(c.message, c.wParam), c.skips) << c.message << " " << c.wParam;
}

TEST_F(MoviePlayerTest, WhatCannotBePlayedEndsTheMovieAtOnce) {
  dir.Write("text.avi", "this is not a movie\n");
  dir.Write("empty.mpg", "");
  Clip("real.avi", movietest::QuarterColourClip());
  // The list names a clip that would play by itself, so this case shows that a list is refused
  // even when its entry is good.
  dir.Write("list.ffconcat", "ffconcat version 1.0\nfile 'real.avi'\n");
  for (const char* name : {"missing.avi", "text.avi", "empty.mpg", "list.ffconcat"}) {
    SCOPED_TRACE(name);
    endedAt = kNotEnded;
    const int presents = window.presents;
    Start(name);
    // The player exists and counts as playing although nothing runs. The end arrives as an
    // ordinary notification, so the message loop needs no separate path for a failed start.
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->playing, 1);
    EXPECT_FALSE(slot->IsRunning());
    // Without time passing, the first notification ends it.
    Deliver();
    EXPECT_EQ(endedAt, rig.clock.Now());
    EXPECT_FALSE(slot);
    // Not even the black video area may appear for a file that cannot be played.
    EXPECT_EQ(window.presents, presents);
  }
}

// A decoder that gives a few red pictures and then fails.
class CFailingMovie : public platform::IMovieDecoder {
 public:
  CFailingMovie() {
    info_.hasVideo = true;
    info_.width = 8;
    info_.height = 8;
  }
  const platform::MovieInfo& Info() const override { return info_; }
  // The player chooses the output size, and Read then fills pictures of that size, so no scaling
  // is needed here.
  bool SetVideoSize(int w, int h) override {
    width_ = w;
    height_ = h;
    return true;
  }
  platform::MovieItem Read(platform::MovieFrame* frame, std::vector<uint8_t>*) override {
    // Five pictures come first, at 0, 40, 80, 120 and 160 ms; the sixth call fails.
    if (next_ == 5) return platform::MovieItem::Error;
    frame->timeMs = next_ * 40;
    frame->durationMs = 40;
    frame->width = width_;
    frame->height = height_;
    frame->pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFFFF0000u);
    ++next_;
    return platform::MovieItem::Video;
  }
  // Ignores the name, so the test needs no file on disk.
  static std::unique_ptr<platform::IMovieDecoder> Open(const char*, std::string*) {
    return std::make_unique<CFailingMovie>();
  }

 private:
  platform::MovieInfo info_;
  int width_ = 8, height_ = 8, next_ = 0;
};

TEST_F(MoviePlayerTest, DecodingFailureEndsTheMovieInsteadOfHanging) {
  services.openMovie = &CFailingMovie::Open;
  Start("broken.avi");
  RunTo(1000);
  ASSERT_NE(endedAt, kNotEnded);
  // After the pictures it had, not before.
  EXPECT_GE(endedAt, 160u);
  // The fifth picture starts at 160 ms and would last until 200, and noticing the end may take one
  // step more.
  EXPECT_LE(endedAt, 200u + kStepMs);
  EXPECT_EQ(window.Pixel(400, 300), 0xFFFF0000u);
}

TEST_F(MoviePlayerTest, EventsAreCollectedUntilOneEndsTheMovie) {
  // This player is not started on any file; the test alone feeds its event queue.
  CMoviePlayer player(&window, services);
  player.SetNotifyWindow(&queue, platform::WM_MOVIENOTIFY);
  // Stands for an event that does not end the movie, so collecting goes on past it.
  constexpr int32_t kOther = 0x0E;
  player.Notify(kOther);
  player.Notify(kOther, 1, 2);
  // Several events pending: one notification.
  EXPECT_EQ(queue.Posted(), 1);
  EXPECT_TRUE(player.CollectEvents());
  EXPECT_EQ(player.PendingEvents(), 0u);
  for (int32_t ending : {EC_COMPLETE, EC_USERABORT, EC_ERRORABORT}) {
    SCOPED_TRACE(ending);
    // The first event is passed over, the second ends the collecting, and the third stays. The
    // second call takes that one and returns true, so every round starts with an empty queue.
    player.Notify(kOther);
    player.Notify(ending);
    player.Notify(kOther);
    EXPECT_FALSE(player.CollectEvents());
    // What came after the ending event stays queued until the player closes.
    EXPECT_EQ(player.PendingEvents(), 1u);
    EXPECT_TRUE(player.CollectEvents());
  }
  // No notification window: events queue silently.
  const int posted = queue.Posted();
  player.SetNotifyWindow(nullptr, 0);
  player.Notify(EC_COMPLETE);
  EXPECT_EQ(queue.Posted(), posted);
  // A window set later hears of what waits.
  player.SetNotifyWindow(&queue, platform::WM_MOVIENOTIFY);
  // The event queued without a window is still pending, so setting the window posts one
  // notification for it.
  EXPECT_EQ(queue.Posted(), posted + 1);
  player.Close();
  EXPECT_EQ(player.PendingEvents(), 0u);
  EXPECT_EQ(player.playing, 0);
}

TEST_F(MoviePlayerTest, SecondMovieReplacesTheFirst) {
  auto solid = [](uint32_t colour) {
    ClipShape shape;
    shape.pixel = [colour](int, int, int) { return colour; };
    return shape;
  };
  Clip("red.avi", solid(0xFF0000));
  Clip("blue.avi", solid(0x0000FF));
  Start("red.avi");
  RunTo(300);
  ASSERT_TRUE(Near(Centre(), 0xFF0000));
  // The first movie has played only 300 of its 1000 ms, so both its remaining pictures and its end
  // could still interfere.
  Start("blue.avi");
  const uint64_t second = rig.clock.Now();
  RunTo(second + 100);
  EXPECT_TRUE(Near(Centre(), 0x0000FF));
  // The first one sends nothing more: the picture stays blue, and the end
  // comes a second after the second movie began.
  RunTo(second + 1500, [&](uint64_t) {
    // Checked only until the second movie ends.
    if (endedAt == kNotEnded) {
      EXPECT_TRUE(Near(Centre(), 0x0000FF)) << rig.clock.Now();
    }
  });
  ASSERT_NE(endedAt, kNotEnded);
  EXPECT_GE(endedAt, second + 1000);
  EXPECT_LE(endedAt, second + 1000 + 2 * kStepMs);
}

// With no device, or with no picture, the movie still has to end after its own length by the
// clock.
TEST_F(MoviePlayerTest, WithoutASoundDeviceTheMovieStillLastsItsLength) {
  struct Case {
    const char* name;
    int frames;
    bool noDevice;
  } cases[] = {
      {"picture.avi", 25, true},
      {"tone.wav", 0, true},
      {"tone2.wav", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipShape shape = movietest::QuarterColourClip();
    shape.frames = c.frames;
    // Given explicitly because the clips without frames would otherwise have no sound at all.
    shape.audioMs = 1000;
    if (c.frames == 0) shape.container = "wav";
    Clip(c.name, shape);
    rig.audio.noDevice = c.noDevice;
    // Cleared for each case, or the end of the previous movie would pass for this one.
    endedAt = kNotEnded;
    const uint64_t start = rig.clock.Now();
    const int presents = window.presents;
    Start(c.name);
    RunTo(start + 1500);
    ASSERT_NE(endedAt, kNotEnded);
    EXPECT_GE(endedAt, start + 1000);
    EXPECT_LE(endedAt, start + 1000 + 2 * kStepMs);
    // Sound alone puts nothing on the window.
    if (c.frames == 0) {
      EXPECT_EQ(window.presents, presents);
    }
  }
}

}  // namespace
