#include "app/self_voicing.h"

namespace {

// "　" (U+3000), the full-width space, in UTF-8.
constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";

// What a listener should hear of a text the window shows: line breaks, the
// gaps written as "_", blanks and control bytes become single spaces, with
// none at either end.
std::string Tidy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool gap = false;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    size_t n = 0;
    if (b < 0x20 || b == 0x7F || b == ' ' || b == '_') n = 1;
    else if (utf8.substr(i, kFullWidthSpace.size()) == kFullWidthSpace) n = kFullWidthSpace.size();
    if (n) {
      gap = !out.empty();
      i += n;
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += static_cast<char>(b);
    ++i;
  }
  return out;
}

// Shift-JIS as the engine holds it (up to a NUL) to tidy UTF-8.
std::string Speakable(std::string_view sjis) {
  sjis = sjis.substr(0, sjis.find('\0'));
  return Tidy(platform::ShiftJisToUtf8(sjis));
}

}  // namespace

CSelfVoicing::CSelfVoicing(platform::ISpeech* speech) : speech_(speech) {}

void CSelfVoicing::SetEnabled(bool on) {
  const bool was = enabled_;
  enabled_ = on && speech_;
  if (enabled_ == was) return;
  pending_.clear();
  spoken_.clear();
  if (!enabled_) speech_->Silence();
}

void CSelfVoicing::SayOrSilence(const std::string& utf8) {
  if (utf8.empty()) {
    speech_->Silence();
  } else {
    speech_->Say(utf8);
  }
}

void CSelfVoicing::OnMessage(std::string_view sjisSpeaker, std::string_view sjisText) {
  if (!enabled_) return;
  std::string utf8 = Speakable(sjisText);
  // A name plate alone is no message.
  if (!utf8.empty()) {
    const std::string speaker = Speakable(sjisSpeaker);
    if (!speaker.empty()) utf8 = speaker + ": " + utf8;
  }
  if (voicePlaying_) {
    // The clip speaks for itself; the text waits for it, and whatever was
    // being said belongs to an older message.
    pending_ = std::move(utf8);
    spoken_.clear();
    speech_->Silence();
    return;
  }
  pending_.clear();
  spoken_ = utf8;
  SayOrSilence(utf8);
}

void CSelfVoicing::OnVoice(bool playing) {
  const bool was = voicePlaying_;
  voicePlaying_ = playing;
  if (!enabled_ || playing == was) return;
  if (playing) {
    // A message's clip starts with it, whichever of the two is reported
    // first: the message said just now waits until the clip is over.
    if (spoken_.empty()) return;
    pending_ = std::move(spoken_);
    spoken_.clear();
    speech_->Silence();
  } else if (!pending_.empty()) {
    spoken_ = std::move(pending_);
    pending_.clear();
    speech_->Say(spoken_);
  }
}

void CSelfVoicing::OnFocus(std::string_view sjisLabel) {
  if (!enabled_) return;
  const std::string label = Speakable(sjisLabel);
  if (label.empty()) return;
  spoken_.clear();
  speech_->Say(label);
}

void CSelfVoicing::Announce(const std::string& utf8) {
  // The answer to the player's own key: "off" must be heard too.
  if (!speech_) return;
  const std::string text = Tidy(utf8);
  if (text.empty()) return;
  spoken_.clear();
  speech_->Say(text);
}

void CSelfVoicing::OnRewind(bool japanese) {
  if (!enabled_) return;
  // The line gone back to is on show again without a new message
  // beginning, so nothing else would tell the listener it happened.
  Announce(japanese ? "前の文に戻りました"
                    : "Back to the previous line");
}
