// velmora-arc: packs, lists, extracts and checks ARCX archives with the
// engine's own archive code, so what it writes is what the ARCHIVE command
// writes and what it reads is what the engine reads.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "media/archive.h"
#include "media/archive_builder.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

bool ShowProgress() { return ::isatty(STDERR_FILENO) == 1; }

// Control bytes in a name would reach the terminal as commands (a window
// title, colours, a cleared screen), so everything printed shows C0 bytes,
// DEL and C1 code points as \xNN. Escaping twice changes nothing.
std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned code;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
      code = static_cast<unsigned char>(utf8[++i]);
    } else {
      out += static_cast<char>(c);
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", code);
    out += hex;
  }
  return out;
}

bool HasControlCharacters(std::string_view utf8) { return Escaped(utf8) != utf8; }

int Fail(const std::string& file, const std::string& what) {
  std::cerr << "velmora-arc: " << Escaped(file) << ": " << Escaped(what) << "\n";
  return 1;
}

// Names inside archives and everything handed to the engine's file layer are
// Shift-JIS; the command line is UTF-8.
bool ToShiftJis(const std::string& utf8, std::string* sjis) {
  *sjis = platform::Utf8ToShiftJis(utf8);
  return platform::ShiftJisToUtf8(*sjis) == utf8;
}

// A member name as UTF-8 with its control bytes kept as they are. They are
// converted around, not through, so a lead byte before one cannot swallow it.
std::string MemberNameUtf8(const char* sjis) {
  std::string out;
  std::string_view rest(sjis);
  while (!rest.empty()) {
    size_t n = 0;
    while (n < rest.size() && static_cast<unsigned char>(rest[n]) >= 0x20 && rest[n] != 0x7F) ++n;
    if (n > 0) out += platform::ShiftJisToUtf8(rest.substr(0, n));
    if (n < rest.size()) out += rest[n++];
    rest.remove_prefix(n);
  }
  return out;
}

std::string Printable(const char* sjis) { return Escaped(MemberNameUtf8(sjis)); }

// What extract writes at most unless told otherwise: a stream of 17 bytes
// decodes to at most 144, so members that each own their bytes stay below
// 8.5 times the archive; only entries sharing data get near this.
constexpr uint64_t kExtractFloor = 64ull << 20;
constexpr uint64_t kExtractRatio = 16;
uint64_t DefaultExtractLimit(uint64_t archiveSize) {
  return std::max(kExtractFloor, archiveSize * kExtractRatio);
}

// Opens an archive given on the command line; prints the error itself.
bool OpenArchiveArg(const std::string& file, CArchive* archive) {
  std::string sjis;
  if (!ToShiftJis(file, &sjis)) return Fail(file, "name cannot be written in Shift-JIS"), false;
  if (sjis.size() >= kDiskFileNameSize) return Fail(file, "path longer than 255 bytes"), false;
  if (!archive->OpenArchive(sjis.c_str())) return Fail(file, DescribeArchiveStatus(archive->lastStatus())), false;
  return true;
}

// Reads member i whole; the status says why not.
ArchiveStatus ReadMember(CArchive& archive, int i, std::unique_ptr<uint8_t[]>* out, size_t* produced) {
  const ArchiveEntry* e = archive.GetEntry(i);
  ArchiveStatus s = archive.CheckEntry(*e);
  if (s != ArchiveStatus::Ok) return s;
  out->reset(new (std::nothrow) uint8_t[e->unpackedSize ? e->unpackedSize : 1]);
  if (!*out) return ArchiveStatus::ReadFailed;
  return archive.ReadEntryAt(i, out->get(), e->unpackedSize, produced);
}

std::string MemberProblem(const ArchiveEntry& e, ArchiveStatus s, size_t produced) {
  std::string what = DescribeArchiveStatus(s);
  if (s == ArchiveStatus::Truncated)
    what += " (decodes to " + std::to_string(produced) + " of " + std::to_string(e.unpackedSize) + " bytes)";
  return what;
}

// The relative path a member name stands for, or an empty path when the name
// would leave the output directory: absolute names, drive letters and "..".
fs::path SafeMemberPath(const std::string& utf8Name) {
  if (utf8Name.empty() || utf8Name[0] == '\\' || utf8Name[0] == '/') return {};
  if (utf8Name.find(':') != std::string::npos) return {};
  fs::path rel;
  size_t pos = 0;
  while (pos <= utf8Name.size()) {
    size_t end = utf8Name.find_first_of("\\/", pos);
    if (end == std::string::npos) end = utf8Name.size();
    std::string part = utf8Name.substr(pos, end - pos);
    pos = end + 1;
    if (part == "..") return {};
    if (!part.empty() && part != ".") rel /= part;
  }
  return rel;
}

// True when no existing part of root/rel below root is a symbolic link, so a
// link planted in the output directory cannot carry a write outside it.
bool NoLinksBelow(const fs::path& root, const fs::path& rel) {
  fs::path p = root;
  for (const auto& part : rel) {
    p /= part;
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (!ec && fs::is_symlink(st)) return false;
  }
  return true;
}

