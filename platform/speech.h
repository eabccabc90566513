// Speech.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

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
[[nodiscard]] std::unique_ptr<ISpeech> CreateSystemSpeech(std::string* error);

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
