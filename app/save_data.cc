#include "app/save_data.h"

#include <cstring>
#include <vector>

#include "app/save_slots.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_modes.h"
#include "engine/system_store.h"
#include "graphics/text_style.h"
#include "graphics/thumbnail.h"
#include "platform/byte_io.h"

namespace {

constexpr size_t kThumbnailSizeOffset = 2;  // bfSize inside the BMP header

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint8_t* PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  return p;
}

uint8_t* PutBytes(uint8_t* p, const void* data, size_t n) {
  if (n) std::memcpy(p, data, n);
  return p + n;
}

// One layer record as CSurface::LoadRecord takes it: the 40-byte fixed part
// and the file name it announces. A layer without a name is created at its
// recorded size, which is added to `pixels`.
bool CheckLayerRecord(const uint8_t* record, size_t size, int64_t* pixels) {
  CByteReader r(record, size);
  r.Skip(8);
  const int32_t w = r.I32(), h = r.I32();
  r.Skip(20);
  const uint8_t nameSize = static_cast<uint8_t>(r.U32());
  if (!r.ok() || r.remaining() < nameSize) return false;
  if (nameSize == 0 && w > 0 && h > 0 && int64_t{w} * h <= CSurface::kMaxPixels) *pixels += int64_t{w} * h;
  return true;
}

// One object record as CSceneObject::LoadRecord takes it: four layers with
// their lengths, the text style record, then the fixed tail.
bool CheckObjectRecord(const uint8_t* record, size_t size, int64_t* pixels) {
  CByteReader r(record, size);
  for (int i = 0; i < CSceneObject::kLayerCount; ++i) {
    const uint32_t layerSize = r.U32();
    if (!r.ok()) return false;
    if (layerSize == 0) continue;
    if (layerSize < CSurface::kRecordHeaderSize || layerSize > r.remaining()) return false;
    if (!CheckLayerRecord(record + r.position(), layerSize, pixels)) return false;
    r.Skip(layerSize);
  }
  CTextStyle text;
  size_t textSize = 0;
  if (!text.LoadRecord(record + r.position(), r.remaining(), &textSize)) return false;
  return r.Skip(textSize) && r.remaining() >= CSceneObject::kRecordTailSize;
}

// The script state record as CScript::RestoreState takes it, with the names
// of the frames in use checked as CheckSaveRecord says.
bool CheckScriptState(const uint8_t* record, size_t size, const ScriptNameCheck& isGameScript,
                      std::string* foreignScript) {
  if (size != CScript::kStateSize) return false;
  CByteReader r(record, size);
  const int32_t index = r.I32();
  if (index < 0 || index >= CScript::kFrameCount) return false;
  ScriptFrame frames[CScript::kFrameCount];
  for (ScriptFrame& frame : frames) {
    if (!frame.Read(r) || frame.callDepth < 0 || frame.callDepth > ScriptFrame::kCallStackSize) return false;
  }
  if (!r.ok()) return false;
  for (int i = 0; i <= index; ++i) {
    const char* name = frames[i].fileName;
    if (name[0] == '\0') continue;
    if (!CScript::IsPlainScriptName(name) || (isGameScript && !isGameScript(name))) {
      if (foreignScript) *foreignScript = name;
      return false;
    }
  }
  return true;
}

size_t EngineField(const uint8_t* record, size_t size, size_t offset) {
  if (!record || size < kThumbnailSizeOffset + 4) return 0;
  const uint32_t t = ReadU32(record + kThumbnailSizeOffset);
  if (t > size || size - t < CGameSystem::kEngineBlockSize) return 0;
  return t + offset;
}

// The text may be the field itself.
void CopyText(char* field, size_t fieldSize, const char* text) {
  const size_t n = text ? strnlen(text, fieldSize - 1) : 0;
  if (n) std::memmove(field, text, n);
  std::memset(field + n, 0, fieldSize - n);
}

}  // namespace

