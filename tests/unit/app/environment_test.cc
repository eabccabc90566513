/*
 * Checks how CEnvironment turns facts about the machine into a Windows version, a DirectX version
 * and a yes or no at start-up. A fake source supplies the facts, so each test can describe a
 * machine or leave parts of it unknown. For DirectX the source's direct answer is used first, and
 * the versions of the system libraries only when there is none. The classifying, packing and
 * file-table functions are tested on their own, then CEnvironment's caching, output buffers and
 * message box on top of them. Unknown and version zero are different results throughout: the gate
 * lets the first pass and turns the second away.
 */
#include "app/environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

// A machine made up by the test: each fact is set or left unknown.
class CFakeVersionSource : public IVersionSource {
 public:
  // Counts the calls that yield nothing too, which is how the caching test tells a repeated
  // question from a remembered answer.
  std::optional<OsVersionInfo> OsVersion() override {
    ++osQueries;
    return os;
  }
  std::optional<DirectXVersion> DxDiagVersion() override { return dxDiag; }
  SystemDirectoryState SystemDirectory() override { return directory; }
  // A file that is not in the map counts as missing. The lookup is exact, so names must be spelled
  // as the code under test asks for them, in lower case.
  std::optional<FileVersion> SystemFileVersion(std::string_view fileName) override {
    auto it = files.find(std::string(fileName));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }

  std::optional<OsVersionInfo> os;
  std::optional<DirectXVersion> dxDiag;
  // By default the file method is unavailable. A test that fills files must also set kFound, or
  // the entries are ignored.
  SystemDirectoryState directory = SystemDirectoryState::kUnsupported;
  std::map<std::string, FileVersion> files;
  int osQueries = 0;
};

TEST(EnvironmentTest, WindowsVersionClassification) {
  struct Case {
    // Windows 95 splits at a threshold, build 1000 against 1001, while the 4.10 builds must match
    // exactly: 1998 and 2222 are known, 2000 between them is not. The high word of the build is
    // dropped first: 0x04000457 counts as 0x0457, 1111, and so is OSR2, while 0x040103B6 counts as
    // 950.
    uint32_t platform, major, minor, build;
    int expected;
  } cases[] = {
      {kPlatformWin32s, 3, 10, 0, kWindows31},
      {kPlatformWin32Windows, 4, 0, 950, kWindows95},
      {kPlatformWin32Windows, 4, 0, 1000, kWindows95},
      {kPlatformWin32Windows, 4, 0, 1001, kWindows95Osr2},
      {kPlatformWin32Windows, 4, 0, 0x04000457, kWindows95Osr2},  // only the low word counts
      {kPlatformWin32Windows, 4, 0, 0x040103B6, kWindows95},
      {kPlatformWin32Windows, 4, 10, 1998, kWindows98},
      {kPlatformWin32Windows, 4, 10, 0x040A07CE, kWindows98},
      {kPlatformWin32Windows, 4, 10, 2222, kWindows98Se},
      {kPlatformWin32Windows, 4, 10, 2000, kWindowsUnknown},
      {kPlatformWin32Windows, 4, 90, 3000, kWindowsMe},
      {kPlatformWin32Windows, 4, 50, 0, kWindowsUnknown},
      {kPlatformWin32Nt, 3, 51, 1057, kWindowsNt35},
      {kPlatformWin32Nt, 4, 0, 1381, kWindowsNt40},
      {kPlatformWin32Nt, 5, 0, 2195, kWindows2000},
      {kPlatformWin32Nt, 5, 1, 2600, kWindowsXp},
      {kPlatformWin32Nt, 5, 2, 3790, kWindowsUnknown},
      {kPlatformWin32Nt, 6, 1, 7601, kWindowsUnknown},
      {kPlatformWin32Nt, 10, 0, 19045, kWindowsUnknown},
      {3, 5, 1, 2600, kWindowsUnknown},
  };
  for (const Case& c : cases) {
    // The structure takes the platform last, whereas the table rows put it first.
    OsVersionInfo info{c.major, c.minor, c.build, c.platform};
    EXPECT_EQ(ClassifyWindowsVersion(info), c.expected)
        << c.platform << " " << c.major << "." << c.minor << " build " << c.build;
  }
}

