// Spoken text: the recording speech of headless runs and tests, and the
// system's speech programs.
#include <cstdio>

#include "platform/platform.h"

namespace platform {

void CRecordingSpeech::Say(const std::string& utf8) {
  requests_.push_back({clock_.TickCount(), false, utf8});
  if (echo_) std::fprintf(stderr, "speech: %s\n", utf8.c_str());
}

void CRecordingSpeech::Silence() {
  requests_.push_back({clock_.TickCount(), true, {}});
  if (echo_) std::fprintf(stderr, "speech: (silence)\n");
}

std::unique_ptr<ISpeech> CreateSystemSpeech(std::string* error) {
  if (error) *error = "no speech program is available";
  return nullptr;
}

}  // namespace platform
