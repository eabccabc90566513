// CMessageLog: the message text controller and its backlog. It keeps the
// last 100 messages in a ring, shows the newest in the message window,
// types it out a few characters per engine tick at the player's speed,
// shows the speaker's name plate, plays the voice (as the player's
// male-voice and female-voice switches allow), and puts the blinking wait
// icon behind the last character once the text is complete. It draws
// nothing itself: it sets text, opacity and position of its three objects
// and the engine composes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/message_text.h"

class CAliasTables;
class CSceneObject;
class CSystemStore;
class ISoundPlayer;

namespace platform {
class IMessageQueue;
}

// What the controller reaches outside itself through. Every member may be
// empty (that service is then skipped) and may be filled in later, as the
// shell creates the sound system after the controller.
struct MessageLogServices {
  // "speed", "auto", "mvoice", "fvoice" and the skip flag. Without a store
  // every setting reads as 0.
  const CSystemStore* store = nullptr;
  // The name plate table turns speaker names into labels.
  const CAliasTables* aliases = nullptr;
  // WM_TEXTDONE goes to the main window through this.
  platform::IMessageQueue* queue = nullptr;
  // The sound output whose voice channel plays the voices; it comes and goes
  // with the sound system, so it is asked for each time (null: no sound).
  std::function<ISoundPlayer*()> sound;
  // Skip mode as the engine sees it: the skip flag, in normal play only.
  std::function<bool()> skipRequested;
  // Told of each new message once it is on show: the speaker's label as the
  // name plate shows it (empty without a speaker) and the text as the
  // backlog keeps it, both Shift-JIS.
  std::function<void(const char* label, const char* text)> messageStarted;
};

class CMessageLog : public IMessageText {
 public:
  static constexpr int kSlotCount = 100;
  static constexpr size_t kTextSize = 256;   // 255 bytes + NUL
  static constexpr size_t kVoiceSize = 16;   // 15 bytes + NUL
  static constexpr size_t kNameSize = 16;    // 15 bytes + NUL
  static constexpr size_t kLabelSize = 512;  // the shared label buffer
  static constexpr int32_t kReadFlagBase = 1000;
  static constexpr int32_t kNoReadFlag = -1;

  // The male speaker list: five labels of the shipped game whose voices
  // follow "mvoice"; every other voice follows "fvoice".
  static constexpr int kMaleLabelCount = 5;
  static const char* const kMaleLabels[kMaleLabelCount];

  // Typing: "speed" 100 shows everything in one step, skipping 255
  // characters per tick, otherwise speed / 10 + 1.
  static constexpr int32_t kInstantStep = 25500;
  static constexpr int32_t kSkipStep = 255;
  // A complete text is drawn as characters 0 up to this.
  static constexpr int32_t kWholeTextLimit = 255;

  // The wait icon sits this much above the pen position behind the text,
  // and blinks with this opacity step.
  static constexpr int32_t kWaitIconRaise = 6;
  static constexpr uint8_t kWaitIconBlinkSpeed = 16;

  explicit CMessageLog(const MessageLogServices& services = {});
  CMessageLog(const CMessageLog&) = delete;
  CMessageLog& operator=(const CMessageLog&) = delete;

  // The message window, its name plate and its wait icon (any may be null).
  void SetObjects(CSceneObject* messageWindow, CSceneObject* namePlate, CSceneObject* waitIcon) override;
  CSceneObject* MessageWindow() const { return messageWindow; }
  MessageLogServices& Services() { return services_; }

  // ---- IMessageText ----
  void Reset() override;
  bool AddMessage(const char* text, int32_t messageNumber, const char* name, const char* voice) override;
  const char* GetText(int32_t serial) override;
  const char* GetVoice(int32_t serial) override;
  const char* GetName(int32_t serial) override;
  // The shared label buffer, overwritten by the next label; null without
  // a speaker name.
  const char* GetLabel(int32_t serial) override;
  int32_t GetReadFlag(int32_t serial) override;
  bool ShowEntry(int32_t serial, bool typeOut, bool showName, bool playVoice) override;
  // When the text becomes complete, WM_TEXTDONE is posted with this
  // controller (as IMessageText*) in wParam.
  bool Update(bool force) override;
  void ShowWaitIcon(int32_t x, int32_t y, bool show) override;
  bool PlayVoice(int32_t serial) override;
  bool IsMaleLabel(const char* label) override;

  int32_t Newest() const override { return newest; }
  int32_t Oldest() const override { return oldest; }
  int32_t Current() const override { return current; }

  bool VoicePlaying() const override { return voicePlaying != 0; }
  void SetVoicePlaying(bool playing) override { voicePlaying = playing ? 1 : 0; }
  bool TypingNow() const override { return typingNow != 0; }
  uint32_t IdleTicks() const override { return idleTicks; }
  void SetIdleTicks(uint32_t ticks) override { idleTicks = ticks; }

  bool Typing() const { return typing != 0; }
  int32_t ShownChars() const { return shownChars; }

 private:
  // The slot of a readable serial (-1: the one on show), or -1.
  int SlotOf(int32_t serial) const;
  int32_t SystemValue(const char* name) const;
  bool SkipFlag() const;
  bool SkipRequested() const;
  ISoundPlayer* Sound() const;

  // ---- fields, in the controller's order ----
  CSceneObject* messageWindow = nullptr;
  CSceneObject* namePlate = nullptr;
  CSceneObject* waitIcon = nullptr;
  char texts[kSlotCount][kTextSize];
  char voices[kSlotCount][kVoiceSize];
  char names[kSlotCount][kNameSize];
  int32_t readFlags[kSlotCount];
  uint32_t typing = 0;
  int32_t shownChars = 0;
  int32_t newest = -1;
  int32_t oldest = -1;
  int32_t current = -1;
  uint8_t voicePlaying = 0;
  uint8_t typingNow = 0;
  uint32_t idleTicks = 0;

  char label_[kLabelSize];
  MessageLogServices services_;
};
