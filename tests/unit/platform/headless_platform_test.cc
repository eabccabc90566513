// The headless backend: its queue, virtual time, scripted input, message
// boxes and frame captures.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "platform/png.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

// The script is passed as text, not as a path. With an empty dump directory the tests capture
// frames in memory only, and the interval matters just for dumping.
std::unique_ptr<IPlatform> Headless(const std::string& script = "",
                                    const std::string& dumpDir = "", int every = 1) {
  HeadlessOptions o;
  o.inputScript = script;
  o.dumpFramesDir = dumpDir;
  o.frameEvery = every;
  std::string error;
  auto p = CreateHeadlessPlatform(o, &error);
  EXPECT_TRUE(p) << error;
  return p;
}

// Timer callback for tests that need ticks but no messages. The counter is atomic, so the callback
// does not depend on which thread runs it.
void Count(uint32_t, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

// Passed to PostTick as its user pointer. It borrows the queue, and both must outlive the timer
// that uses them, so the tests keep it in a local variable next to the platform.
struct Poster {
  IMessageQueue* queue;
  uint32_t message;
};
// Both parameters are zero, so a timer tick shows up in the drained log as "113:0:0".
void PostTick(uint32_t, void* user) {
  auto* p = static_cast<Poster*>(user);
  p->queue->Post(p->message, 0, 0);
}

// Messages up to (and including) the given virtual time, as "name@ms".
std::string Drain(IPlatform& p, uint32_t untilMs) {
  std::string log;
  Message m;
  // Before the limit the loop waits with Get, which moves virtual time; from the limit on it only
  // peeks, which does not. Peek removes the message and fills m, so the condition must not call it
  // while time remains, or Get would overwrite that message unseen. The short-circuit ensures
  // this.
  while (p.Clock().TickCount() < untilMs || p.Queue().Peek(&m)) {
    if (p.Clock().TickCount() < untilMs) {
      // An empty wait has run the clock up to the limit, so the loop goes round again to collect
      // whatever is queued at that very time.
      if (!p.Queue().Get(&m, untilMs - p.Clock().TickCount())) continue;
    }
    char buf[48];
    // The message number is in hexadecimal and lParam is cut to a signed 32-bit value. A key
    // release with 0xC0000001 therefore prints as -1073741823.
    std::snprintf(buf, sizeof buf, "%X:%u:%d@%u ", m.message, static_cast<unsigned>(m.wParam),
                  static_cast<int>(m.lParam), p.Clock().TickCount());
    log += buf;
  }
  return log;
}

TEST(HeadlessQueue, KeepsOrderAcrossThreadsAndPutsQuitAndPaintLast) {
  auto p = Headless();
  IMessageQueue& q = p->Queue();
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&q, t] {
      // The message number identifies the posting thread and wParam its position in that thread's
      // sequence, which lets the reader check order per thread.
      for (int i = 0; i < kEach; ++i) q.Post(WM_USER + static_cast<uint32_t>(t), static_cast<uintptr_t>(i), 0);
    });
  }
  for (auto& th : threads) th.join();
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  w->Invalidate();
  w->Invalidate();  // painting is asked for twice, delivered once
  q.PostQuit(3);
  q.Post(WM_TIMER, 0, 0);  // posted after the quit request, still before it
  int next[kThreads] = {};
  int total = 0;
  Message m;
  std::vector<uint32_t> tail;
  while (q.Peek(&m)) {
    if (m.message >= WM_USER && m.message < WM_USER + kThreads) {
      int t = static_cast<int>(m.message - WM_USER);
      // Only the order within a thread is fixed; messages of different threads may interleave in
      // any way. Each counter must therefore step by one from 0 to 499.
      EXPECT_EQ(static_cast<int>(m.wParam), next[t]++);
      ++total;
    } else {
      tail.push_back(m.message);
      if (m.message == WM_QUIT) {
        EXPECT_EQ(m.wParam, 3u);
      }
    }
  }
  EXPECT_EQ(total, kThreads * kEach);
  // Quit and paint come out after ordinary messages whatever the order of posting, with quit
  // before paint. The single WM_PAINT shows that the two invalidations were merged.
  EXPECT_EQ(tail, (std::vector<uint32_t>{WM_TIMER, WM_QUIT, WM_PAINT}));
  EXPECT_EQ(p->Clock().TickCount(), 0u);  // peeking never moves time
}

