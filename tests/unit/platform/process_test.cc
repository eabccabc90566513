// What the program learns of itself from the system: its own executable
// (where the demo and the movie module are looked for) and its environment.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace {

TEST(ProcessTest, ExecutablePathIsThisProgramsFile) {
  const std::filesystem::path exe = platform::ExecutablePath();
  EXPECT_TRUE(exe.is_absolute()) << exe;
  EXPECT_EQ(exe.filename(), "unit_platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << exe;
}

TEST(ProcessTest, EnvironmentValueIsEmptyUnlessSet) {
  constexpr const char* kName = "VELMORA_PROCESS_TEST";
  struct Case {
    const char* what;
    const char* value;  // null: not set
    const char* expected;
  };
  const Case cases[] = {
      {"set", "/home/player/.local/share", "/home/player/.local/share"},
      {"set to nothing", "", ""},
      {"not set", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.value)
      ASSERT_EQ(::setenv(kName, c.value, 1), 0);
    else
      ASSERT_EQ(::unsetenv(kName), 0);
    EXPECT_EQ(platform::EnvironmentValue(kName), c.expected);
  }
  EXPECT_EQ(platform::EnvironmentValue(nullptr), "");
}

}  // namespace
