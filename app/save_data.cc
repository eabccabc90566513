#include "app/save_data.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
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

// The sizes of the fixed parts, as every save has held them; a part of
// another size would move every part behind it.
static_assert(CGameSystem::kEngineBlockSize == 144);
static_assert(CWorkMemory::kImageSize == 3328);
static_assert(CHitMap::kRecordSize == 5168);
static_assert(CScript::kStateSize == 1204);

constexpr size_t kThumbnailSizeOffset = 2;  // bfSize inside the BMP header

// One part of a record: where it lies, how long it is and its bytes.
struct RecordPart {
  const uint8_t* data = nullptr;
  size_t offset = 0;
  size_t size = 0;
};

struct RecordParts {
  RecordPart thumbnail;
  RecordPart engine;
  RecordPart objects[CGameSystem::kObjectSlots];  // 1..50
  RecordPart script;
  RecordPart work;
  RecordPart hitMap;
};

// The one description of a record, its parts in the order they lie:
// CaptureState writes by it and FindSaveRecordParts reads by it, so the two
// directions cannot drift apart. A part is the thumbnail (which holds its
// own length), of a fixed size, or behind a u32 length.
template <class Io>
constexpr bool RecordFields(Io& io, RecordParts& parts) {
  io.Thumbnail(parts.thumbnail);
  io.Fixed(parts.engine, CGameSystem::kEngineBlockSize, "the engine block");
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) io.Counted(parts.objects[n], "an object record");
  io.Counted(parts.script, "the script state");
  io.Fixed(parts.work, CWorkMemory::kImageSize, "the work memory image");
  io.Fixed(parts.hitMap, CHitMap::kRecordSize, "the click regions");
  return io.Done();
}

// Counts the bytes every record has, whatever its thumbnail, objects and
// script hold.
struct CFixedBytes {
  constexpr void Thumbnail(RecordPart&) {}
  constexpr void Fixed(RecordPart&, size_t size, const char*) { total += size; }
  constexpr void Counted(RecordPart&, const char*) { total += 4; }
  constexpr bool Done() const { return true; }
  size_t total = 0;
};

constexpr size_t FixedBytes() {
  RecordParts parts;
  CFixedBytes io;
  RecordFields(io, parts);
  return io.total;
}
static_assert(FixedBytes() == kSaveFixedSize);

// Lays the parts out one behind the other. The parts come from other
// modules, so each is checked to be as long as the record says (the
// thumbnail as long as its own bfSize); the first that is not ends the
// writing and is named in error().
class CRecordWriter {
 public:
  explicit CRecordWriter(size_t expectedSize) { out_.bytes().reserve(expectedSize); }

  void Thumbnail(RecordPart& part) {
    CByteReader header(part.data, part.size);
    header.Skip(kThumbnailSizeOffset);
    const uint32_t own = header.U32();
    if (!header.ok() || own < kThumbnailHeaderSize || own != part.size)
      return Fail("the thumbnail is " + std::to_string(part.size) + " bytes and says " + std::to_string(own));
    Put(part);
  }
  void Fixed(RecordPart& part, size_t size, const char* what) {
    if (part.size != size)
      return Fail(std::string(what) + " is " + std::to_string(part.size) + " bytes, not " + std::to_string(size));
    Put(part);
  }
  void Counted(RecordPart& part, const char* what) {
    if (part.size > UINT32_MAX) return Fail(std::string(what) + " is longer than its length field holds");
    if (!error_.empty()) return;
    out_.U32(static_cast<uint32_t>(part.size));
    Put(part);
  }
  bool Done() {
    if (error_.empty() && out_.size() > UINT32_MAX) Fail("the record is longer than a save may be");
    return error_.empty();
  }

  const std::string& error() const { return error_; }
  const std::vector<uint8_t>& bytes() const { return out_.bytes(); }

 private:
  void Put(RecordPart& part) {
    if (!error_.empty()) return;
    part.offset = out_.size();
    if (part.size) out_.Bytes(part.data, part.size);
  }
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }

  CByteWriter out_;
  std::string error_;
};

// Finds the parts of a record from its lengths alone. Done() is false
// unless every part is inside the record and they end exactly at its end.
class CRecordReader {
 public:
  CRecordReader(const uint8_t* record, size_t size) : in_(record, size), record_(record) {}

  void Thumbnail(RecordPart& part) {
    in_.Skip(kThumbnailSizeOffset);
    const uint32_t own = in_.U32();
    in_.Seek(0);
    if (own < kThumbnailHeaderSize) bad_ = true;
    Take(part, own);
  }
  void Fixed(RecordPart& part, size_t size, const char*) { Take(part, size); }
  void Counted(RecordPart& part, const char*) {
    const uint32_t size = in_.U32();
    Take(part, size);
  }
  bool Done() const { return !bad_ && in_.ok() && in_.remaining() == 0; }

