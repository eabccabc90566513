// Going back a line: the shell keeps a snapshot of the game each time the
// story waits for the player at a message or a choice in normal play, as a
// save would capture it but without its thumbnail, and steps back through
// them. The snapshots live in memory only; nothing of them reaches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "app/save_data.h"

// As many lines back as the backlog holds, in at most this much memory
// (records and their bookkeeping); past either bound the oldest go first.
inline constexpr size_t kRewindSnapshots = 100;
inline constexpr size_t kRewindMemoryBytes = size_t{16} << 20;

// A capture of the running game as a snapshot: the save record with its
// thumbnail cut down to a bare BMP header (a picture of no pixels), which
// the record's checks still take. The engine's date text is left as it was.
[[nodiscard]] SaveRecord CaptureSnapshot(CGameSystem& game);

class CRewindHistory {
 public:
  // The snapshot of the wait now on show. Those past the current one (left
  // by stepping back) are dropped first, since play went on from here. A
  // snapshot whose script position is the current one's (the same wait,
  // come back to from a menu) takes its place instead.
  // A record larger than the whole budget is not kept.
  void Push(SaveRecord record);
  // One snapshot back from the current one, which it then becomes; null
  // (nothing changed) at the oldest.
  const SaveRecord* StepBack();
  // The current snapshot, null when there is none.
  const SaveRecord* Current() const;
  void Clear();

  size_t Count() const { return entries_.size(); }
  // The memory the snapshots take, as counted against kRewindMemoryBytes.
  size_t Bytes() const { return bytes_; }
  bool Empty() const { return entries_.empty(); }

  // What one snapshot costs beside its record's bytes.
  static size_t Cost(const SaveRecord& record) { return record.size + sizeof(SaveRecord); }

 private:
  void DropAfterCurrent();
  void DropOldest();

  std::deque<SaveRecord> entries_;
  size_t current_ = 0;  // index of the current snapshot; meaningful when not empty
  size_t bytes_ = 0;
};
