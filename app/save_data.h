// The save-state record: one saved game as a flat little-endian byte
// record. In order: the thumbnail (a 24-bit BMP whose own bfSize, the u32
// at offset 2, is its length T), the 144-byte engine block, for objects 1
// to 50 a u32 length and that object's record, a u32 length S and the
// script state record, the 3328-byte work memory image and the 5168-byte
// click regions. There is no magic number, version or checksum, so every
// length is checked against the record's size before anything of a record
// is applied: a file from elsewhere either passes whole or changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/game_system.h"
#include "platform/platform.h"

class CSaveSlots;

inline constexpr int kThumbnailDivisor = 7;
// The engine block, the 50 object lengths, S, work memory and click regions.
inline constexpr size_t kSaveFixedSize = CGameSystem::kEngineBlockSize + CGameSystem::kObjectCount * 4 + 4 +
                                         CWorkMemory::kImageSize + CHitMap::kRecordSize;
static_assert(kSaveFixedSize == 8844);
// Inside the engine block.
inline constexpr size_t kRecordDateOffset = 78;
inline constexpr size_t kRecordCommentOffset = 110;
// The most pixels the plain layers of one record may ask for (four times
// the largest single surface); a game's own saves stay far below.
inline constexpr int64_t kMaxRecordPixels = 4 * CSurface::kMaxPixels;

// Where the parts of a record lie. Offsets are from the record's start;
// object n's record is objectSize[n] bytes at objectOffset[n] (n = 1..50).
struct SaveRecordLayout {
  size_t thumbnailSize = 0;
  size_t engineBlock = 0;
  size_t objectOffset[CGameSystem::kObjectSlots] = {};
  uint32_t objectSize[CGameSystem::kObjectSlots] = {};
  size_t scriptOffset = 0;
  uint32_t scriptSize = 0;
  size_t workOffset = 0;
  size_t hitMapOffset = 0;
};

// Finds the parts from the lengths alone. False unless the thumbnail holds
// at least a BMP header, every length stays inside the record and the
// parts end exactly at its end.
[[nodiscard]] bool FindSaveRecordParts(const uint8_t* record, size_t size, SaveRecordLayout* layout);
// Whether a name that a save's script frame holds is a script of this game.
using ScriptNameCheck = std::function<bool(const char* name)>;

// FindSaveRecordParts, and also every object record and the script state
// record well formed as their readers take them, the script state exactly
// its size, and the plain layers within kMaxRecordPixels. Each script frame
// in use (0 up to the frame index) is empty or holds a name that
// CScript::IsPlainScriptName takes and, when given, `isGameScript` too: a
// save that could name any other file is no save of this game. A record
// that passes can be applied whole. When a frame's name is what refused it,
// that name (never empty) is in *foreignScript.
[[nodiscard]] bool CheckSaveRecord(const uint8_t* record, size_t size, SaveRecordLayout* layout = nullptr,
                                   const ScriptNameCheck& isGameScript = {}, std::string* foreignScript = nullptr);

// A record in one allocation of its exact size.
struct SaveRecord {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
};

// A record of the running game. The engine's dateText is stamped with `now`
// first, so the record carries the moment of capture and the current
// comment. Empty (null data, size 0), with a stderr line, when a part comes
// out of another length than the record holds for it.
[[nodiscard]] SaveRecord CaptureState(CGameSystem& game, const platform::LocalTime& now);

// Applies the parts of a record: the scene (engine block, objects, click
// regions), the script position, the variables (with the music brought
// back when it differs from what plays, the ambient loop always, and the
// saved voice replayed). The changed picture then goes to the window (null:
// it is only composed). False, with the game unchanged, when the record
// does not pass CheckSaveRecord.
[[nodiscard]] bool ApplyState(CGameSystem& game, const uint8_t* record, size_t size, bool withScript, bool withScene,
                              bool withVariables, platform::IDisplayOutput* window = nullptr);

// Draws the record's scene into the back surface and freezes it into object
// `target` as one opaque full-screen picture. False, changing nothing, for a
// target outside 1..50 or a record that does not pass the checks.
[[nodiscard]] bool RebuildScreen(CGameSystem& game, const uint8_t* record, size_t size, int32_t target);

// The date and comment texts inside a record (null when the record is too
// short to hold an engine block after its thumbnail). The setters copy a
// text there, cut to the field and NUL-terminated; false without a field.
[[nodiscard]] char* RecordDate(uint8_t* record, size_t size);
const char* RecordDate(const uint8_t* record, size_t size);
[[nodiscard]] char* RecordComment(uint8_t* record, size_t size);
const char* RecordComment(const uint8_t* record, size_t size);
[[nodiscard]] bool SetRecordDate(uint8_t* record, size_t size, const char* text);
[[nodiscard]] bool SetRecordComment(uint8_t* record, size_t size, const char* text);
