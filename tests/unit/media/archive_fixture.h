// Builds ARCX archives by hand for tests, including ones no builder would
// write (names that escape, offsets past the end, lying sizes).
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/archive.h"
#include "media/lzss.h"
#include "platform/byte_io.h"

struct FixtureMember {
  FixtureMember() = default;
  FixtureMember(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}

  std::string name;
  std::string data;  // the bytes of the member as they lie in the archive
  bool packed = false;
  std::optional<uint32_t> unpackedSize;  // default: data size, or decoded size when packed
  std::optional<uint32_t> dataOffset;    // default: back to back after the directory
  std::optional<uint32_t> storedSize;    // default: data size; with no data, points into another's
};

// `count` entries that all name the bytes of `first` (placed first): one
// stream decoded again for every entry.
inline std::vector<FixtureMember> SharingMembers(const FixtureMember& first, int count) {
  std::vector<FixtureMember> members(static_cast<size_t>(count), first);
  const uint32_t offset = kArchiveHeaderSize + kArchiveEntrySize * static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    FixtureMember& m = members[static_cast<size_t>(i)];
    m.name = first.name + std::to_string(i);
    m.dataOffset = offset;
    m.storedSize = static_cast<uint32_t>(first.data.size());
    if (i > 0) m.data.clear();
  }
  return members;
}

inline std::string LzssPack(const std::string& s) {
  std::vector<uint8_t> out(LzssEncodeBound(s.size()) + 1);
  size_t n = 0;
  if (!LzssEncode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out.data(), &n)) return {};
  return std::string(out.begin(), out.begin() + static_cast<long>(n));
}

// A packed member whose stream is the LZSS form of `contents`.
inline FixtureMember PackedMember(const std::string& name, const std::string& contents) {
  FixtureMember m;
  m.name = name;
  m.data = LzssPack(contents);
  m.packed = true;
  m.unpackedSize = static_cast<uint32_t>(contents.size());
  return m;
}

inline std::string MakeArchive(const std::vector<FixtureMember>& members) {
  CByteWriter w;
  ArchiveHeader h;
  h.count = static_cast<int32_t>(members.size());
  h.dataOffset = kArchiveHeaderSize + kArchiveEntrySize * static_cast<uint32_t>(members.size());
  WriteArchiveHeader(w, h);
  uint32_t offset = h.dataOffset;
  for (const auto& m : members) {
    ArchiveEntry e;
    std::strncpy(e.name, m.name.c_str(), sizeof e.name - 1);
    e.dataOffset = m.dataOffset.value_or(offset);
    e.storedSize = m.storedSize.value_or(static_cast<uint32_t>(m.data.size()));
    e.unpackedSize = m.unpackedSize.value_or(static_cast<uint32_t>(m.data.size()));
    e.year = 2001;
    e.month = 2;
    e.day = 3;
    e.hour = 4;
    e.minute = 5;
    e.second = 6;
    e.packed = m.packed ? 1 : 0;
    WriteArchiveEntry(w, e);
    offset += static_cast<uint32_t>(m.data.size());
  }
  for (const auto& m : members) w.Bytes(m.data.data(), m.data.size());
  return std::string(w.bytes().begin(), w.bytes().end());
}
