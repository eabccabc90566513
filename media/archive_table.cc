/*
 * Finds files by name, first in the open archives and then on disk. Each used slot pairs an
 * archive with the name prefix it answers for, and lookups walk the slots from 0 upwards. LoadFile
 * first runs the name through ExpandPath, whose result sits in a buffer shared by all calls on the
 * table, while FileExists takes the name as given.
 */
#include "media/archive_table.h"

#include <cstring>

void CArchiveTable::InitArchives() { CloseArchives(); }

bool CArchiveTable::AddArchive(const char* path) {
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (slots_[i]) continue;
    auto archive = std::make_unique<CArchive>();
    // Opened before the slot is touched, so a failure leaves the table as it was.
    if (!archive->OpenArchive(path)) return false;
    prefixes_[i] = archive->GetBaseName() + '\\';
    slots_[i] = std::move(archive);
    return true;
  }
  return false;
}

void CArchiveTable::CloseArchives() {
  for (int i = 0; i < kArchiveSlots; ++i) {
    slots_[i].reset();
    prefixes_[i].clear();
  }
}

CArchive* CArchiveTable::GetArchive(int slot) const {
  return slot >= 0 && slot < kArchiveSlots ? slots_[slot].get() : nullptr;
}

bool CArchiveTable::PrefixMatches(int slot, const char* name) const {
  const std::string& prefix = prefixes_[slot];
  // The slot test is essential: an empty slot has an empty prefix, and comparing zero characters
  // matches every name. The prefix is compared with case, though FindEntry then ignores the case
  // of ASCII letters.
  return slots_[slot] && std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
}

bool CArchiveTable::FileExists(const char* name) {
  if (!name) return false;
  for (int i = 0; i < kArchiveSlots; ++i)
    if (PrefixMatches(i, name) && slots_[i]->FindEntry(name) != -1) return true;
  platform::FileHandle h = platform::OpenFile(name, platform::FileAccess::Attributes);
  if (h == platform::kInvalidFile) return false;
  platform::CloseFile(h);
  return true;
}

std::unique_ptr<uint8_t[]> CArchiveTable::LoadFile(const char* name, uint32_t* outSize) {
  const char* e = ExpandPath(name);
  if (!e) return nullptr;
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (!PrefixMatches(i, e)) continue;
    // A matching archive without the member (or with a damaged one) does
    // not stop the search.
    if (auto b = slots_[i]->ReadEntry(e)) {
      // For a member that decoded short this is still the full claimed size, fill bytes included.
      if (outSize) *outSize = slots_[i]->GetEntrySize(e);
      return b;
    }
  }
  CDiskFile file;
  if (!file.Open(e, "r")) return nullptr;
  return file.ReadAll(outSize, 0);
}

const char* CArchiveTable::ExpandPath(const char* name) {
  if (!name) return nullptr;
  size_t out = 0;
  auto append = [&](const char* text, size_t n) {
    // One byte stays free for the NUL: with 250 bytes written, 5 more fit and 6 are refused.
    if (n > kExpandedPathSize - 1 - out) return false;
    std::memcpy(expanded_ + out, text, n);
    out += n;
    return true;
  };
  const char* p = name;
  while (*p) {
    if (*p != '%') {
      // Both bytes of a two-byte character go together, so a trail byte is
      // never read as a '%'.
      size_t n = IsShiftJisLeadByte(static_cast<uint8_t>(*p)) && p[1] ? 2 : 1;
      if (!append(p, n)) break;
      p += n;
      continue;
    }
    const char* close = std::strchr(p + 1, '%');
    if (!close) break;
    size_t length = static_cast<size_t>(close - (p + 1));
    if (length > kAliasNameMax) break;
    char alias[kAliasNameMax + 1];
    std::memcpy(alias, p + 1, length);
    alias[length] = '\0';
    const char* value = aliases_ ? aliases_->GetAliasValue(alias) : nullptr;
    // An unknown alias adds nothing. A value is copied as it is, so a '%' inside it is not
    // expanded again.
    if (value && !append(value, std::strlen(value))) break;
    p = close + 1;
  }
  expanded_[out] = '\0';
  // Each refusal leaves the loop with p still on the unread text, so only a fully expanded name
  // has p at its NUL.
  if (*p) {
    // Refused: leave nothing behind that could be taken for a name.
    expanded_[0] = '\0';
    return nullptr;
  }
  return expanded_;
}