bool FindSaveRecordParts(const uint8_t* record, size_t size, SaveRecordLayout* layout) {
  if (!record || size < kThumbnailSizeOffset + 4) return false;
  SaveRecordLayout l;
  l.thumbnailSize = ReadU32(record + kThumbnailSizeOffset);
  if (l.thumbnailSize < kThumbnailHeaderSize || l.thumbnailSize > size) return false;
  CByteReader r(record, size);
  r.Seek(l.thumbnailSize);
  l.engineBlock = r.position();
  if (!r.Skip(CGameSystem::kEngineBlockSize)) return false;
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    l.objectSize[n] = r.U32();
    l.objectOffset[n] = r.position();
    if (!r.ok() || !r.Skip(l.objectSize[n])) return false;
  }
  l.scriptSize = r.U32();
  l.scriptOffset = r.position();
  if (!r.ok() || !r.Skip(l.scriptSize)) return false;
  l.workOffset = r.position();
  if (!r.Skip(CWorkMemory::kImageSize)) return false;
  l.hitMapOffset = r.position();
  if (!r.Skip(CHitMap::kRecordSize) || r.remaining() != 0) return false;
  if (layout) *layout = l;
  return true;
}

bool CheckSaveRecord(const uint8_t* record, size_t size, SaveRecordLayout* layout,
                     const ScriptNameCheck& isGameScript, std::string* foreignScript) {
  SaveRecordLayout l;
  if (!FindSaveRecordParts(record, size, &l)) return false;
  int64_t pixels = 0;
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    if (l.objectSize[n] && !CheckObjectRecord(record + l.objectOffset[n], l.objectSize[n], &pixels)) return false;
  }
  if (pixels > kMaxRecordPixels) return false;
  if (!CheckScriptState(record + l.scriptOffset, l.scriptSize, isGameScript, foreignScript)) return false;
  if (layout) *layout = l;
  return true;
}

SaveRecord CaptureState(CGameSystem& game, const platform::LocalTime& now) {
  // Every part is measured first, so the record is one allocation of its
  // exact size and each part is copied once.
  size_t scriptSize = 0;
  std::unique_ptr<uint8_t[]> script = game.script->SaveState(&scriptSize);
  const std::vector<uint8_t> thumbnail = game.backSurface->MakeThumbnail(kThumbnailDivisor);
  std::vector<uint8_t> objects[CGameSystem::kObjectSlots];
  size_t objectBytes = 0;
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    if (const CSceneObject* object = game.ObjectAt(n)) objects[n] = object->SaveRecord();
    objectBytes += objects[n].size();
  }

  StampDate(game.dateText, now);
  CByteWriter engine;
  game.SaveEngineBlock(engine);
  const std::vector<uint8_t> hitMap = game.hitMap.SaveRecord();

  SaveRecord out;
  const size_t size = thumbnail.size() + scriptSize + objectBytes + kSaveFixedSize;
  out.data = std::make_unique<uint8_t[]>(size);
  out.size = static_cast<uint32_t>(size);
  uint8_t* p = out.data.get();
  p = PutBytes(p, thumbnail.data(), thumbnail.size());
  p = PutBytes(p, engine.bytes().data(), CGameSystem::kEngineBlockSize);
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    p = PutU32(p, static_cast<uint32_t>(objects[n].size()));
    p = PutBytes(p, objects[n].data(), objects[n].size());
  }
  p = PutU32(p, static_cast<uint32_t>(scriptSize));
  p = PutBytes(p, script.get(), scriptSize);
  game.work.SaveImage(p);
  p += CWorkMemory::kImageSize;
  PutBytes(p, hitMap.data(), CHitMap::kRecordSize);
  return out;
}

bool ApplyState(CGameSystem& game, const uint8_t* record, size_t size, bool withScript, bool withScene,
                bool withVariables, platform::IDisplayOutput* window) {
  SaveRecordLayout l;
  if (!CheckSaveRecord(record, size, &l)) return false;

  if (withScene) {
    CByteReader engine(record + l.engineBlock, CGameSystem::kEngineBlockSize);
    game.LoadEngineBlock(engine);
    const int32_t alpha = game.SystemValue("alpha");
    for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
      CSceneObject* object = game.ObjectAt(n);
      if (!object) continue;
      if (l.objectSize[n] == 0)
        object->ClearLayers();
      else
        object->LoadRecord(record + l.objectOffset[n], l.objectSize[n], alpha);
    }
  }
  if (withScript) game.script->RestoreState(record + l.scriptOffset, l.scriptSize);
  if (withVariables) {
    const SoundVariables* bgm = CSoundCommands::Variables(kChannelBgm);
    const int32_t playing = game.work.Get(bgm->number);
    game.work.LoadImage(record + l.workOffset, CWorkMemory::kImageSize);
    if (CSoundCommands* sound = game.services.sound) {
      if (game.work.Get(bgm->number) != playing) sound->RestoreSound(kChannelBgm);
      sound->RestoreSound(kChannelEnv);
      // The voice of the saved message is heard again.
      ISoundPlayer* player = sound->Player();
      if (player && game.voiceFile[0] != '\0') {
        player->StopChannel(kChannelVoice);
        player->Play(kChannelVoice, game.voiceFile, 1, 100);
      }
    }
  }
  if (withScene) game.hitMap.LoadRecord(record + l.hitMapOffset, CHitMap::kRecordSize);

  if (window)
    game.RefreshScreen(window);
  else
    game.ComposeFrame();
  return true;
}

