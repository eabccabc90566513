/*
 * Checks the store of numbered flags and named text variables that saves to a fixed-size byte
 * image, and the three script commands that work on it. The store tests write through setters and
 * then compare whole images, so a stray write anywhere in the flags, values or names shows up. The
 * command tests look a handler up by opcode, run it on a small game object and read the effect
 * back from the store, the work memory and a counter of file writes. The store and the writer
 * belong to the test and reach the game through its services, so they must outlive the game.
 */
#include "engine/system_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/script_args.h"
#include "engine/system_variable_commands.h"
#include "engine/work_memory.h"
#include "platform/byte_io.h"
#include "platform/platform.h"
#include "tests/support/recording_message_box.h"

namespace {

// The three areas lie back to back: 32768 flags at 8 per byte take 4096 bytes, 128 values of 16
// bytes end at 6144, and 128 names of 8 bytes end at 7168, the full image size.
constexpr size_t kFlagsOffset = 0;
constexpr size_t kValuesOffset = 4096;
constexpr size_t kNamesOffset = 6144;

// Takes a byte snapshot of the store. Tests compare one from before with one from after to show
// that a refused operation changed nothing.
std::vector<uint8_t> Image(const CSystemStore& store) {
  std::vector<uint8_t> image(CSystemStore::kImageSize);
  store.SaveImage(image.data());
  return image;
}

TEST(SystemStoreTest, ImageLayoutIsFlagsValuesNames) {
  EXPECT_EQ(CSystemStore::kImageSize, 7168u);
  CSystemStore store;
  std::vector<uint8_t> fresh = Image(store);
  for (int i = 0; i < CSystemStore::kVariableCount; ++i) {
    // A free slot already holds the text "0" for its value; the empty name is what marks it as
    // free.
    EXPECT_EQ(fresh[kValuesOffset + 16 * i], '0');
    EXPECT_EQ(fresh[kNamesOffset + 8 * i], 0);
  }

  store.SetFlag(9);
  store.SetFlag(32767);
  store.Set("auto", "1");
  store.Set("timeout", "40");
  std::vector<uint8_t> image = Image(store);
  // Flag n is bit n % 8 of byte n / 8, lowest bit first: flag 9 is bit 1 of byte 1 (0x02), and
  // flag 32767 is bit 7 of byte 4095 (0x80).
  EXPECT_EQ(image[kFlagsOffset + 1], 0x02);
  EXPECT_EQ(image[kFlagsOffset + 4095], 0x80);
  // All 16 bytes are compared, so the tail after a short value must be zero too.
  EXPECT_EQ(std::memcmp(&image[kValuesOffset], "1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
  EXPECT_EQ(std::memcmp(&image[kValuesOffset + 16], "40\0", 3), 0);
  EXPECT_EQ(std::memcmp(&image[kNamesOffset], "auto\0\0\0\0", 8), 0);
  // Seven letters and the terminator fill the 8-byte name field exactly.
  EXPECT_EQ(std::memcmp(&image[kNamesOffset + 8], "timeout\0", 8), 0);

  CSystemStore copy;
  ASSERT_TRUE(copy.LoadImage(image.data(), image.size()));
  EXPECT_EQ(Image(copy), image);
  EXPECT_EQ(copy.Get("AUTO"), 1);
  EXPECT_EQ(copy.Get("timeout"), 40);
  EXPECT_TRUE(copy.GetFlag(32767));

  // The writer form gives the same bytes.
  CByteWriter writer;
  store.SaveImage(writer);
  EXPECT_EQ(writer.bytes(), image);
}

TEST(SystemStoreTest, FlagsCoverTheWholeField) {
  CSystemStore store;
  struct Case {
    const char* name;
    // Variables and flags share one index space: 0 to 127 are variable slots, and a name made of
    // digits gives 128 plus its flag number.
    int lookup;
  } cases[] = {
      {"0", 128},
      {"90", 128 + 90},
      {"1005", 128 + 1005},
      {"20000", 128 + 20000},
      {"32767", 128 + 32767},
      {"32768", CSystemStore::kNoFlagIndex},
      {"99999999999", CSystemStore::kNoFlagIndex},
  };
  for (const Case& c : cases) EXPECT_EQ(store.Lookup(c.name), c.lookup) << c.name;

  EXPECT_EQ(store.Set("20000", "1"), 1);
  EXPECT_TRUE(store.GetFlag(20000));
  EXPECT_EQ(store.Get("20000"), 1);
  EXPECT_EQ(store.Set("20000", "0"), 0);
  EXPECT_FALSE(store.GetFlag(20000));

  // Outside the field a flag reads clear and nothing is written.
  std::vector<uint8_t> before = Image(store);
  // Both signs are tried, near the range and far from it, since an unchecked number would index
  // outside the flag bytes.
  for (int n : {-1, -100000, 32768, 1 << 30}) {
    store.SetFlag(n);
    EXPECT_FALSE(store.GetFlag(n)) << n;
  }
  store.Set("32768", "1");
  EXPECT_EQ(store.Get("32768"), 0);
  EXPECT_EQ(Image(store), before);
}

TEST(SystemStoreTest, VariablesFollowTheWorkMemoryRules) {
  CSystemStore store;
  store.Set("se", "5");
  EXPECT_EQ(store.Set("SELECT", "9"), 9);  // reaches "se" by prefix
  EXPECT_EQ(store.Get("se"), 9);
  // Slot 1 is still free, which shows that "SELECT" wrote into slot 0 and took no slot of its own.
  EXPECT_STREQ(store.GetName(1), "");
  // Long names keep 7 bytes, long values 15, and a two-byte character is
  // never cut in half.
  store.Set("mvoicelong", "12345678901234567890");
  EXPECT_STREQ(store.GetName(1), "mvoicel");
  EXPECT_STREQ(store.GetText(1), "123456789012345");
  // Fourteen digits and a two-byte character make 16 bytes. Cutting at 15 would keep only the lead
  // byte 0x82, so the whole character goes and 14 bytes stay.
  store.Set("fvoice", "12345678901234\x82\xA0");
  EXPECT_STREQ(store.GetText(2), "12345678901234");
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit in an int
  // before the minus sign is applied.
  EXPECT_EQ(store.SetNumber("speed", -2147483647 - 1), -2147483647 - 1);
  EXPECT_STREQ(store.GetText(3), "-2147483648");
  EXPECT_EQ(store.Get("nothing"), 0);
  EXPECT_EQ(store.Get(""), 0);
}

// 128 distinct names, none a prefix of another.
std::string SlotName(int i) {
  // The fixed width of three digits keeps the names distinct under prefix matching: without
  // padding, "v1" would also match "v10". Four characters also stay below the 7 bytes a name
  // keeps.
  char name[8];
  std::snprintf(name, sizeof(name), "v%03d", i);
  return name;
}

TEST(SystemStoreTest, FullStoreShowsTheNameAndStoresNothing) {
  CRecordingMessageBox box;
  CSystemStore store(&box);
  // Takes every slot, so the next new name has nowhere to go.
  for (int i = 0; i < CSystemStore::kVariableCount; ++i) {
    ASSERT_EQ(store.SetNumber(SlotName(i), i), i);
  }
  EXPECT_TRUE(box.shown.empty());
  std::vector<uint8_t> before = Image(store);
  EXPECT_EQ(store.Set("kidoku", "1"), 0);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, "kidoku");
  EXPECT_EQ(box.CaptionUtf8(0), "ワークレジスタが一杯っす");
  EXPECT_EQ(box.shown[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
  EXPECT_EQ(Image(store), before);
  // Existing variables and flags are still written.
  EXPECT_EQ(store.Set("v007", "70"), 70);
  EXPECT_EQ(store.Set("1005", "1"), 1);
  // The count is still one: writing an existing variable or a flag needs no free slot and so
  // raises no message.
  EXPECT_EQ(box.shown.size(), 1u);

  CSystemStore silent;  // no box service
  for (int i = 0; i < CSystemStore::kVariableCount; ++i) silent.SetNumber(SlotName(i), i);
  EXPECT_EQ(silent.Set("kidoku", "1"), 0);
}

TEST(SystemStoreTest, LoadRefusesShortImagesAndClipsUnterminatedFields) {
  CSystemStore store;
  store.Set("auto", "1");
  std::vector<uint8_t> before = Image(store);

  std::vector<uint8_t> image(CSystemStore::kImageSize, 0);
  // Empty, flags only, and one byte short: each must be refused before anything is copied, or the
  // store would be left half loaded.
  for (size_t size : {size_t{0}, size_t{4096}, CSystemStore::kImageSize - 1}) {
    EXPECT_FALSE(store.LoadImage(image.data(), size)) << size;
    EXPECT_EQ(Image(store), before) << size;
  }
  EXPECT_FALSE(store.LoadImage(nullptr, CSystemStore::kImageSize));
  CByteReader shortReader(image.data(), 100);
  EXPECT_FALSE(store.LoadImage(shortReader));
  // The failed read also leaves the reader in its error state, so a caller can detect it there as
  // well.
  EXPECT_FALSE(shortReader.ok());

  // Every value and name filled to the brim with no terminator; slot 1 ends
  // in a lead byte whose second half the terminator would replace.
  std::memset(&image[kValuesOffset], 'A', 128 * 16);
  std::memset(&image[kNamesOffset], 'n', 128 * 8);
  // Byte 14 is the last one a value keeps, because byte 15 becomes the terminator. A lead byte
  // there would lose its second half, so slot 1 ends up with 14 characters.
  image[kValuesOffset + 16 + 14] = 0x82;
  // The same case for a name: bytes 6 and 7 form one character, byte 7 must become the terminator,
  // and six letters remain.
  image[kNamesOffset + 8 + 6] = 0x82;
  image[kNamesOffset + 8 + 7] = 0xA0;
  ASSERT_TRUE(store.LoadImage(image.data(), image.size()));
  EXPECT_STREQ(store.GetText(0), "AAAAAAAAAAAAAAA");
  EXPECT_STREQ(store.GetText(1), "AAAAAAAAAAAAAA");
  EXPECT_STREQ(store.GetName(0), "nnnnnnn");
  EXPECT_STREQ(store.GetName(1), "nnnnnn");
  EXPECT_STREQ(store.GetText(127), "AAAAAAAAAAAAAAA");
  // Both slot 0 and slot 1 now hold a prefix of this name; the lower slot wins.
  EXPECT_EQ(store.Lookup("nnnnnnnnn"), 0);

  // A longer buffer is read up to the image and leaves the rest.
  std::vector<uint8_t> longer = before;
  longer.resize(CSystemStore::kImageSize + 10, 0xEE);
  CByteReader reader(longer.data(), longer.size());
  ASSERT_TRUE(store.LoadImage(reader));
  EXPECT_EQ(reader.remaining(), 10u);
  EXPECT_EQ(store.Get("auto"), 1);
}

TEST(SystemStoreTest, SkipAndReadFlags) {
  CSystemStore store;
  store.SetSkipFlag(true);
  EXPECT_TRUE(store.GetFlag(90));
  EXPECT_TRUE(store.GetSkipFlag());
  store.SetSkipFlag(false);
  EXPECT_FALSE(store.GetFlag(90));

  store.SetReadFlag(5);
  EXPECT_TRUE(store.GetFlag(1005));
  EXPECT_TRUE(store.GetReadFlag(5));
  EXPECT_FALSE(store.GetReadFlag(6));
  store.SetReadFlag(31767);
  EXPECT_TRUE(store.GetFlag(32767));

  // A read flag is the message number plus 1000, so 31767 is the last message that has one.
  // Message -910 would land on 90, the skip flag, and 2147483647 would overflow in the addition,
  // so the range must be checked before adding.
  struct Case {
    int32_t message;
    int flag;
  } cases[] = {{0, 1000}, {5, 1005}, {31767, 32767}, {31768, -1}, {-1, -1}, {-910, -1}, {2147483647, -1},
               {-2147483647 - 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(CSystemStore::ReadFlag(c.message), c.flag) << c.message;

  // A message number without a read flag never reaches a setting flag.
  std::vector<uint8_t> before = Image(store);
  for (int32_t message : {-1, -910, 31768, 2147483647}) {
    store.SetReadFlag(message);
    EXPECT_FALSE(store.GetReadFlag(message));
  }
  EXPECT_EQ(Image(store), before);
}

// Counts the writes the commands ask for.
class CCountingWriter : public ISystemDataWriter {
 public:
  bool SaveSystemData() override {
    ++saves;
    return true;
  }
  int saves = 0;
};

// Scans the command table by opcode and gives null when it has no entry, which lets a test assert
// absence as well as presence.
CommandHandler FindSystemCommand(int32_t opcode) {
  for (const CommandEntry& e : SystemCommands()) {
    if (e.opcode == opcode) return e.handler;
  }
  return nullptr;
}

// Runs one command the way a script line would, with the name in string2 and the number in value.
// In these tests an empty name and a value of -1 stand for arguments not given.
int RunOn(CGameSystem& game, int32_t opcode, const char* name, int32_t value) {
  ScriptArgs args;
  args.opcode = opcode;
  std::snprintf(args.string2, sizeof(args.string2), "%s", name);
  args.value = value;
  CommandHandler handler = FindSystemCommand(opcode);
  EXPECT_NE(handler, nullptr);
  CommandContext ctx{game, args, nullptr, nullptr};
  // EXPECT_NE above does not end the function, so a missing handler must be caught here before the
  // call; -1 then comes back as the result.
  return handler ? handler(ctx) : -1;
}

// Member order matters: members are built from top to bottom, so the store and the writer exist
// before the game takes their addresses and are destroyed after it. The memory reference must
// follow the game it points into.
struct CommandFixture {
  CSystemStore store;
  CCountingWriter writer;
  CGameSystem game{[this] {
    GameServices services;
    services.store = &store;
    services.systemData = &writer;
    return services;
  }()};
  CWorkMemory& memory = game.work;

  int Run(int32_t opcode, const char* name, int32_t value) { return RunOn(game, opcode, name, value); }
};

TEST(SystemCommandsTest, TableHoldsTheThreeCommands) {
  for (int32_t opcode : {op::SYSSET, op::SYSRESET, op::SYSGET}) EXPECT_NE(FindSystemCommand(opcode), nullptr);
  EXPECT_EQ(FindSystemCommand(133), nullptr);
  EXPECT_EQ(FindSystemCommand(77), nullptr);
}

TEST(SystemCommandsTest, SysSetStoresThenWritesTheFile) {
  CommandFixture f;
  EXPECT_EQ(f.Run(op::SYSSET, "auto", 1), kResultNext);
  EXPECT_EQ(f.store.Get("auto"), 1);
  EXPECT_EQ(f.writer.saves, 1);

  f.Run(op::SYSSET, "timeout", -1);  // a missing value is stored as given
  EXPECT_STREQ(f.store.GetText(f.store.Lookup("timeout")), "-1");
  f.Run(op::SYSSET, "", 1005);
  EXPECT_TRUE(f.store.GetFlag(1005));
  f.Run(op::SYSSET, "20000", 3);  // a digit name is a flag, set by truth
  EXPECT_TRUE(f.store.GetFlag(20000));
  f.Run(op::SYSSET, "", 40000);  // beyond the field: nothing
  // Five commands have run and five writes were counted: the file is written even when the flag
  // number was out of range and nothing changed.
  EXPECT_EQ(f.writer.saves, 5);

  // No name and no value only writes the file.
  std::vector<uint8_t> before = Image(f.store);
  f.Run(op::SYSSET, "", -1);
  EXPECT_EQ(Image(f.store), before);
  EXPECT_EQ(f.writer.saves, 6);
  // The work memory is not touched by SYSSET.
  EXPECT_EQ(f.memory.Lookup("auto"), -1);
}

TEST(SystemCommandsTest, SysResetClearsWithoutWriting) {
  CommandFixture f;
  f.store.SetFlag(7);
  f.store.SetFlag(1005);
  f.store.Set("kidoku", "1");
  // Flags 0 and 1133 are decoys. They are the indexes Lookup gives for "kidoku" (slot 0) and
  // "1005" (128 + 1005), so a handler that took such an index for a flag number would clear them.
  f.store.SetFlag(0);  // slot index of "kidoku"
  f.store.SetFlag(128 + 1005);

  f.Run(op::SYSRESET, "", 7);
  EXPECT_FALSE(f.store.GetFlag(7));
  // A digit name clears that very flag.
  f.Run(op::SYSRESET, "1005", -1);
  EXPECT_FALSE(f.store.GetFlag(1005));
  EXPECT_TRUE(f.store.GetFlag(128 + 1005));
  // A variable name sets the variable back to 0 and leaves flags alone.
  f.Run(op::SYSRESET, "kidoku", -1);
  EXPECT_EQ(f.store.Get("kidoku"), 0);
  EXPECT_TRUE(f.store.GetFlag(0));
  // An unknown name takes no slot; no name and no value does nothing.
  std::vector<uint8_t> before = Image(f.store);
  f.Run(op::SYSRESET, "unknown", -1);
  f.Run(op::SYSRESET, "", -1);
  f.Run(op::SYSRESET, "", 32768);
  EXPECT_EQ(Image(f.store), before);
  EXPECT_EQ(f.writer.saves, 0);
}

TEST(SystemCommandsTest, SysGetAnswersInRet) {
  CommandFixture f;
  f.store.Set("alpha", "50");
  f.store.SetReadFlag(5);
  // A name takes precedence over the number: "ALPHA" with 1006 answers 50, and "missing" with 1005
  // answers 0 although flag 1005 is set by the read flag of message 5.
  struct Case {
    const char* name;
    int32_t value;
    int32_t ret;
  } cases[] = {
      {"", 1005, 1},    {"", 1006, 0},     {"", -1, 0},      {"", 99999, 0},
      {"alpha", -1, 50}, {"ALPHA", 1006, 50}, {"1005", -1, 1}, {"missing", 1005, 0},
  };
  for (const Case& c : cases) {
    // The preset 77 proves that an answer of 0 was really written and not just left over.
    f.memory.Set("ret", "77");
    f.Run(op::SYSGET, c.name, c.value);
    EXPECT_EQ(f.memory.Get("ret"), c.ret) << c.name << " " << c.value;
  }
  EXPECT_EQ(f.store.Lookup("ret"), -1);
  EXPECT_EQ(f.writer.saves, 0);
}

TEST(SystemCommandsTest, MissingObjectsAreSkipped) {
  // This game has no services at all, so each handler must cope with a null store and still let
  // the script go on.
  CGameSystem nothing;
  for (int32_t opcode : {op::SYSSET, op::SYSRESET, op::SYSGET}) {
    EXPECT_EQ(RunOn(nothing, opcode, "auto", 1005), kResultNext);
  }
  // A store without a writer still changes.
  CSystemStore store;
  GameServices services;
  services.store = &store;
  CGameSystem storeOnly(services);
  // With a name given, 1005 is a plain value for "auto" and not a flag number.
  RunOn(storeOnly, op::SYSSET, "auto", 1005);
  EXPECT_EQ(store.Get("auto"), 1005);
  RunOn(storeOnly, op::SYSGET, "auto", 1005);
  EXPECT_EQ(storeOnly.work.Get("ret"), 1005);
  EXPECT_EQ(store.Lookup("ret"), -1);
}

}  // namespace