int Pack(std::string dir, std::string output) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (output.empty()) output = dir + ".arc";
  std::string sjisDir, sjisOut;
  if (!ToShiftJis(dir, &sjisDir)) return Fail(dir, "name cannot be written in Shift-JIS");
  if (!ToShiftJis(output, &sjisOut)) return Fail(output, "name cannot be written in Shift-JIS");
  if (sjisOut.size() >= kDiskFileNameSize) return Fail(output, "path longer than 255 bytes");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail(dir, "not a directory");
  // Members are named after the directory itself, "scx\file" for any path to
  // scx, which is the name the engine asks for once "scx.arc" is open.
  std::string prefix = fs::path(dir).filename().string();
  std::string sjisPrefix;
  ToShiftJis(prefix, &sjisPrefix);

  CArchiveBuilder builder;
  const bool progress = ShowProgress();
  if (progress) {
    builder.SetProgress([](int index, int count, const ArchiveEntry& e) {
      std::fprintf(stderr, "\r\033[K[%d/%d] %s", index + 1, count, Printable(e.name).c_str());
      if (index + 1 == count) std::fputc('\n', stderr);
      std::fflush(stderr);
    });
  }
  ArchiveBuildResult r = builder.BuildArchive(sjisDir.c_str(), sjisOut.c_str(), sjisPrefix.c_str());
  if (!r.written) return Fail(output, "cannot write the archive");
  for (const auto& s : r.skipped) Fail(Printable(s.name.c_str()), std::string("skipped: ") + DescribeSkipReason(s.reason));
  std::printf("%s: %d members\n", Escaped(output).c_str(), r.count);
  return r.skipped.empty() ? 0 : 1;
}

int List(const std::string& file) {
  CArchive a;
  if (!OpenArchiveArg(file, &a)) return 1;
  std::printf("%10s %10s %-6s %-19s %s\n", "unpacked", "stored", "packed", "date", "name");
  for (int i = 0; i < a.count; ++i) {
    const ArchiveEntry& e = *a.GetEntry(i);
    std::printf("%10u %10u %-6s %04u-%02u-%02u %02u:%02u:%02u %s\n", e.unpackedSize, e.storedSize,
                e.packed ? "yes" : "no", e.year, e.month, e.day, e.hour, e.minute, e.second,
                Printable(e.name).c_str());
  }
  return 0;
}

int Extract(const std::string& file, const std::string& outDir, const uint64_t* maxSize) {
  CArchive a;
  if (!OpenArchiveArg(file, &a)) return 1;
  const fs::path root = outDir.empty() ? fs::path(".") : fs::path(outDir);

  // Names are judged and the sizes added up before anything is written, so
  // an archive over the limit leaves nothing behind. Entries CheckEntry
  // refuses are never decoded and do not count.
  std::vector<std::string> refusal(static_cast<size_t>(a.count));
  uint64_t total = 0;
  for (int i = 0; i < a.count; ++i) {
    const ArchiveEntry& e = *a.GetEntry(i);
    std::string name = MemberNameUtf8(e.name);
    std::string& why = refusal[static_cast<size_t>(i)];
    if (HasControlCharacters(name))
      why = "refused: the name holds control characters";
    else if (SafeMemberPath(name).empty())
      why = "refused: the name leads outside the output directory";
    else if (a.CheckEntry(e) == ArchiveStatus::Ok)
      total += e.unpackedSize;
  }
  const uint64_t limit = maxSize ? *maxSize : DefaultExtractLimit(a.fileSize());
  if (total > limit)
    return Fail(file, "members unpack to " + std::to_string(total) + " bytes, more than the limit of " +
                          std::to_string(limit) + " bytes (--max-size raises it); nothing extracted");

  const bool progress = ShowProgress();
  int failures = 0;
  for (int i = 0; i < a.count; ++i) {
    const ArchiveEntry& e = *a.GetEntry(i);
    const std::string printable = Printable(e.name);
    if (progress) std::fprintf(stderr, "\r\033[K[%d/%d] %s", i + 1, a.count, printable.c_str());
    auto fail = [&](const std::string& what) {
      if (progress) std::fputc('\n', stderr);
      Fail(file, printable + ": " + what);
      ++failures;
    };
    if (!refusal[static_cast<size_t>(i)].empty()) {
      fail(refusal[static_cast<size_t>(i)]);
      continue;
    }
    fs::path rel = SafeMemberPath(MemberNameUtf8(e.name));
    if (!NoLinksBelow(root, rel)) {
      fail("refused: the path goes through a symbolic link");
      continue;
    }
    std::unique_ptr<uint8_t[]> data;
    size_t produced = 0;
    ArchiveStatus s = ReadMember(a, i, &data, &produced);
    if (s != ArchiveStatus::Ok) {
      fail(MemberProblem(e, s, produced));
      continue;
    }
    fs::path target = root / rel;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.get()), e.unpackedSize);
    out.close();
    if (!out) {
      // A short file would pass for the member; leave none.
      fs::remove(target, ec);
      fail("cannot write " + target.string());
    }
  }
  if (progress && a.count > 0) std::fputc('\n', stderr);
  return failures ? 1 : 0;
}