bool RebuildScreen(CGameSystem& game, const uint8_t* record, size_t size, int32_t target) {
  CSceneObject* object = game.ObjectAt(target);
  SaveRecordLayout l;
  if (!object || !CheckSaveRecord(record, size, &l)) return false;

  CSurface& back = *game.backSurface;
  const CRect r = back.FullRect();
  back.opacity = 255;
  const int32_t alpha = game.SystemValue("alpha");
  {
    CSceneObject temporary(0, &game.sceneServices);
    for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
      if (l.objectSize[n] == 0) {
        temporary.ClearLayers();
        continue;
      }
      temporary.LoadRecord(record + l.objectOffset[n], l.objectSize[n], alpha);
      // The background is drawn as composing draws it.
      if (n == 1) {
        temporary.Layer(0).SetUseAlpha(false);
        temporary.Layer(1).SetUseAlpha(true);
      }
      temporary.DrawInto(back, &r);
    }
  }
  back.MarkDirty();

  object->Reset(CSceneObject::kKindPlain);
  CSurface& layer = object->Layer(0);
  if (layer.Create(r.Width(), r.Height())) {
    layer.SetVisible(true);
    layer.Fill(CSurface::kBlack);
    layer.Draw(back, 0, 0);
  }
  object->SetOpacity(255);
  object->MoveTo(0, 0);
  object->MarkDirty();
  return true;
}

char* RecordDate(uint8_t* record, size_t size) {
  const size_t at = EngineField(record, size, kRecordDateOffset);
  return at ? reinterpret_cast<char*>(record + at) : nullptr;
}

const char* RecordDate(const uint8_t* record, size_t size) {
  const size_t at = EngineField(record, size, kRecordDateOffset);
  return at ? reinterpret_cast<const char*>(record + at) : nullptr;
}

char* RecordComment(uint8_t* record, size_t size) {
  const size_t at = EngineField(record, size, kRecordCommentOffset);
  return at ? reinterpret_cast<char*>(record + at) : nullptr;
}

const char* RecordComment(const uint8_t* record, size_t size) {
  const size_t at = EngineField(record, size, kRecordCommentOffset);
  return at ? reinterpret_cast<const char*>(record + at) : nullptr;
}

bool SetRecordDate(uint8_t* record, size_t size, const char* text) {
  char* field = RecordDate(record, size);
  if (!field) return false;
  CopyText(field, CGameSystem::kDateTextSize, text);
  return true;
}

bool SetRecordComment(uint8_t* record, size_t size, const char* text) {
  char* field = RecordComment(record, size);
  if (!field) return false;
  CopyText(field, CGameSystem::kCommentTextSize, text);
  return true;
}

bool EnterSystemScript(CGameSystem& game, CSaveSlots& slots, const char* path) {
  // The message is completed first, so the thumbnail shows the whole text.
  if (game.services.messages) game.services.messages->Update(true);
  for (int n = game.buttonHigh; n >= game.buttonLow; --n) {
    if (CSceneObject* object = game.ObjectAt(n)) object->OnMouseMove(-1, -1);
  }
  if (game.services.store) game.services.store->SetSkipFlag(false);
  slots.CaptureToSlot(0);
  return CallSystemScript(game, path);
}

void LeaveSystemScript(CGameSystem& game) {
  game.script->ReturnFromScript();
  game.work.SetNumber("mode", 0);
}