TEST(EnvironmentTest, KnownWindowsVersionIsKeptUnknownIsAskedAgain) {
  CFakeVersionSource source;
  CEnvironment environment(&source);
  EXPECT_EQ(environment.WindowsVersion(), kWindowsUnknown);
  EXPECT_EQ(environment.WindowsVersion(), kWindowsUnknown);
  // Two calls, two queries: an unknown result is not remembered.
  EXPECT_EQ(source.osQueries, 2);

  source.os = OsVersionInfo{6, 0, 6000, kPlatformWin32Nt};  // classifies as unknown
  // What matters is the classified result, not whether the source answered: 6.0 is a real answer,
  // but it stays unknown and is asked for again.
  EXPECT_EQ(environment.WindowsVersion(), kWindowsUnknown);
  EXPECT_EQ(source.osQueries, 3);

  source.os = OsVersionInfo{5, 1, 2600, kPlatformWin32Nt};
  EXPECT_EQ(environment.WindowsVersion(), kWindowsXp);
  source.os = OsVersionInfo{4, 0, 950, kPlatformWin32Windows};
  // The source now describes Windows 95, yet XP stays and the count stops at 4, because a known
  // version is never asked for again.
  EXPECT_EQ(environment.WindowsVersion(), kWindowsXp);
  EXPECT_EQ(source.osQueries, 4);

  CEnvironment nothing(nullptr);
  EXPECT_EQ(nothing.WindowsVersion(), kWindowsUnknown);
}

