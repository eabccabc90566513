#include "media/movie_player.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

uint32_t BytesForMs(uint32_t ms) {
  return platform::kMovieAudioFormat.rate * ms / 1000 * platform::kMovieAudioFormat.BytesPerFrame();
}

int64_t MsForBytes(uint64_t bytes) {
  const uint64_t perSecond =
      uint64_t{platform::kMovieAudioFormat.rate} * platform::kMovieAudioFormat.BytesPerFrame();
  return static_cast<int64_t>(bytes * 1000 / perSecond);
}

}  // namespace

bool IsMovieSkip(uint32_t message, uintptr_t wParam) {
  switch (message) {
    case platform::WM_KEYDOWN:
      return wParam == platform::VK_RETURN || wParam == platform::VK_SPACE;
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONUP:
      return true;
    default:
      return false;
  }
}

CMoviePlayer::CMoviePlayer(platform::IWindow* ownerWindow, const MovieServices& services)
    : owner(ownerWindow), services_(services) {}

CMoviePlayer::~CMoviePlayer() { Close(); }

bool CMoviePlayer::Open(const char* fileName) {
  StopPlayback();
  decoder.reset();
  fileName_ = fileName ? fileName : "";
  if (!services_.openMovie) return false;
  std::string why;
  decoder = services_.openMovie(fileName_.c_str(), &why);
  if (!decoder) return false;
  info_ = decoder->Info();
  if (info_.hasVideo) decoder->SetVideoSize(width, height);
  return true;
}

void CMoviePlayer::SetNotifyWindow(platform::IMessageQueue* queue, uint32_t message) {
  std::lock_guard<std::mutex> lock(mutex_);
  notifyQueue_ = queue;
  notifyMessage_ = queue ? message : 0;
  notifyPending_ = false;
  // Events already waiting are announced to the new window.
  if (notifyQueue_ && (!events_.empty() || pictureReady_)) {
    notifyPending_ = true;
    // A full queue drops the notice, as a lost window message would.
    static_cast<void>(notifyQueue_->Post(notifyMessage_, 0, 0));
  }
}

void CMoviePlayer::Signal() {
  // mutex_ is held.
  if (!notifyQueue_ || notifyPending_) return;
  notifyPending_ = true;
  // A full queue drops the notice, as a lost window message would.
  static_cast<void>(notifyQueue_->Post(notifyMessage_, 0, 0));
}

void CMoviePlayer::Notify(int32_t code, intptr_t param1, intptr_t param2) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({code, param1, param2});
  Signal();
}

size_t CMoviePlayer::PendingEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

bool CMoviePlayer::Play() {
  playing = 1;
  // Playing again starts over from the beginning of the file.
  if (running_ || finished_) {
    StopPlayback();
    const std::string name = fileName_;
    // A file gone since the first Open leaves no decoder: the abort below.
    static_cast<void>(Open(name.c_str()));
  }
  if (!decoder || !services_.clock) {
    Notify(platform::EC_ERRORABORT);
    return false;
  }

  if (info_.hasAudio && services_.audio) {
    soundDevice_ = services_.audio->CreateAudioDevice();
    if (soundDevice_) {
      // Every device here plays at any level; the movie goes on as before.
      static_cast<void>(soundDevice_->SetCooperativeLevel(owner, false));
      soundBuffer_ = soundDevice_->CreateBuffer(platform::kMovieAudioFormat, BytesForMs(kSoundBufferMs));
    }
    // Without a device the movie plays silently, as with no sound card.
    if (!soundBuffer_) soundDevice_.reset();
  }
  soundWrite_ = 0;

  stopRequest_ = false;
  finished_ = false;
  try {
    thread_ = std::thread(&CMoviePlayer::PlaybackThread, this);
  } catch (const std::system_error&) {
    soundBuffer_.reset();
    soundDevice_.reset();
    Notify(platform::EC_ERRORABORT);
    return false;
  }
  // The thread is on the clock before time may move on.
  started_.acquire();
  running_ = true;
  if (info_.hasVideo) {
    visible_ = true;
    ShowPicture(nullptr);
  }
  return true;
}

bool CMoviePlayer::IsRunning() const { return running_; }

