#include "app/message_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/alias_table.h"
#include "engine/system_store.h"
#include "engine/variable_store.h"
#include "graphics/scene_object.h"
#include "graphics/text.h"
#include "media/sound_manager.h"
#include "platform/platform.h"

namespace {

// "【%s】": how a speaker without a name plate entry is shown.
constexpr char kLabelFormat[] = "\x81\x79%s\x81\x7a";

constexpr int32_t kMaxSpeed = 100;
constexpr uint8_t kVoiceLoopOnce = 1;
constexpr int32_t kVoiceVolume = 100;

// Copies as much of text as fits in a field of `size` bytes, never cutting a
// two-byte character in half; null gives the empty string.
void CopyField(char* field, size_t size, const char* text) {
  const size_t n = text ? variable_text::FittingLength(std::string_view(text), size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace

// The male speakers of the bundled game: 【悠斗】 【健一】 【大和】 【蒼真】 【源蔵】
const char* const CMessageLog::kMaleLabels[kMaleLabelCount] = {
    "\x81\x79\x97\x49\x93\x6c\x81\x7a",  // 【悠斗】
    "\x81\x79\x8c\x92\x88\xea\x81\x7a",  // 【健一】
    "\x81\x79\x91\xe5\x98\x61\x81\x7a",  // 【大和】
    "\x81\x79\x91\x93\x90\x5e\x81\x7a",  // 【蒼真】
    "\x81\x79\x8c\xb9\x91\xa0\x81\x7a",  // 【源蔵】
};

CMessageLog::CMessageLog(const MessageLogServices& services) : services_(services) {
  label_[0] = '\0';
  Reset();
  typing = 0;
  messageWindow = nullptr;
}

void CMessageLog::SetObjects(CSceneObject* window, CSceneObject* plate, CSceneObject* icon) {
  messageWindow = window;
  namePlate = plate;
  waitIcon = icon;
}

void CMessageLog::Reset() {
  for (int k = 0; k < kSlotCount; ++k) {
    texts[k][0] = '\0';
    voices[k][0] = '\0';
    names[k][0] = '\0';
    readFlags[k] = kNoReadFlag;
  }
  current = -1;
  shownChars = 0;
  newest = -1;
  oldest = -1;
}

int32_t CMessageLog::SystemValue(const char* name) const {
  return services_.store ? services_.store->Get(name) : 0;
}

bool CMessageLog::SkipFlag() const { return services_.store && services_.store->GetSkipFlag(); }

bool CMessageLog::SkipRequested() const { return services_.skipRequested && services_.skipRequested(); }

ISoundPlayer* CMessageLog::Sound() const { return services_.sound ? services_.sound() : nullptr; }

int CMessageLog::SlotOf(int32_t serial) const {
  if (serial == -1) serial = current;
  // Only the serials the ring still holds are readable; anything else
  // (including one past the newest, whose slot holds an old message) is none.
  if (serial < 0 || serial < oldest || serial > newest) return -1;
  return serial % kSlotCount;
}

bool CMessageLog::AddMessage(const char* text, int32_t messageNumber, const char* name, const char* voice) {
  ++newest;
  current = newest;
  oldest = std::max(0, newest - (kSlotCount - 1));
  const int k = newest % kSlotCount;

  CopyField(texts[k], kTextSize, text);
  CopyField(voices[k], kVoiceSize, voice);
  CopyField(names[k], kNameSize, name);
  // Numbers beyond the flag field wrap like the original's 32-bit sum; the
  // store ignores flags outside its range.
  readFlags[k] = static_cast<int32_t>(static_cast<uint32_t>(messageNumber) + kReadFlagBase);

  if (messageWindow) messageWindow->text.SetText(texts[k]);
  ShowWaitIcon(0, 0, false);
  ShowEntry(newest, true, true, true);
  Update(false);
  if (services_.messageStarted) {
    const char* label = GetLabel(newest);
    services_.messageStarted(label ? label : "", texts[k]);
  }
  return true;
}

const char* CMessageLog::GetText(int32_t serial) {
  const int k = SlotOf(serial);
  return k >= 0 && texts[k][0] ? texts[k] : nullptr;
}

const char* CMessageLog::GetVoice(int32_t serial) {
  const int k = SlotOf(serial);
  return k >= 0 && voices[k][0] ? voices[k] : nullptr;
}

const char* CMessageLog::GetName(int32_t serial) {
  const int k = SlotOf(serial);
  return k >= 0 && names[k][0] ? names[k] : nullptr;
}

const char* CMessageLog::GetLabel(int32_t serial) {
  const char* name = GetName(serial);
  if (!name) return nullptr;
  const char* plate = services_.aliases ? services_.aliases->namePlates().GetValue(name) : nullptr;
  if (plate) {
    CopyField(label_, kLabelSize, plate);
  } else {
    std::snprintf(label_, kLabelSize, kLabelFormat, name);
  }
  return label_;
}

int32_t CMessageLog::GetReadFlag(int32_t serial) {
  const int k = SlotOf(serial);
  return k >= 0 ? readFlags[k] : 0;
}

bool CMessageLog::ShowEntry(int32_t serial, bool typeOut, bool showName, bool playVoice) {
  if (serial < oldest || serial > newest || serial < 0) return false;
  const char* text = GetText(serial);
  const char* label = GetLabel(serial);

  if (text) {
    if (messageWindow) {
      messageWindow->SetOpacity(255);
      messageWindow->Layer(CSceneObject::kTextLayer).Fill(0);
      messageWindow->text.SetText(text);
    }
    if (typeOut) {
      shownChars = 0;
      typing = typingNow = 1;
    } else {
      if (messageWindow) {
        int32_t px = 0, py = 0;
        const SceneServices* scene = messageWindow->Services();
        DrawText(messageWindow->Layer(CSceneObject::kTextLayer), messageWindow->text,
                 scene ? scene->fonts : nullptr, &px, &py, 0, kWholeTextLimit);
      }
      typing = typingNow = 0;
    }
  } else {
    if (messageWindow) {
      messageWindow->SetOpacity(0);
      messageWindow->text.ClearText();
    }
    typing = typingNow = 0;
  }

  ISoundPlayer* sound = Sound();
  if (sound) sound->StopChannel(kChannelVoice);

  if (namePlate) {
    if (label && showName) {
      namePlate->SetOpacity(255);
      namePlate->RenderText(label);
    } else {
      namePlate->SetOpacity(0);
      // No text, and no stale pixels of the last speaker either.
      namePlate->RenderText(nullptr);
    }
  }

  if (playVoice && !SkipRequested()) {
    const int32_t m = SystemValue("mvoice");
    const int32_t f = SystemValue("fvoice");
    if (m != f && label) {
      const bool male = IsMaleLabel(label);
      // Only one kind wanted: the other kind stays silent.
      const bool silent = (m == 0 && male) || (f == 0 && !male);
      if (!silent) voicePlaying = PlayVoice(serial) ? 1 : 0;
    } else if (f != 0) {
      voicePlaying = PlayVoice(serial) ? 1 : 0;
    }
  } else {
    voicePlaying = 0;
  }
  return true;
}

bool CMessageLog::PlayVoice(int32_t serial) {
  // A replay from the backlog may name any distance; only held messages
  // have a voice to play.
  if (serial < 0) return false;
  const int k = SlotOf(serial);
  if (k < 0 || voices[k][0] == '\0') return false;
  // Without a sound device, or when the file cannot be played, no end of
  // the voice will ever be reported: it counts as ended at once, so that
  // auto-read and the voice waits go on.
  ISoundPlayer* sound = Sound();
  return sound && sound->Play(kChannelVoice, voices[k], kVoiceLoopOnce, kVoiceVolume);
}

bool CMessageLog::Update(bool force) {
  if (!messageWindow) return false;

  if (!typingNow && !voicePlaying) {
    if (idleTicks != UINT32_MAX) ++idleTicks;
  } else {
    idleTicks = 0;
  }

  if (!typing || current == -1 || !GetText(current)) return false;

  CSurface& layer = messageWindow->Layer(CSceneObject::kTextLayer);
  const SceneServices* scene = messageWindow->Services();
  platform::IFontService* fonts = scene ? scene->fonts : nullptr;
  int32_t px = 0, py = 0;
  int32_t n = 0;
  if (force) {
    n = DrawText(layer, messageWindow->text, fonts, &px, &py, 0, kWholeTextLimit);
  } else {
    int32_t step = kSkipStep;
    if (!SkipFlag()) {
      // A setting outside 0..100 types at the nearest speed there is.
      const int32_t speed = std::clamp(SystemValue("speed"), 0, kMaxSpeed);
      step = speed == kMaxSpeed ? kInstantStep : speed / 10 + 1;
    }
    n = DrawText(layer, messageWindow->text, fonts, &px, &py, shownChars, shownChars + step);
    if (shownChars < n) {
      shownChars += step;
      typing = typingNow = 1;
      return true;
    }
    shownChars = n;
  }

  typing = typingNow = 0;
  if (services_.queue)
    // A full queue loses only the done notice; the text is shown already.
    static_cast<void>(services_.queue->Post(platform::WM_TEXTDONE, reinterpret_cast<uintptr_t>(static_cast<IMessageText*>(this)), 0));
  ShowWaitIcon(px, py, true);
  return true;
}

void CMessageLog::ShowWaitIcon(int32_t x, int32_t y, bool show) {
  if (!waitIcon || !waitIcon->IsShown()) return;
  if (show) {
    int32_t left = x, top = y - kWaitIconRaise;
    if (messageWindow) {
      const CSurface& textLayer = messageWindow->Layer(CSceneObject::kTextLayer);
      left += messageWindow->x + textLayer.x;
      top += messageWindow->y + textLayer.y;
    }
    const bool autoLook = SystemValue("auto") != 0;
    waitIcon->Layer(0).SetVisible(!autoLook);
    waitIcon->Layer(1).SetVisible(autoLook);
    waitIcon->MoveTo(left, top);
    waitIcon->SetOpacity(255);
    waitIcon->moveMode = CSceneObject::kMoveBlink;
    waitIcon->moveSpeed = kWaitIconBlinkSpeed;
    waitIcon->moveCounter = 0;
    waitIcon->MarkDirty();
    if (messageWindow) messageWindow->MarkDirty();
  } else {
    waitIcon->SetOpacity(0);
    waitIcon->moveMode = CSceneObject::kMoveNone;
    if (messageWindow) messageWindow->MarkDirty();
  }
}

bool CMessageLog::IsMaleLabel(const char* label) {
  if (!label) return false;
  for (const char* male : kMaleLabels)
    if (std::strcmp(label, male) == 0) return true;
  return false;
}
