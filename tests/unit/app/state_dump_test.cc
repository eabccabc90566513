// The state dump of an engine built in the test: Shift-JIS texts as UTF-8
// with their bytes kept where UTF-8 loses them, fixed fields bounded by their
// size, the backlog ring and the services that may be missing.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/message_log.h"
#include "app/state_dump.h"
#include "engine/alias_table.h"
#include "engine/game_system.h"
#include "engine/system_store.h"

namespace {

using nlohmann::json;

json Dump(const CGameSystem& game, const CSystemStore* store = nullptr, const StateDumpExtras& extras = {}) {
  return json::parse(DumpStateJson(game, store, extras));
}

TEST(StateDump, TextsAreUtf8AndKeepTheirBytesWhereUtf8LosesThem) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string utf8;
    const char* bytes;  // null: no "...Bytes" field
  } cases[] = {
      {"ascii", "hello", "hello", nullptr},
      {"two-byte kana and kanji", "\x82\xB1\x82\xF1\x93\xFA", "こん日", nullptr},
      {"half-width kana", "\xB1\xB2", "ｱｲ", nullptr},
      {"an unassigned lead byte", "a\x85\x40z", "a?z", "6185407a"},
      {"a lead byte cut off at the end", "ab\x82", "ab?", "616282"},
      // An IBM extension kanji with a second, NEC code: UTF-8 gives the other back.
      {"a character with two codes", "\xED\x40", "纊", "ed40"},
      {"empty", "", "", nullptr},
  };
  for (const Case& c : cases) {
    CGameSystem game;
    std::memset(game.textRegister, 0, sizeof game.textRegister);
    std::memcpy(game.textRegister, c.sjis.data(), c.sjis.size());
    const json j = Dump(game);
    EXPECT_EQ(j["textRegister"], c.utf8) << c.what;
    if (c.bytes) {
      EXPECT_EQ(j.value("textRegisterBytes", ""), c.bytes) << c.what;
    } else {
      EXPECT_FALSE(j.contains("textRegisterBytes")) << c.what;
    }
  }
}

TEST(StateDump, FieldsFilledToTheBrimEndAtTheirSize) {
  // A save may leave a field without its NUL; the next field must not run in.
  CGameSystem game;
  std::memset(game.dateText, 'D', sizeof game.dateText);
  std::memset(game.commentText, 'C', sizeof game.commentText);
  std::memset(game.voiceFile, 'V', sizeof game.voiceFile);
  const json j = Dump(game);
  EXPECT_EQ(j["dateText"], std::string(CGameSystem::kDateTextSize, 'D'));
  EXPECT_EQ(j["commentText"], std::string(CGameSystem::kCommentTextSize, 'C'));
  EXPECT_EQ(j["voiceFile"], std::string(CGameSystem::kVoiceFileSize, 'V'));
}

TEST(StateDump, VariablesThatDoNotDecodeAreListedInHex) {
  CGameSystem game;
  CSystemStore store;
  game.work.Set("plain", "12");
  game.work.Set("\x93\xFA", "\x85\x40");  // 日 = a value with no character
  store.Set("speed", "100");
  const json j = Dump(game, &store);
  EXPECT_EQ(j["work"]["plain"], "12");
  EXPECT_EQ(j["work"]["日"], "?");
  ASSERT_TRUE(j.contains("workBytes"));
  EXPECT_EQ(j["workBytes"], json::parse(R"([{"name": "93fa", "value": "8540"}])"));
  EXPECT_EQ(j["system"]["speed"], "100");
  EXPECT_FALSE(j.contains("systemBytes"));
}

TEST(StateDump, TheBacklogRingFromOldestToNewestWithReadFlags) {
  CGameSystem game;
  CSystemStore store;
  MessageLogServices services;
  services.store = &store;
  CMessageLog log(services);
  game.services.messages = &log;
  // 105 messages: the ring of 100 has dropped the first five.
  for (int n = 0; n < 105; ++n) {
    const std::string text = "line" + std::to_string(n);
    log.AddMessage(text.c_str(), n, n % 2 ? "\x83\x41\x83\x93" : "", n == 104 ? "v104" : "");  // アン
  }
  store.SetReadFlag(103);
  const json j = Dump(game, &store);
  const json& m = j["message"];
  EXPECT_EQ(m["oldest"], 5);
  EXPECT_EQ(m["newest"], 104);
  EXPECT_EQ(m["current"], 104);
  ASSERT_EQ(m["backlog"].size(), 100u);
  EXPECT_EQ(m["backlog"][0]["serial"], 5);
  EXPECT_EQ(m["backlog"][0]["text"], "line5");
  EXPECT_EQ(m["backlog"][0]["name"], "アン");
  const json& last = m["backlog"][99];
  EXPECT_EQ(last["serial"], 104);
  EXPECT_EQ(last["name"], "");
  EXPECT_EQ(last["voice"], "v104");
  EXPECT_EQ(last["readFlag"], 1104);
  EXPECT_FALSE(last["read"]);
  EXPECT_TRUE(m["backlog"][98]["read"]);
}

TEST(StateDump, MissingServicesGiveNullsAndObjectsAsNewAreLeftOut) {
  CGameSystem game;
  game.ObjectAt(7)->x = 33;
  game.ObjectAt(12)->Layer(2).opacity = 9;
  StateDumpExtras extras;
  extras.tick = 42;
  const json j = Dump(game, nullptr, extras);
  EXPECT_EQ(j["schema"], kStateSchemaName);
  EXPECT_EQ(j["version"], kStateSchemaVersion);
  EXPECT_EQ(j["tick"], 42);
  EXPECT_TRUE(j["clockMs"].is_null());
  EXPECT_TRUE(j["timer"].is_null());
  EXPECT_TRUE(j["message"].is_null());
  EXPECT_TRUE(j["aliases"].is_null());
  EXPECT_EQ(j["archives"], json::array());
  EXPECT_EQ(j["system"], json::object());
  // Nothing is shown, yet the two objects that were changed are in the
  // scene, in id order; the other 48 stand as new.
  EXPECT_EQ(j["objects"], json::array());
  ASSERT_EQ(j["scene"].size(), 2u);
  EXPECT_EQ(j["scene"][0]["id"], 7);
  EXPECT_EQ(j["scene"][0]["x"], 33);
  EXPECT_FALSE(j["scene"][0]["shown"]);
  EXPECT_EQ(j["scene"][1]["id"], 12);
  EXPECT_EQ(j["scene"][1]["layers"][2]["opacity"], 9);
  EXPECT_FALSE(j["scene"][1]["layers"][2]["created"]);
}

TEST(StateDump, AliasEntriesWithAndWithoutValues) {
  CGameSystem game;
  CAliasTables aliases;
  game.services.aliases = &aliases;
  ASSERT_TRUE(aliases.aliases().Add("bg", "pictures\\bg", 0));
  ASSERT_TRUE(aliases.namePlates().Add("ann", "\x83\x41\x83\x93", 3));
  ASSERT_TRUE(aliases.keyBindings().Add("skip", nullptr, 0x53));
  const json j = Dump(game);
  EXPECT_EQ(j["aliases"]["aliases"], json::parse(R"([{"index":0,"name":"bg","value":"pictures\\bg","number":0}])"));
  EXPECT_EQ(j["aliases"]["namePlates"][0]["value"], "アン");
  EXPECT_EQ(j["aliases"]["namePlates"][0]["number"], 3);
  EXPECT_TRUE(j["aliases"]["keyBindings"][0]["value"].is_null());
  EXPECT_EQ(j["aliases"]["keyBindings"][0]["number"], 0x53);
}

}  // namespace
