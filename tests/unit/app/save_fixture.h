// A small game for the save tests: a script, two pictures and a sound
// layer that records what it is asked to play, around a real engine. Set
// fills an engine with a state in every part of a save (pictures, a plain
// layer, a moved and faded object, text style, a script position several
// commands in, variables and flags, click regions, the engine block).
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/save_slots.h"
#include "engine/game_system.h"
#include "engine/script.h"
#include "engine/sound_commands.h"
#include "engine/system_store.h"
#include "graphics/hit_map.h"
#include "media/file_source.h"
#include "platform/byte_io.h"
#include "tests/support/bmp_file.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/memory_files.h"

namespace save_test {

using CMemoryFiles = CMemoryFilesOf<std::vector<uint8_t>>;

inline std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Every sound call, as text.
class CRecordingPlayer : public ISoundPlayer {
 public:
  explicit CRecordingPlayer(std::vector<std::string>& log) : log_(log) {}
  bool Play(int index, const char* name, uint8_t loop, int32_t volume) override {
    log_.push_back("Play " + std::to_string(index) + " " + name + " " + std::to_string(loop) + " " +
                   std::to_string(volume));
    return true;
  }
  void Pause(int, int) override {}
  void StopChannel(int index) override { log_.push_back("Stop " + std::to_string(index)); }
  void SetFadeRange(int, uint8_t, uint8_t) override {}
  void SetFadeStep(int, int8_t) override {}
  void SetVolume(int, int32_t) override {}
  void SetGain(int, int32_t) override {}
  void UpdateFades() override {}

 private:
  std::vector<std::string>& log_;
};

constexpr uint32_t kRed = 0xFFC00000u;
constexpr uint32_t kGreen = 0xFF00A000u;

// One engine with its files, store and sound layer.
struct CTestGame {
  CTestGame() {
    files.files["main.scx"] = Text("/WAIT [10]\r\n/WAIT [20]\r\n/WAIT [30]\r\n/WAIT [40]\r\n");
    files.files["sys.scx"] = Text("/WAIT [50]\r\n");
    files.files["bg\\room.bmp"] = SolidBmp(800, 600, kRed);
    files.files["chr\\a.bmp"] = SolidBmp(40, 30, kGreen);
    files.files["bgm\\m03.wav"] = {};
    files.files["bgm\\m04.wav"] = {};
    files.files["se\\se_002.wav"] = {};
    GameServices services;
    services.files = &files;
    services.store = &store;
    services.messageBox = &boxes;
    game = std::make_unique<CGameSystem>(services);
    sound = std::make_unique<CSoundCommands>(game->work, nullptr, &files,
                                             [this] { return std::make_unique<CRecordingPlayer>(soundLog); });
    services.sound = sound.get();
    game->SetServices(services);
    EXPECT_TRUE(game->script->LoadMainScript("main.scx"));
  }

  // A state in every part of a save.
  void Set() {
    CGameSystem& g = *game;
    ASSERT_TRUE(g.script->Advance(3, true));
    CSceneObject& bg = *g.ObjectAt(1);
    ASSERT_TRUE(bg.LoadLayer("bg\\room.bmp", 0, "", 100));
    bg.SetOpacity(255);
    CSceneObject& chr = *g.ObjectAt(5);
    ASSERT_TRUE(chr.LoadLayer("chr\\a.bmp", 0, "", 100));
    chr.MoveTo(100, 200);
    chr.SetOpacity(255);
    std::strcpy(chr.label, "hero");
    CSceneObject& panel = *g.ObjectAt(20);
    panel.Reset(CSceneObject::kKindPlain);
    ASSERT_TRUE(panel.Layer(1).Create(16, 8));
    panel.Layer(1).SetVisible(true);
    panel.Layer(1).colour = 0xFF102030u;
    panel.MoveTo(-3, 7);
    panel.SetOpacity(128);
    panel.text.SetText("abc");
    g.work.SetNumber("score", 42);
    g.work.SetFlag(7);
    g.hitMap.SetRegion(3, CRect(10, 20, 30, 40), 9);
    g.hitMap.x = 11;
    g.hitMap.y = 21;
    std::strcpy(g.commentText, "chapter two");
    std::strcpy(g.voiceFile, "voice\\00012.ogg");
    g.waitCounter = 1234;
    g.lastCode = 3;
    g.clickEndsWait = true;
    g.defaultObject = 5;
    g.buttonHigh = 40;
    g.buttonLow = 2;
    g.ComposeFrame();
  }

  CMemoryFiles files;
  CSystemStore store;
  CRecordingMessageBox boxes;
  std::vector<std::string> soundLog;
  std::unique_ptr<CGameSystem> game;
  std::unique_ptr<CSoundCommands> sound;
};

// Everything a save carries, taken from an engine through the parts' own
// writers, for comparing two engines.
struct EngineImage {
  std::vector<uint8_t> engineBlock, script, work, hitMap;
  std::vector<std::vector<uint8_t>> objects;
  bool operator==(const EngineImage&) const = default;
};

inline EngineImage Snapshot(const CGameSystem& g) {
  EngineImage image;
  CByteWriter engine;
  g.SaveEngineBlock(engine);
  image.engineBlock = engine.bytes();
  size_t size = 0;
  auto script = g.script->SaveState(&size);
  image.script.assign(script.get(), script.get() + size);
  image.work.resize(CWorkMemory::kImageSize);
  g.work.SaveImage(image.work.data());
  image.hitMap = g.hitMap.SaveRecord();
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) image.objects.push_back(g.ObjectAt(n)->SaveRecord());
  return image;
}

inline SaveSlotServices SlotsFor(CGameSystem* game) {
  SaveSlotServices services;
  services.game = game;
  return services;
}

}  // namespace save_test
