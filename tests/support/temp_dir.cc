/*
 * Creates a uniquely named directory, optionally works inside it, and restores the previous
 * directory before deleting the whole tree.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

CTempDir::CTempDir(bool enter) {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto candidate = base / ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    // False means the name already exists, so a directory made by someone else is never adopted;
    // the next pass draws a new random suffix.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
  if (path_.empty()) throw std::runtime_error("cannot create a temporary directory");
  if (enter) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    entered_ = true;
  }
}

CTempDir::~CTempDir() {
  std::error_code ec;
  // Leaves before the removal, and the error codes keep both calls from throwing out of the
  // destructor.
  if (entered_) std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void CTempDir::Write(const std::string& relative, const std::string& bytes) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string CTempDir::Read(const std::string& relative) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path_ / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
