// Spoken text for players who cannot read the screen well: each message
// with its speaker, and the label of the button that gets the keyboard
// focus, said through the platform's speech. A new message cuts off what
// is still being said; while the game's own voice clip plays nothing is
// said over it (the message waits until the clip ends).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

class CSelfVoicing {
 public:
  // Null speech: self-voicing can never be switched on.
  explicit CSelfVoicing(platform::ISpeech* speech);

  bool Available() const { return speech_ != nullptr; }
  // Switching off silences at once and forgets what was waiting.
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }

  // A new message begins: the speaker (Shift-JIS, empty for none) and its
  // text as the backlog keeps it (Shift-JIS, with line breaks).
  void OnMessage(std::string_view sjisSpeaker, std::string_view sjisText);
  // The game's voice clip began (true) or ended (false).
  void OnVoice(bool playing);
  // The keyboard focus moved to a button with this caption (Shift-JIS;
  // empty: a picture button, nothing is said).
  void OnFocus(std::string_view sjisLabel);
  // Said at once, even over a voice clip and while switched off (UTF-8):
  // answers to the player's own keys, such as switching self-voicing off.
  void Announce(const std::string& utf8);
  // The player went back a line (the rewind key): said while switched on,
  // in the language of the game's texts.
  void OnRewind(bool japanese);

 private:
  // Says the text, or silences when there is nothing to say.
  void SayOrSilence(const std::string& utf8);

  platform::ISpeech* speech_;
  bool enabled_ = false;
  bool voicePlaying_ = false;
  std::string pending_;  // UTF-8, said when the voice clip ends
  // The newest message while it is being said (UTF-8); a clip reported
  // just after its message holds it back until the clip ends.
  std::string spoken_;
};
