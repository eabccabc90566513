// Movie playback in the main window: a movie decoded on a thread of its
// own, paced by the platform clock, shown over the whole client area and
// heard through an audio buffer of its own, with its events reported to
// the main window as WM_MOVIENOTIFY.
//
// The window procedure's side, while `playing` is 1: on WM_MOVIENOTIFY it
// calls CollectEvents, which also puts the latest picture on the window;
// false means the movie is over. Return, Space and a released button skip
// the movie. Either way the window procedure deletes the player (which
// closes it) and lets the engine run on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

// What playback takes from the rest of the program. The clock paces the
// movie (and, headless, is virtual); the audio factory (may be null: the
// movie plays without sound) gives the movie a device of its own; the
// opener reads movie files (tests put their own in).
struct MovieServices {
  platform::IClock* clock = nullptr;
  platform::IAudioDeviceFactory* audio = nullptr;
  std::unique_ptr<platform::IMovieDecoder> (*openMovie)(const char* sjisName,
                                                       std::string* error) = &platform::OpenMovie;
};

// One event of a playing movie.
struct MovieEvent {
  int32_t code = 0;
  intptr_t param1 = 0;
  intptr_t param2 = 0;
};

// True for the messages that skip a playing movie: Return or Space pressed,
// a mouse button released.
bool IsMovieSkip(uint32_t message, uintptr_t wParam);

class CMoviePlayer {
 public:
  // The video area in the owner's client area: it covers 800 x 600 with
  // four rows to spare above and below.
  static constexpr int32_t kLeft = 0;
  static constexpr int32_t kTop = -4;
  static constexpr int32_t kWidth = 800;
  static constexpr int32_t kHeight = 608;
  static constexpr uint32_t kStyle = platform::WS_CHILD | platform::WS_CLIPSIBLINGS;

  // The playback thread wakes at least this often to keep the sound fed.
  static constexpr uint32_t kServiceIntervalMs = 10;
  // Sound is kept this far ahead of the play cursor, in a buffer of twice
  // as much and a bit.
  static constexpr uint32_t kSoundLeadMs = 200;
  static constexpr uint32_t kSoundBufferMs = 500;
  // Pictures decoded ahead of their time, at most, unless the sound's lead
  // needs more (then as many as reach the lead).
  static constexpr size_t kMaxQueuedFrames = 6;
  // How often Close looks whether the playback thread has gone.
  static constexpr uint32_t kStopPollMs = 5;

  // Takes the placement and style above, playing 0, and the owner (may be
  // null: nothing is shown).
  CMoviePlayer(platform::IWindow* owner, const MovieServices& services);
  ~CMoviePlayer();
  CMoviePlayer(const CMoviePlayer&) = delete;
  CMoviePlayer& operator=(const CMoviePlayer&) = delete;

  // Opens the movie file (Shift-JIS name). False, without a message, when
  // it is missing or no movie; Play then ends the movie at once.
  [[nodiscard]] bool Open(const char* fileName);
  // Where the events are reported: `message` is posted to the queue when
  // events are pending (wParam and lParam 0). Null: no notifications.
  void SetNotifyWindow(platform::IMessageQueue* queue, uint32_t message);
  // Starts from the beginning. False when nothing could be started; an
  // EC_ERRORABORT event then says so, so that whoever waits for the movie
  // hears of its end.
  [[nodiscard]] bool Play();
  // Between a Play that started and Close.
  bool IsRunning() const;
  // Main thread: puts the latest picture on the window, then takes the
  // pending events in order until one ends the movie (false: it is over;
  // events after that one stay queued) or none are left (true).
  bool CollectEvents();
  // Stops playback and sound, stops notifying, lets go of the movie.
  // Deleting the player closes it.
  void Close();

  // The playback side: queues an event and notifies.
  void Notify(int32_t code, intptr_t param1 = 0, intptr_t param2 = 0);
  size_t PendingEvents() const;
  // Null until a movie has been opened.
  const platform::MovieInfo* Info() const { return decoder ? &info_ : nullptr; }

  // The opened movie (the graph of the original); owned by the playback
  // thread while it runs.
  std::unique_ptr<platform::IMovieDecoder> decoder;
  int32_t left = kLeft, top = kTop, width = kWidth, height = kHeight;
  uint32_t style = kStyle;
  platform::IWindow* owner;
  uint8_t playing = 0;

 private:
  void PlaybackThread();
  void StopPlayback();
  // Marks that something waits for CollectEvents and posts the message if
  // none is on its way.
  void Signal();
  // Main thread: the client area with the picture (or black) in the video
  // area.
  void ShowPicture(const platform::MovieFrame* frame);
  // Playback thread: writes sound (then silence) up to the lead.
  void FeedSound(std::vector<uint8_t>* pcm, size_t* pcmRead);

  MovieServices services_;
  std::string fileName_;
  platform::MovieInfo info_;

  // Sound; created by Play, used by the playback thread while it runs.
  std::unique_ptr<platform::IAudioDevice> soundDevice_;
  std::unique_ptr<platform::IAudioBuffer> soundBuffer_;
  uint32_t soundWrite_ = 0;

  std::thread thread_;
  std::binary_semaphore started_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> finished_{false};

  // Handed from the playback thread to the main thread.
  mutable std::mutex mutex_;
  std::deque<MovieEvent> events_;
  platform::IMessageQueue* notifyQueue_ = nullptr;
  uint32_t notifyMessage_ = 0;
  bool notifyPending_ = false;
  platform::MovieFrame picture_;
  bool pictureReady_ = false;

  // Main thread: whether the video area shows, and the client picture.
  bool visible_ = false;
  std::vector<uint32_t> client_;
};

// The MOVIE command: closes and deletes a player in `slot`, makes a new one
// for the main window, opens the file (a failure is not looked at: the
// movie then ends at the first notification), reports to `queue` with
// WM_MOVIENOTIFY, plays, and has the whole window repainted.
void StartMovie(std::unique_ptr<CMoviePlayer>* slot, platform::IWindow* owner,
                platform::IMessageQueue* queue, const MovieServices& services,
                const char* fileName);