 private:
  void Take(RecordPart& part, size_t size) {
    if (bad_ || !in_.ok()) return;
    part.offset = in_.position();
    part.size = size;
    part.data = record_ + part.offset;
    if (!in_.Skip(size)) bad_ = true;
  }

  CByteReader in_;
  const uint8_t* record_;
  bool bad_ = false;
};

SaveRecordLayout LayoutOf(const RecordParts& parts) {
  SaveRecordLayout l;
  l.thumbnailSize = parts.thumbnail.size;
  l.engineBlock = parts.engine.offset;
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    l.objectOffset[n] = parts.objects[n].offset;
    l.objectSize[n] = static_cast<uint32_t>(parts.objects[n].size);
  }
  l.scriptOffset = parts.script.offset;
  l.scriptSize = static_cast<uint32_t>(parts.script.size);
  l.workOffset = parts.work.offset;
  l.hitMapOffset = parts.hitMap.offset;
  return l;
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

// Where a field of the engine block lies, found from the thumbnail's
// length alone (0: the record is too short to hold the block).
size_t EngineField(const uint8_t* record, size_t size, size_t offset) {
  CByteReader r(record, size);
  r.Skip(kThumbnailSizeOffset);
  const uint32_t t = r.U32();
  if (!r.ok() || t > size || size - t < CGameSystem::kEngineBlockSize) return 0;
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
  if (!record) return false;
  RecordParts parts;
  CRecordReader reader(record, size);
  if (!RecordFields(reader, parts)) return false;
  if (layout) *layout = LayoutOf(parts);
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
  size_t scriptSize = 0;
  std::unique_ptr<uint8_t[]> script = game.script->SaveState(&scriptSize);
  const std::vector<uint8_t> thumbnail = game.backSurface->MakeThumbnail(kThumbnailDivisor);
  std::vector<uint8_t> objects[CGameSystem::kObjectSlots];
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    if (const CSceneObject* object = game.ObjectAt(n)) objects[n] = object->SaveRecord();
  }
  StampDate(game.dateText, now);
  CByteWriter engine;
  game.SaveEngineBlock(engine);
  const std::vector<uint8_t> hitMap = game.hitMap.SaveRecord();
  CByteWriter work;
  game.work.SaveImage(work);

  RecordParts parts;
  parts.thumbnail = {thumbnail.data(), 0, thumbnail.size()};
  parts.engine = {engine.bytes().data(), 0, engine.size()};
  size_t expected = kSaveFixedSize + thumbnail.size() + scriptSize;
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    parts.objects[n] = {objects[n].data(), 0, objects[n].size()};
    expected += objects[n].size();
  }
  parts.script = {script.get(), 0, scriptSize};
  parts.work = {work.bytes().data(), 0, work.size()};
  parts.hitMap = {hitMap.data(), 0, hitMap.size()};

  CRecordWriter writer(expected);
  if (!RecordFields(writer, parts)) {
    // Only a part that another module made wrong gets here; no record is
    // better than one that loads as something else.
    std::fprintf(stderr, "velmora: the game cannot be captured: %s\n", writer.error().c_str());
    return {};
  }
  // The loader finds the parts from these same sizes.
  assert(writer.bytes().size() == expected);
  SaveRecord out;
  out.size = static_cast<uint32_t>(writer.bytes().size());
  out.data = std::make_unique_for_overwrite<uint8_t[]>(out.size);
  std::memcpy(out.data.get(), writer.bytes().data(), out.size);
  return out;
}

bool ApplyState(CGameSystem& game, const uint8_t* record, size_t size, bool withScript, bool withScene,
                bool withVariables, platform::IDisplayOutput* window) {
  SaveRecordLayout l;
  if (!CheckSaveRecord(record, size, &l)) return false;

  if (withScene) {
    CByteReader engine(record + l.engineBlock, CGameSystem::kEngineBlockSize);
    // The record was checked whole above, so each part has the size it needs.
    static_cast<void>(game.LoadEngineBlock(engine));
    const int32_t alpha = game.SystemValue("alpha");
    for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
      CSceneObject* object = game.ObjectAt(n);
      if (!object) continue;
      if (l.objectSize[n] == 0)
        object->ClearLayers();
      else
        static_cast<void>(object->LoadRecord(record + l.objectOffset[n], l.objectSize[n], alpha));
    }
  }
  if (withScript) game.script->RestoreState(record + l.scriptOffset, l.scriptSize);
  if (withVariables) {
    const SoundVariables* bgm = CSoundCommands::Variables(kChannelBgm);
    const int32_t playing = game.work.Get(bgm->number);
    static_cast<void>(game.work.LoadImage(record + l.workOffset, CWorkMemory::kImageSize));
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
  if (withScene) static_cast<void>(game.hitMap.LoadRecord(record + l.hitMapOffset, CHitMap::kRecordSize));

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
      // The record was checked whole above; an object that still does not load
      // is drawn as an empty one.
      static_cast<void>(temporary.LoadRecord(record + l.objectOffset[n], l.objectSize[n], alpha));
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