TEST(HeadlessTime, WaitingRunsVirtualTimeOnToTheNextTick) {
  auto p = Headless();
  Poster poster{&p->Queue(), WM_TIMER};
  uint32_t id = p->Timers().SetEvent(40, &PostTick, &poster);
  ASSERT_NE(id, 0u);
  Message m;
  for (uint32_t i = 1; i <= 5; ++i) {
    // With no timeout, each wait moves the clock straight to the next tick, so five waits end at
    // 40, 80, 120, 160 and 200.
    ASSERT_TRUE(p->Queue().Get(&m));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(p->Clock().TickCount(), 40 * i);
  }
  // A limited wait that ends before the next tick comes back empty at its end.
  EXPECT_FALSE(p->Queue().Get(&m, 25));
  // The clock stood at 200 and the wait adds its full 25. The tick due at 240 is still to come.
  EXPECT_EQ(p->Clock().TickCount(), 225u);
  // The main thread's own sleep moves time too, firing what falls due.
  p->Clock().Sleep(100);
  EXPECT_EQ(p->Clock().TickCount(), 325u);
  int ticks = 0;
  while (p->Queue().Peek(&m)) ticks += m.message == WM_TIMER;
  EXPECT_EQ(ticks, 3);  // 240, 280, 320
  p->Timers().KillEvent(id);
  // Nothing can ever come any more: the wait ends the run instead of hanging.
  ASSERT_TRUE(p->Queue().Get(&m));
  EXPECT_EQ(m.message, WM_QUIT);
}

TEST(HeadlessTime, WorkerThreadsSleepOnVirtualTimeDeterministically) {
  // A streaming-like worker posting every 20 ms and a 40 ms tick: the order
  // of their messages is the same on every run, however loaded the machine.
  std::string first;
  for (int run = 0; run < 3; ++run) {
    auto p = Headless();
    Poster poster{&p->Queue(), WM_TIMER};
    p->Timers().SetEvent(40, &PostTick, &poster);
    std::atomic<bool> stop{false};
    std::atomic<bool> attached{false};
    std::thread worker([&] {
      // Attaches this thread to the virtual clock for as long as the object lives. The flag is set
      // only afterwards, and the main thread spins until it sees it, so draining cannot begin to
      // move time before the worker takes part.
      CClockThread attach(p->Clock());
      attached = true;
      for (int i = 0; i < 10 && !stop; ++i) {
        p->Clock().Sleep(20);
        p->Queue().Post(WM_SOUNDNOTIFY, static_cast<uintptr_t>(i), 0);
      }
    });
    while (!attached) std::this_thread::yield();
    std::string log = Drain(*p, 200);
    stop = true;
    worker.join();
    if (run == 0) {
      first = log;
      // The worker posts at 20, 40 and so on up to 200, and the timer at each multiple of 40.
      // Where both fall at the same time, the worker's message comes first.
      EXPECT_EQ(log,
                "8014:0:0@20 8014:1:0@40 113:0:0@40 8014:2:0@60 8014:3:0@80 113:0:0@80 "
                "8014:4:0@100 8014:5:0@120 113:0:0@120 8014:6:0@140 8014:7:0@160 113:0:0@160 "
                "8014:8:0@180 8014:9:0@200 113:0:0@200 ");
    } else {
      EXPECT_EQ(log, first);
    }
  }
}