void CMoviePlayer::FeedSound(std::vector<uint8_t>* pcm, size_t* pcmRead) {
  platform::IAudioBuffer& buffer = *soundBuffer_;
  const uint32_t size = buffer.Size();
  const uint32_t lead = BytesForMs(kSoundLeadMs);
  const uint32_t play = buffer.GetCurrentPosition();
  const uint32_t ahead = (soundWrite_ + size - play) % size;
  if (ahead >= lead) return;
  const uint32_t want = lead - ahead;
  void* region[2] = {};
  uint32_t bytes[2] = {};
  if (!buffer.Lock(soundWrite_, want, &region[0], &bytes[0], &region[1], &bytes[1])) return;
  for (int i = 0; i < 2; ++i) {
    if (!region[i]) continue;
    uint8_t* out = static_cast<uint8_t*>(region[i]);
    const size_t have = pcm->size() - *pcmRead;
    const size_t n = std::min<size_t>(have, bytes[i]);
    if (n) std::memcpy(out, pcm->data() + *pcmRead, n);
    // Past the end of the sound (or when decoding falls behind): silence,
    // never what the buffer held a lap before.
    if (n < bytes[i]) std::memset(out + n, 0, bytes[i] - n);
    *pcmRead += n;
  }
  buffer.Unlock();
  soundWrite_ = (soundWrite_ + want) % size;
  // Drop what has been written once it is most of the block.
  if (*pcmRead > 0 && *pcmRead * 2 >= pcm->size()) {
    pcm->erase(pcm->begin(), pcm->begin() + static_cast<std::ptrdiff_t>(*pcmRead));
    *pcmRead = 0;
  }
}

void CMoviePlayer::PlaybackThread() {
  platform::IClock& clock = *services_.clock;
  platform::CClockThread attached(clock);

  std::deque<platform::MovieFrame> frames;
  platform::MovieFrame incoming;
  std::vector<uint8_t> pcm;
  size_t pcmRead = 0;
  uint64_t soundBytes = 0;  // decoded so far, heard or not
  int64_t videoEnd = 0;
  bool inputEnded = false;
  bool failed = false;
  const bool wantVideo = info_.hasVideo;
  const bool wantSound = info_.hasAudio;

  // Reads on until the next picture is known and the sound reaches the
  // lead, or as far as the queue allows.
  auto readAhead = [&](int64_t now) {
    while (!inputEnded && !stopRequest_) {
      const bool needPicture = wantVideo && frames.empty();
      // Sound is also read without a device: its length counts.
      const bool needSound = wantSound && MsForBytes(soundBytes) < now + int64_t{kSoundLeadMs};
      // The sound's lead may take more pictures than the queue usually
      // holds (the decoder gives both in time order), but never pictures
      // beyond the lead.
      const bool full = frames.size() >= kMaxQueuedFrames &&
                        frames.back().timeMs > now + int64_t{kSoundLeadMs};
      if (!needPicture && (!needSound || full)) break;
      const size_t before = pcm.size();
      switch (decoder->Read(&incoming, &pcm)) {
        case platform::MovieItem::Video:
          videoEnd = std::max(videoEnd, incoming.timeMs + incoming.durationMs);
          frames.push_back(std::move(incoming));
          incoming = {};
          break;
        case platform::MovieItem::Audio:
          soundBytes += pcm.size() - before;
          // Without a device the sound is only counted: it still sets how
          // long the movie lasts.
          if (!soundBuffer_) pcm.clear();
          break;
        case platform::MovieItem::End:
          inputEnded = true;
          break;
        case platform::MovieItem::Error:
          inputEnded = true;
          failed = true;
          break;
      }
    }
  };

  readAhead(0);
  if (soundBuffer_) {
    soundBuffer_->SetCurrentPosition(0);
    FeedSound(&pcm, &pcmRead);
    soundBuffer_->Play(true);
  }
  const uint32_t start = clock.TickCount();
  started_.release();

  while (!stopRequest_) {
    const int64_t now = static_cast<int64_t>(static_cast<uint32_t>(clock.TickCount() - start));
    readAhead(now);
    if (soundBuffer_) FeedSound(&pcm, &pcmRead);

    // Of the pictures that are due, only the latest is shown.
    if (!frames.empty() && frames.front().timeMs <= now) {
      platform::MovieFrame due = std::move(frames.front());
      frames.pop_front();
      while (!frames.empty() && frames.front().timeMs <= now) {
        due = std::move(frames.front());
        frames.pop_front();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(picture_, due);
      pictureReady_ = true;
      Signal();
    }

    const int64_t end = std::max(videoEnd, MsForBytes(soundBytes));
    if (inputEnded && frames.empty() && now >= end) {
      if (soundBuffer_) soundBuffer_->Stop();
      Notify(failed ? platform::EC_ERRORABORT : platform::EC_COMPLETE);
      break;
    }

    int64_t wait = kServiceIntervalMs;
    if (!frames.empty()) wait = std::min(wait, frames.front().timeMs - now);
    if (inputEnded && frames.empty()) wait = std::min(wait, end - now);
    clock.Sleep(static_cast<uint32_t>(std::max<int64_t>(wait, 1)));
  }
  if (soundBuffer_) soundBuffer_->Stop();
  finished_ = true;
}

void CMoviePlayer::StopPlayback() {
  if (!thread_.joinable()) return;
  stopRequest_ = true;
  // The thread sleeps on the clock: waiting on the clock lets it wake (and,
  // with a virtual clock, lets time reach its wake-up).
  while (!finished_) services_.clock->Sleep(kStopPollMs);
  thread_.join();
  running_ = false;
}

bool CMoviePlayer::CollectEvents() {
  platform::MovieFrame frame;
  bool haveFrame = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notifyPending_ = false;
    if (pictureReady_) {
      std::swap(frame, picture_);
      pictureReady_ = false;
      haveFrame = true;
    }
  }
  if (haveFrame && visible_) ShowPicture(&frame);
  for (;;) {
    MovieEvent event;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (events_.empty()) return true;
      event = events_.front();
      events_.pop_front();
    }
    // A movie that failed has ended too: the wait for it must not hang.
    if (event.code == platform::EC_COMPLETE || event.code == platform::EC_USERABORT ||
        event.code == platform::EC_ERRORABORT)
      return false;
  }
}