TEST(EnvironmentTest, PackingAndText) {
  struct Case {
    DirectXVersion version;
    // Major, minor and letter take one byte each above the lowest: 6.1z is 6, 1 and 26, giving
    // 0x6011A, and 12.34b gives 0xC2202. Letters count from a = 1 in either case and are printed
    // in lower case. Anything else, such as a space, a digit or the byte 0x82, packs as 0 and
    // prints no suffix.
    uint32_t packed;
    const char* text;
  } cases[] = {
      {{8, 1, ' '}, 0x80100, "8.1"},   {{7, 0, 'a'}, 0x70001, "7.0a"}, {{9, 0, 'c'}, 0x90003, "9.0c"},
      {{9, 0, 'C'}, 0x90003, "9.0c"},  {{6, 1, 'z'}, 0x6011A, "6.1z"}, {{8, 0, '\0'}, 0x80000, "8.0"},
      {{8, 0, '1'}, 0x80000, "8.0"},   {{8, 0, '\x82'}, 0x80000, "8.0"}, {{0, 0, ' '}, 0, "0.0"},
      {{12, 34, 'b'}, 0xC2202, "12.34b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackDirectXVersion(c.version), c.packed) << c.text;
    char text[16];
    // Filling the buffer first makes a missing terminator show up in the comparison.
    std::memset(text, 'x', sizeof(text));
    FormatDirectXVersion(c.version, text, sizeof(text));
    EXPECT_STREQ(text, c.text);
  }
}

TEST(EnvironmentTest, DxDiagAnswerComesFirstAndTextIsCut) {
  CFakeVersionSource source;
  source.dxDiag = DirectXVersion{9, 0, 'c'};
  source.directory = SystemDirectoryState::kFound;
  source.files["ddraw.dll"] = {4, 7, 0, 700};  // would say 7.0
  CEnvironment environment(&source);

  uint32_t packed = 1;
  char text[16] = "garbage";
  EXPECT_EQ(environment.GetDirectXVersion(&packed, text, sizeof(text)), kResultOk);
  EXPECT_EQ(packed, 0x90003u);
  EXPECT_STREQ(text, "9.0c");
  EXPECT_EQ(environment.DirectXMajor(), 9);

  struct Cut {
    // The size includes the terminator, so 4 leaves room for "9.0" and 1 for nothing but the
    // terminator. A cut text is still a success, so the result does not reveal the loss.
    size_t size;
    const char* text;
  } cuts[] = {{4, "9.0"}, {3, "9."}, {1, ""}};
  for (const Cut& c : cuts) {
    char small[8];
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(environment.GetDirectXVersion(nullptr, small, c.size), kResultOk);
    EXPECT_STREQ(small, c.text);
    EXPECT_EQ(small[c.size], 'x');  // nothing past the given size
  }
  char untouched = 'x';
  // With size 0 not even a terminator may be written.
  EXPECT_EQ(environment.GetDirectXVersion(nullptr, &untouched, 0), kResultOk);
  EXPECT_EQ(untouched, 'x');
  EXPECT_EQ(environment.GetDirectXVersion(nullptr, nullptr, 16), kResultOk);

  // Without the provider the files answer.
  source.dxDiag.reset();
  // The same object now gives another answer: unlike the Windows version, the DirectX version is
  // worked out anew on each call.
  EXPECT_EQ(environment.GetDirectXVersion(&packed, text, sizeof(text)), kResultOk);
  EXPECT_EQ(packed, 0x70000u);
  EXPECT_STREQ(text, "7.0");
}

TEST(EnvironmentTest, NeitherMethodGivesFailureAndClearedOutputs) {
  CFakeVersionSource source;  // no provider, no file method
  CEnvironment environment(&source);
  // Both outputs start with junk, so the checks below prove that a failure clears them rather than
  // leaving them alone.
  uint32_t packed = 0x12345;
  char text[8] = "junk";
  EXPECT_EQ(environment.GetDirectXVersion(&packed, text, sizeof(text)), kResultFail);
  // The constant is unsigned as written, so the cast is needed to compare it with the signed
  // result, which is negative.
  EXPECT_EQ(kResultFail, static_cast<int32_t>(0x80004005));
  EXPECT_EQ(packed, 0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(environment.DirectXMajor(), 0);

  CEnvironment nothing(nullptr);
  EXPECT_EQ(nothing.GetDirectXVersion(&packed, text, sizeof(text)), kResultFail);

  // This system's own source knows nothing either.
  CSystemVersionSource system;
  CEnvironment here(&system);
  EXPECT_EQ(here.WindowsVersion(), kWindowsUnknown);
  EXPECT_EQ(here.GetDirectXVersion(&packed, text, sizeof(text)), kResultFail);
  // Unknown passes the gate, so no message is due and the null box does not matter.
  EXPECT_TRUE(here.CheckDirectX(nullptr));
}

TEST(EnvironmentTest, LibraryTableLastMatchWins) {
  using Files = std::map<std::string, FileVersion>;
  struct Case {
    const char* what;
    Files files;
    uint32_t packed;
  } cases[] = {
      {"no libraries", {}, 0},
      {"ddraw just too old", {{"ddraw.dll", {4, 2, 0, 94}}}, 0},
      {"1.0", {{"ddraw.dll", {4, 2, 0, 95}}}, 0x10000},
      {"2.0", {{"ddraw.dll", {4, 3, 0, 1096}}}, 0x20000},
      {"3.0a", {{"ddraw.dll", {4, 4, 0, 68}}, {"d3drg8x.dll", {4, 4, 0, 70}}}, 0x30001},
      {"5.0", {{"ddraw.dll", {4, 5, 0, 155}}}, 0x50000},
      {"6.1a", {{"ddraw.dll", {4, 6, 0, 436}}, {"dplayx.dll", {4, 6, 3, 518}}}, 0x60101},
      {"dplayx alone", {{"dplayx.dll", {4, 6, 3, 518}}}, 0x60101},
      {"7.0a", {{"ddraw.dll", {4, 7, 0, 700}}, {"dinput.dll", {4, 7, 0, 716}}}, 0x70001},
      {"8.0 on 4.x", {{"ddraw.dll", {4, 8, 0, 400}}}, 0x80000},
      {"8.0 on 5.x", {{"ddraw.dll", {5, 1, 2258, 400}}}, 0x80000},
      {"5.x below its 8.0 threshold", {{"ddraw.dll", {5, 1, 2258, 399}}}, 0x70000},
      {"6.x ddraw has no 8.0 threshold", {{"ddraw.dll", {6, 0, 0, 0}}}, 0x70000},
      {"8.1", {{"ddraw.dll", {4, 8, 0, 400}}, {"d3d8.dll", {4, 8, 1, 881}}}, 0x80100},
      {"8.1a on 5.x", {{"d3d8.dll", {5, 1, 2600, 901}}}, 0x80101},
      {"d3d8 5.x below 5.1.2600.881", {{"ddraw.dll", {5, 1, 2258, 400}}, {"d3d8.dll", {5, 0, 9999, 9999}}},
       0x80000},
      {"8.1b", {{"d3d8.dll", {4, 8, 1, 901}}, {"mpg2splt.ax", {6, 3, 1, 885}}}, 0x80102},
      {"8.2 on 5.x", {{"dpnet.dll", {5, 2, 3677, 134}}}, 0x80200},
      {"words compare as numbers", {{"dpnet.dll", {4, 10, 0, 0}}}, 0x80200},
      {"dpnet 5.x below its threshold", {{"dpnet.dll", {5, 2, 3677, 133}}}, 0},
      {"any d3d9 is 9.0", {{"ddraw.dll", {4, 2, 0, 95}}, {"d3d9.dll", {0, 0, 0, 0}}}, 0x90000},
      {"an XP machine",
       {{"ddraw.dll", {5, 3, 2600, 5512}},
        {"d3d8.dll", {5, 3, 2600, 5512}},
        {"dinput.dll", {5, 3, 2600, 5512}},
        {"dplayx.dll", {5, 3, 2600, 5512}},
        {"mpg2splt.ax", {6, 5, 2600, 5512}},
        {"dpnet.dll", {5, 3, 2600, 5512}},
        {"d3d9.dll", {5, 3, 2600, 5512}}},
       0x90000},
  };
  for (const Case& c : cases) {
    CFakeVersionSource source;
    source.directory = SystemDirectoryState::kFound;
    source.files = c.files;
    std::optional<DirectXVersion> found = DirectXFromFileVersions(source);
    // Even with no library at all there is a result, version 0.0, because the directory could be
    // searched.
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(PackDirectXVersion(*found), c.packed) << c.what;
  }

  CFakeVersionSource noDirectory;
  noDirectory.directory = SystemDirectoryState::kNotFound;
  // This entry alone would mean 9.0. The result of zero below shows that the files are not
  // consulted without a directory.
  noDirectory.files["d3d9.dll"] = {};
  std::optional<DirectXVersion> found = DirectXFromFileVersions(noDirectory);
  ASSERT_TRUE(found);
  EXPECT_EQ(PackDirectXVersion(*found), 0u);

  CFakeVersionSource unsupported;
  unsupported.files["d3d9.dll"] = {};
  // When the file method is unsupported the answer is none at all, not zero, even with a d3d9
  // entry present.
  EXPECT_FALSE(DirectXFromFileVersions(unsupported));
}

TEST(EnvironmentTest, StartUpGate) {
  struct Case {
    const char* what;
    std::optional<DirectXVersion> dxDiag;
    // With no direct answer, the directory state decides. kUnsupported leaves the version unknown,
    // which passes; kNotFound and kFound without files both give version zero, which fails.
    SystemDirectoryState directory;
    bool passes;
  } cases[] = {
      {"unknown", std::nullopt, SystemDirectoryState::kUnsupported, true},
      {"8.0", DirectXVersion{8, 0, ' '}, SystemDirectoryState::kUnsupported, true},
      {"8.1", DirectXVersion{8, 1, ' '}, SystemDirectoryState::kUnsupported, true},
      {"9.0c", DirectXVersion{9, 0, 'c'}, SystemDirectoryState::kUnsupported, true},
      {"7.0a", DirectXVersion{7, 0, 'a'}, SystemDirectoryState::kUnsupported, false},
      {"7.255z", DirectXVersion{7, 255, 'z'}, SystemDirectoryState::kUnsupported, false},
      {"no system directory", std::nullopt, SystemDirectoryState::kNotFound, false},
      {"no library matched", std::nullopt, SystemDirectoryState::kFound, false},
  };
  for (const Case& c : cases) {
    CFakeVersionSource source;
    source.dxDiag = c.dxDiag;
    source.directory = c.directory;
    CEnvironment environment(&source);
    CRecordingMessageBox box;
    // The limit is major version 8. 7.255z packs to 0x7FF1A, the highest letter and minor byte
    // below 0x80000, and is still refused.
    EXPECT_EQ(environment.CheckDirectX(&box), c.passes) << c.what;
    if (c.passes) {
      EXPECT_TRUE(box.shown.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(box.shown.size(), 1u) << c.what;
    EXPECT_EQ(box.TextUtf8(0), "DirectX8.0以上がインストールされていません。");
    EXPECT_EQ(box.CaptionUtf8(0), "DirectX識別エラー");
    // Masking keeps just the button bits, so the check holds whatever icon the style carries.
    EXPECT_EQ(box.shown[0].style & platform::MB_BUTTONMASK, platform::MB_OK);
    // Without a box service the machine is still turned away.
    EXPECT_FALSE(environment.CheckDirectX(nullptr)) << c.what;
  }
}

}  // namespace