TEST(HeadlessInput, DeliversScriptedEventsAtTheirTicksBeforeTheTick) {
  auto p = Headless(
      "1 click 400 300\n"
      "2 press ctrl\n"
      "2 wheel -1\n"
      "3 release ctrl\n"
      "3 key a\n"
      "4 drop a.scx b.scx\n"
      "5 type A\xE5\x90\x8D\n"  // A名
      "6 close\n");
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  // Without this the scripted drop would be discarded, as the next test shows.
  w->AcceptFiles(true);
  Poster poster{&p->Queue(), WM_TIMER};
  p->Timers().SetEvent(40, &PostTick, &poster);
  std::string log = Drain(*p, 240);
  const std::string xy = std::to_string(MakePointLParam(400, 300));
  // Script ticks are 40 ms apart, so line "1" arrives at 40, ahead of that tick's timer message.
  // The wheel carries the last pointer position and the held control key, with one notch down as
  // -120. Typed text arrives as Shift-JIS bytes: the kanji becomes 150 and 188, or 0x96 0xBC.
  EXPECT_EQ(log,
            "200:0:" + xy + "@40 201:1:" + xy + "@40 202:0:" + xy + "@40 113:0:0@40 " +
            "100:17:1@80 20A:" + std::to_string(MakeWheelWParam(-120, MK_CONTROL)) + ":" + xy +
            "@80 113:0:0@80 " +
            "101:17:-1073741823@120 100:65:1@120 101:65:-1073741823@120 113:0:0@120 " +
            "233:1:0@160 113:0:0@160 " +
            "102:65:1@200 102:150:1@200 102:188:1@200 113:0:0@200 " +
            "10:0:0@240 113:0:0@240 ");
  std::vector<std::string> files;
  // The 1 is the wParam that came with the drop message, 233:1 in the log, and identifies the drop
  // to fetch.
  ASSERT_TRUE(w->TakeDroppedFiles(1, &files));
  EXPECT_EQ(files, (std::vector<std::string>{"a.scx", "b.scx"}));
  EXPECT_FALSE(w->TakeDroppedFiles(1, &files));  // a drop is taken once
  int x = 0, y = 0;
  ASSERT_TRUE(w->GetCursorPos(&x, &y));
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

TEST(HeadlessInput, DropsReachOnlyAWindowThatAcceptsFiles) {
  auto p = Headless("1 drop a.scx\n");
  ASSERT_TRUE(p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));
  std::atomic<int> n{0};
  // The callback posts nothing, so ticks leave no trace in the log and an empty log means that the
  // drop produced no message.
  p->Timers().SetEvent(40, &Count, &n);
  EXPECT_EQ(Drain(*p, 80), "");
}

