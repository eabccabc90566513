// A later copy asks the lock holder, over the socket beside the lock, to
// bring its window forward.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/desktop.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr const char* kName = "__velmora__";

// A runtime directory of the test's own, and a count of raise requests.
class InstanceRaise : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  std::function<void()> Counter() {
    return [this] { ++raised_; };
  }

  CTempDir dir_;
  std::atomic<int> raised_{0};
};

// A connected socket to the holder; -1 when there is none.
int Connect(const std::string& path = CInstanceLockFile::SocketPathFor(kName)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    s = -1;
  }
  return s;
}

// What the holder answers before it closes; "(open)" if it keeps the
// connection past `ms`.
std::string AnswerWithin(int s, int ms) {
  std::string answer;
  for (;;) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return "(open)";
    char buffer[64];
    const ssize_t got = ::recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) return answer;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

TEST_F(InstanceRaise, ASecondCopysRequestReachesTheHolderUntilItGoes) {
  const std::string socketPath = CInstanceLockFile::SocketPathFor(kName);
  EXPECT_EQ(socketPath, (dir_.path() / "__velmora__.sock").string());
  {
    CInstanceLockFile first, second;
    ASSERT_EQ(first.Lock(kName, Counter()), InstanceLock::Acquired);
    struct stat st;
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "only the user may connect";
    // The second copy leaves the holder's socket alone.
    EXPECT_EQ(second.Lock(kName, Counter()), InstanceLock::AlreadyRunning);
    EXPECT_TRUE(CInstanceLockFile::AskToRaise(kName));
    EXPECT_TRUE(CInstanceLockFile::AskToRaise(kName));
    EXPECT_EQ(raised_, 2);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
  EXPECT_FALSE(CInstanceLockFile::AskToRaise(kName));

  // Without a callback there is nobody to ask; stopping keeps the lock.
  {
    CInstanceLockFile quiet;
    ASSERT_EQ(quiet.Lock(kName), InstanceLock::Acquired);
    EXPECT_FALSE(CInstanceLockFile::AskToRaise(kName));
  }
  CInstanceLockFile holder, later;
  ASSERT_EQ(holder.Lock(kName, Counter()), InstanceLock::Acquired);
  holder.StopListening();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
  EXPECT_FALSE(CInstanceLockFile::AskToRaise(kName));
  EXPECT_EQ(later.Lock(kName), InstanceLock::AlreadyRunning);
  EXPECT_EQ(raised_, 2);
}

TEST_F(InstanceRaise, AnythingButTheRequestIsClosedWithoutActing) {
  CInstanceLockFile holder;
  ASSERT_EQ(holder.Lock(kName, Counter()), InstanceLock::Acquired);
  const std::string longLine(4096, 'x');
  struct Case {
    const char* what;
    std::string sent;
    bool thenEnd;  // the peer stops writing
  } cases[] = {
      {"another word", "lower\n", false},
      {"no newline", "raise", true},
      {"no newline, still open", "raise", false},
      {"two requests at once", "raise\nraise\n", false},
      {"a long line", longLine + "\n", false},
      {"nothing at all", "", false},
  };
  for (const Case& c : cases) {
    int s = Connect();
    ASSERT_GE(s, 0) << c.what;
    if (!c.sent.empty()) {
      ASSERT_EQ(::send(s, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), ssize_t(c.sent.size())) << c.what;
    }
    if (c.thenEnd) ::shutdown(s, SHUT_WR);
    // The holder gives up on its own, so one silent peer blocks nobody.
    EXPECT_EQ(AnswerWithin(s, 5000), "") << c.what;
    ::close(s);
  }
  EXPECT_EQ(raised_, 0);

  // While a peer sits silent, a real request still gets through.
  int silent = Connect();
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(CInstanceLockFile::AskToRaise(kName));
  EXPECT_EQ(raised_, 1);
  ::close(silent);
}

TEST_F(InstanceRaise, OnlyADeadCopysSocketIsReplaced) {
  const std::string socketPath = CInstanceLockFile::SocketPathFor(kName);
  {
    // A copy that crashed leaves its socket behind.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
    CInstanceLockFile holder;
    ASSERT_EQ(holder.Lock(kName, Counter()), InstanceLock::Acquired);
    EXPECT_TRUE(CInstanceLockFile::AskToRaise(kName));
    EXPECT_EQ(raised_, 1);
  }
  // A link there is neither followed nor removed; the lock holds regardless.
  dir_.Write("elsewhere", "keep");
  fs::create_symlink(dir_.path() / "elsewhere", socketPath);
  CInstanceLockFile holder;
  EXPECT_EQ(holder.Lock(kName, Counter()), InstanceLock::Acquired);
  EXPECT_TRUE(fs::is_symlink(socketPath));
  EXPECT_EQ(dir_.Read("elsewhere"), "keep");
  EXPECT_FALSE(CInstanceLockFile::AskToRaise(kName));
  EXPECT_EQ(raised_, 1);
}

TEST_F(InstanceRaise, AnotherUsersRequestIsIgnoredEvenWhereItCanConnect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  CInstanceLockFile holder;
  ASSERT_EQ(holder.Lock(kName, Counter()), InstanceLock::Acquired);
  // As if the permissions had let everybody in.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string socketPath = CInstanceLockFile::SocketPathFor(kName);
  ASSERT_EQ(::chmod(socketPath.c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status: 0 ignored, 1 acted on, 2 the test could not run.
    // The path as the holder sees it: to this user the directory is not
    // its own, so it would look elsewhere.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int s = Connect(socketPath);
    if (s < 0) ::_exit(2);
    // The holder may close on another user before the request is sent:
    // that is ignoring it too.
    if (::send(s, "raise\n", 6, MSG_NOSIGNAL) != 6) ::_exit(0);
    ::_exit(AnswerWithin(s, 5000).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(raised_, 0);
}

}  // namespace