void CMoviePlayer::ShowPicture(const platform::MovieFrame* frame) {
  if (!owner) return;
  int cw = 0, ch = 0;
  owner->GetClientSize(&cw, &ch);
  if (cw <= 0 || ch <= 0) return;
  const size_t w = static_cast<size_t>(cw);
  client_.assign(w * static_cast<size_t>(ch), 0xFF000000u);
  if (frame && frame->width > 0 && frame->height > 0 &&
      frame->pixels.size() == static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height)) {
    // The picture is stretched to the video area, which is then clipped to
    // the client area. Both buffers are bottom-up.
    const int x0 = std::max(0, left);
    const int x1 = std::min(cw, left + std::min(width, frame->width));
    const int rows = std::min(height, frame->height);
    for (int y = std::max(0, top); y < std::min(ch, top + rows) && x0 < x1; ++y) {
      const int py = y - top;
      const uint32_t* src = frame->pixels.data() +
                            static_cast<size_t>(frame->height - 1 - py) * static_cast<size_t>(frame->width) +
                            (x0 - left);
      uint32_t* dst = client_.data() + static_cast<size_t>(ch - 1 - y) * w + x0;
      std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    }
  }
  owner->Present(client_.data(), cw, ch, cw, {0, 0, cw, ch});
}

void CMoviePlayer::Close() {
  visible_ = false;
  StopPlayback();
  SetNotifyWindow(nullptr, 0);
  soundBuffer_.reset();
  soundDevice_.reset();
  decoder.reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    picture_ = {};
    pictureReady_ = false;
  }
  finished_ = false;
  playing = 0;
}

void StartMovie(std::unique_ptr<CMoviePlayer>* slot, platform::IWindow* owner,
                platform::IMessageQueue* queue, const MovieServices& services,
                const char* fileName) {
  if (!slot) return;
  slot->reset();
  *slot = std::make_unique<CMoviePlayer>(owner, services);
  CMoviePlayer& player = **slot;
  // A file that does not open makes Play post the abort event the script
  // waits for, so neither result is needed here.
  static_cast<void>(player.Open(fileName));
  player.SetNotifyWindow(queue, platform::WM_MOVIENOTIFY);
  static_cast<void>(player.Play());
  if (owner) owner->Invalidate();
}