TEST(HeadlessMessageBox, AnswersFromTheScriptThenByDefault) {
  auto p = Headless("0 answer cancel\n2 answer retry\n");
  IMessageBox& box = p->MessageBox();
  EXPECT_EQ(box.Show("q", "Velmora", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
  // The answer for tick 2 is not used before tick 2: the default comes.
  EXPECT_EQ(box.Show("missing", "error", MB_RETRYCANCEL), IDCANCEL);
  // Two ticks of 40 ms bring the clock to 80, where the second scripted answer becomes available.
  p->Clock().Sleep(80);
  EXPECT_EQ(box.Show("missing", "error", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(box.Show("x", "y", MB_OK), IDOK);
  EXPECT_EQ(box.Show("x", "y", MB_OKCANCEL), IDOK);
  auto shown = p->Capture()->MessageBoxes();
  // Boxes answered by default are recorded too, in the order shown, so index 2 is the one answered
  // with retry.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].caption, "Velmora");
  EXPECT_EQ(shown[0].style, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(shown[2].answer, IDRETRY);
}

TEST(HeadlessCapture, RecordsFramesAndDumpsEveryNthAsPng) {
  CTempDir dir;
  const std::string dump = (dir.path() / "frames").string();
  auto p = Headless("", dump, 2);
  IWindow* w = p->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle);
  ASSERT_TRUE(w);
  std::string error;
  // No frame has been presented yet, so there is nothing to write and the call must fail with a
  // reason.
  EXPECT_FALSE(p->Capture()->WriteScreenshot((dir.path() / "none.png").string(), &error));
  EXPECT_FALSE(error.empty());

  // Bottom-up, 4 x 3 with a pitch of 5; row 0 of the buffer is the bottom.
  std::vector<uint32_t> pixels(5 * 3, 0xDEADBEEF);
  // Here y counts from the top, so row 0 goes to the last buffer row: the top left pixel is at
  // index 10. Each value encodes its position, (3, 2) being 0x23 in the low byte, and the fifth
  // column keeps its filler, so a wrong pitch or flip shows in the comparison.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) pixels[static_cast<size_t>((2 - y) * 5 + x)] = 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
  w->Present(pixels.data(), 4, 3, 5, {0, 0, 4, 3});
  w->Present(pixels.data(), 4, 3, 5, {1, 1, 1, 3});  // empty: not a frame
  pixels[static_cast<size_t>((2 - 1) * 5 + 2)] = 0xFFABCDEFu;  // (2, 1)
  // The rectangle is left, top, right, bottom with the last two exclusive, so this covers just the
  // changed pixel. It counts as a full frame all the same.
  w->Present(pixels.data(), 4, 3, 5, {2, 1, 3, 2});
  w->Present(pixels.data(), 4, 3, 5, {-10, -10, 100, 100});  // clipped to the picture
  EXPECT_EQ(p->Capture()->FramesPresented(), 3u);

  std::vector<uint32_t> frame;
  int fw = 0, fh = 0;
  ASSERT_TRUE(p->Capture()->LastFrame(&frame, &fw, &fh));
  ASSERT_EQ(fw, 4);
  ASSERT_EQ(fh, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint32_t want = (x == 2 && y == 1) ? 0xFFABCDEFu : 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
      // The captured frame is top-down with no padding, unlike the buffer presented: (2, 1) is at
      // index 6 here and at 7 there.
      EXPECT_EQ(frame[static_cast<size_t>(y * 4 + x)], want) << x << "," << y;
    }
  }
  // Frames 1 and 3 of 3 were dumped; the PNG holds the same pixels.
  EXPECT_TRUE(std::filesystem::exists(dump + "/frame_000001.png"));
  // The number in the name counts presented frames, and the empty rectangle took none. With an
  // interval of 2 the second frame is left out.
  EXPECT_FALSE(std::filesystem::exists(dump + "/frame_000002.png"));
  ASSERT_TRUE(std::filesystem::exists(dump + "/frame_000003.png"));
  std::vector<uint32_t> png;
  int pw = 0, ph = 0;
  ASSERT_TRUE(ReadPng(dump + "/frame_000003.png", &png, &pw, &ph, &error)) << error;
  EXPECT_EQ(pw, 4);
  EXPECT_EQ(ph, 3);
  EXPECT_EQ(png, frame);
  EXPECT_TRUE(p->Capture()->Error().empty());

  const std::string shot = (dir.path() / "shot.png").string();
  ASSERT_TRUE(p->Capture()->WriteScreenshot(shot, &error)) << error;
  ASSERT_TRUE(ReadPng(shot, &png, &pw, &ph, &error));
  EXPECT_EQ(png, frame);
  // The parent directory does not exist, and the call must report that as a failure.
  EXPECT_FALSE(p->Capture()->WriteScreenshot((dir.path() / "no/such/dir.png").string(), &error));

  // After Destroy nothing is presented any more, and WM_DESTROY is queued.
  w->Destroy();
  // The call is still allowed after Destroy but is ignored, so the count stays at 3.
  w->Present(pixels.data(), 4, 3, 5, {0, 0, 4, 3});
  EXPECT_EQ(p->Capture()->FramesPresented(), 3u);
  Message m;
  ASSERT_TRUE(p->Queue().Peek(&m));
  EXPECT_EQ(m.message, WM_DESTROY);
}

TEST(HeadlessPlatform, RejectsBadOptionsAndKeepsInstancesApart) {
  HeadlessOptions bad;
  // A click needs coordinates. The script is checked when the platform is created, so the mistake
  // surfaces there with its line number and not in the middle of a run.
  bad.inputScript = "1 click\n";
  std::string error;
  EXPECT_FALSE(CreateHeadlessPlatform(bad, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  HeadlessOptions missing;
  missing.inputScriptPath = "/no/such/script.txt";
  EXPECT_FALSE(CreateHeadlessPlatform(missing, &error));

  auto a = Headless();
  auto b = Headless();
  // Sleeping on one platform must leave the other's clock at zero, since each instance has its own
  // clock and queue.
  a->Clock().Sleep(400);
  EXPECT_EQ(a->Clock().TickCount(), 400u);
  EXPECT_EQ(b->Clock().TickCount(), 0u);
  a->Queue().Post(WM_USER, 1, 2);
  Message m;
  EXPECT_FALSE(b->Queue().Peek(&m));
  EXPECT_TRUE(a->Queue().Peek(&m));
  ASSERT_TRUE(a->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));
  EXPECT_FALSE(a->CreateMainWindow("Velmora", 800, 600, kMainWindowStyle));  // one window
  EXPECT_EQ(a->LockSingleInstance("__velmora__"), InstanceLock::Acquired);
  // The same name can be taken by both, so the headless lock does not reach across platform
  // instances, and tests in one process do not block each other.
  EXPECT_EQ(b->LockSingleInstance("__velmora__"), InstanceLock::Acquired);
  // The request is recorded together with its wait flag, which lets a test check what was asked to
  // be opened.
  EXPECT_TRUE(a->Opener().Open("http://example.invalid/", true));
  ASSERT_EQ(a->Capture()->OpenRequests().size(), 1u);
  EXPECT_TRUE(a->Capture()->OpenRequests()[0].wait);
}

}  // namespace
