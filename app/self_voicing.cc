#include "app/self_voicing.h"

CSelfVoicing::CSelfVoicing(platform::ISpeech* speech) : speech_(speech) {}

void CSelfVoicing::SetEnabled(bool on) {
  enabled_ = on && speech_;
  if (!enabled_ && speech_) speech_->Silence();
  pending_.clear();
}

void CSelfVoicing::OnMessage(std::string_view sjisSpeaker, std::string_view sjisText) {
  if (!enabled_) return;
  std::string text = platform::ShiftJisToUtf8(std::string(sjisSpeaker)) + " " +
                     platform::ShiftJisToUtf8(std::string(sjisText));
  speech_->Say(text);
}

void CSelfVoicing::OnVoice(bool playing) { voicePlaying_ = playing; }

void CSelfVoicing::OnFocus(std::string_view sjisLabel) {
  if (enabled_ && !sjisLabel.empty()) speech_->Say(platform::ShiftJisToUtf8(std::string(sjisLabel)));
}

void CSelfVoicing::Announce(const std::string& utf8) {
  if (speech_) speech_->Say(utf8);
}
