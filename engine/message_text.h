// What the engine asks of the message text controller: the backlog ring of
// the last 100 messages, the typing of the message on show, its name plate,
// voice and wait icon. The shell's CMessageLog implements it; the engine
// reaches it through this interface only (and a null pointer means there is
// none yet, as before the shell has started).
#pragma once

#include <cstdint>

class CSceneObject;

class IMessageText {
 public:
  virtual ~IMessageText() = default;

  // The message window, the name plate and the wait icon it draws into
  // (CREATEMESWIN rebinds the window).
  virtual void SetObjects(CSceneObject* messageWindow, CSceneObject* namePlate,
                          CSceneObject* waitIcon) = 0;

  // INITLOG: every slot empty.
  virtual void Reset() = 0;
  // MES: stores the message as the newest, shows it and starts typing it.
  virtual bool AddMessage(const char* text, int32_t messageNumber, const char* name,
                          const char* voice) = 0;

  // Serial -1 means the message on show. Null (0 for GetReadFlag) when the
  // serial is not readable.
  virtual const char* GetText(int32_t serial) = 0;
  virtual const char* GetVoice(int32_t serial) = 0;
  virtual const char* GetName(int32_t serial) = 0;
  virtual const char* GetLabel(int32_t serial) = 0;
  virtual int32_t GetReadFlag(int32_t serial) = 0;

  [[nodiscard]] virtual bool ShowEntry(int32_t serial, bool typeOut, bool showName, bool playVoice) = 0;
  // One step of typing (or all of it with force); true while still typing.
  virtual bool Update(bool force) = 0;
  virtual void ShowWaitIcon(int32_t x, int32_t y, bool show) = 0;
  virtual bool PlayVoice(int32_t serial) = 0;
  virtual bool IsMaleLabel(const char* label) = 0;

  // Serial numbers of the newest and oldest readable messages and of the
  // one on show (-1: none).
  virtual int32_t Newest() const = 0;
  virtual int32_t Oldest() const = 0;
  virtual int32_t Current() const = 0;

  // State the shell and the engine read and write directly.
  virtual bool VoicePlaying() const = 0;
  virtual void SetVoicePlaying(bool playing) = 0;
  virtual bool TypingNow() const = 0;
  virtual uint32_t IdleTicks() const = 0;
  virtual void SetIdleTicks(uint32_t ticks) = 0;
};
