#include "app/rewind.h"

#include <cassert>
#include <cstring>

#include "engine/script.h"
#include "engine/script_frame.h"
#include "graphics/thumbnail.h"

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The script frames: which wait of the story it is. A menu in between may
// have changed variables of its own, but the line is the same.
bool SamePlace(const SaveRecord& a, const SaveRecord& b) {
  SaveRecordLayout la, lb;
  if (!FindSaveRecordParts(a.data.get(), a.size, &la) || !FindSaveRecordParts(b.data.get(), b.size, &lb))
    return false;
  if (la.scriptSize != CScript::kStateSize || lb.scriptSize != CScript::kStateSize) return false;
  // The frame index, then the frames in use; those above it are what
  // returned scripts (the menu's own) left behind.
  const uint8_t* sa = a.data.get() + la.scriptOffset;
  const uint8_t* sb = b.data.get() + lb.scriptOffset;
  const uint32_t index = static_cast<uint32_t>(sa[0]) | (static_cast<uint32_t>(sa[1]) << 8) |
                         (static_cast<uint32_t>(sa[2]) << 16) | (static_cast<uint32_t>(sa[3]) << 24);
  if (index >= static_cast<uint32_t>(CScript::kFrameCount)) return false;
  return std::memcmp(sa, sb, 4 + (index + 1) * ScriptFrame::kRecordSize) == 0;
}

}  // namespace

SaveRecord CaptureSnapshot(CGameSystem& game) {
  // The capture stamps the date; a snapshot must not change what a later
  // save or state dump shows.
  char date[CGameSystem::kDateTextSize];
  std::memcpy(date, game.dateText, sizeof date);
  SaveRecord full = CaptureState(game, platform::LocalTime{});
  std::memcpy(game.dateText, date, sizeof date);

  SaveRecordLayout l;
  if (!FindSaveRecordParts(full.data.get(), full.size, &l)) return {};
  const size_t rest = full.size - l.thumbnailSize;
  SaveRecord out;
  out.size = static_cast<uint32_t>(kThumbnailHeaderSize + rest);
  out.data = std::make_unique<uint8_t[]>(out.size);
  uint8_t* p = out.data.get();
  // The picture's own header, made to say it has no pixels.
  std::memcpy(p, full.data.get(), kThumbnailHeaderSize);
  PutU32(p + 2, kThumbnailHeaderSize);  // bfSize
  PutU32(p + 10, kThumbnailHeaderSize);  // bfOffBits
  PutU32(p + 18, 0);                      // width
  PutU32(p + 22, 0);                      // height
  PutU32(p + 34, 0);                      // image size
  std::memcpy(p + kThumbnailHeaderSize, full.data.get() + l.thumbnailSize, rest);
  return out;
}

void CRewindHistory::Push(SaveRecord record) {
  if (!record.data || Cost(record) > kRewindMemoryBytes) return;
  DropAfterCurrent();
  if (!entries_.empty() && SamePlace(entries_.back(), record)) {
    bytes_ -= Cost(entries_.back());
    entries_.pop_back();
  }
  bytes_ += Cost(record);
  entries_.push_back(std::move(record));
  while (entries_.size() > kRewindSnapshots || bytes_ > kRewindMemoryBytes) DropOldest();
  // The new snapshot fits the budget by itself, so dropping stops before it.
  assert(!entries_.empty());
  current_ = entries_.size() - 1;
}

const SaveRecord* CRewindHistory::StepBack() {
  if (entries_.empty() || current_ == 0) return nullptr;
  --current_;
  return &entries_[current_];
}

const SaveRecord* CRewindHistory::Current() const { return entries_.empty() ? nullptr : &entries_[current_]; }

void CRewindHistory::Clear() {
  entries_.clear();
  current_ = 0;
  bytes_ = 0;
}

void CRewindHistory::DropAfterCurrent() {
  while (!entries_.empty() && entries_.size() - 1 > current_) {
    bytes_ -= Cost(entries_.back());
    entries_.pop_back();
  }
}

void CRewindHistory::DropOldest() {
  bytes_ -= Cost(entries_.front());
  entries_.pop_front();
  if (current_ > 0) --current_;
}