// Entries whose stored bytes intersect (the same range given twice
// included): each is decoded on its own, which is how a small archive
// unpacks to many times its size. The engine still reads such archives.
int ReportOverlaps(const std::string& file, const CArchive& a) {
  std::vector<int> order;
  for (int i = 0; i < a.count; ++i) {
    const ArchiveEntry& e = *a.GetEntry(i);
    if (e.storedSize > 0 && a.CheckEntry(e) == ArchiveStatus::Ok) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    uint32_t ox = a.GetEntry(x)->dataOffset, oy = a.GetEntry(y)->dataOffset;
    return ox != oy ? ox < oy : x < y;
  });
  int found = 0;
  uint64_t reach = 0;  // the furthest end seen so far, and whose it is
  int holder = -1;
  for (int i : order) {
    const ArchiveEntry& e = *a.GetEntry(i);
    const uint64_t end = static_cast<uint64_t>(e.dataOffset) + e.storedSize;
    if (holder >= 0 && e.dataOffset < reach) {
      Fail(file, Printable(e.name) + ": data overlaps that of " + Printable(a.GetEntry(holder)->name));
      ++found;
    }
    if (end > reach) {
      reach = end;
      holder = i;
    }
  }
  return found;
}

int Verify(const std::string& file) {
  CArchive a;
  if (!OpenArchiveArg(file, &a)) return 1;
  int failures = 0;
  for (int i = 0; i < a.count; ++i) {
    const ArchiveEntry& e = *a.GetEntry(i);
    std::unique_ptr<uint8_t[]> data;
    size_t produced = 0;
    ArchiveStatus s = ReadMember(a, i, &data, &produced);
    if (s != ArchiveStatus::Ok) {
      Fail(file, Printable(e.name) + ": " + MemberProblem(e, s, produced));
      ++failures;
    }
  }
  failures += ReportOverlaps(file, a);
  if (failures) return 1;
  std::printf("%s: %d members OK\n", Escaped(file).c_str(), a.count);
  return 0;
}

int Cat(const std::string& file, const std::string& member) {
  CArchive a;
  if (!OpenArchiveArg(file, &a)) return 1;
  std::string sjis;
  if (!ToShiftJis(member, &sjis)) return Fail(member, "name cannot be written in Shift-JIS");
  int i = a.FindEntry(sjis.c_str());
  if (i < 0) return Fail(file, member + ": no such member");
  std::unique_ptr<uint8_t[]> data;
  size_t produced = 0;
  ArchiveStatus s = ReadMember(a, i, &data, &produced);
  if (s != ArchiveStatus::Ok) return Fail(file, member + ": " + MemberProblem(*a.GetEntry(i), s, produced));
  size_t n = a.GetEntry(i)->unpackedSize;
  if (std::fwrite(data.get(), 1, n, stdout) != n || std::fflush(stdout) != 0)
    return Fail("stdout", "write failed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Packs, lists, extracts and checks ARCX archives (*.arc)."};
  app.require_subcommand(1);

  std::string dir, output, file, member, into;
  auto* pack = app.add_subcommand("pack", "Pack the files of DIR into an archive, as the ARCHIVE command does");
  pack->add_option("DIR", dir, "directory to pack")->required();
  pack->add_option("-o,--output", output, "archive to write (default DIR.arc)");
  auto* list = app.add_subcommand("list", "List the members of an archive");
  list->add_option("FILE", file, "archive")->required();
  auto* extract = app.add_subcommand("extract", "Write every member as DIR/dir/file");
  extract->add_option("FILE", file, "archive")->required();
  extract->add_option("-C,--directory", into, "output directory (default .)");
  uint64_t maxSize = 0;
  auto* maxSizeOption =
      extract
          ->add_option("--max-size", maxSize,
                       "write at most this many bytes in all, e.g. 512M or 2G (default 64M or 16 times the "
                       "archive, whichever is larger)")
          ->transform(CLI::AsSizeValue(false));
  auto* verify = app.add_subcommand("verify", "Decode every member and report damaged or overlapping ones");
  verify->add_option("FILE", file, "archive")->required();
  auto* cat = app.add_subcommand("cat", "Write one member's bytes to standard output");
  cat->add_option("FILE", file, "archive")->required();
  cat->add_option("MEMBER", member, "member name, e.g. scx\\init_system.scx")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "velmora-arc: " << Escaped(e.what()) << " (see --help)\n";
    return 1;
  }

  if (pack->parsed()) return Pack(dir, output);
  if (list->parsed()) return List(file);
  if (extract->parsed()) return Extract(file, into, maxSizeOption->count() ? &maxSize : nullptr);
  if (verify->parsed()) return Verify(file);
  if (cat->parsed()) return Cat(file, member);
  return 1;
}
