#include "app/state_dump.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/game_system.h"
#include "engine/script.h"
#include "engine/system_store.h"
#include "platform/platform.h"

namespace {

using nlohmann::json;

std::string Utf8(const char* sjis) { return platform::ShiftJisToUtf8(sjis ? sjis : ""); }

template <typename Store>
void AddVariables(const Store& store, int flagCount, json& values, json& flags) {
  values = json::object();
  for (int i = 0; i < Store::kVariableCount; ++i) {
    const char* name = store.GetName(i);
    if (name && *name) values[Utf8(name)] = Utf8(store.GetText(i));
  }
  flags = json::array();
  for (int n = 0; n < flagCount; ++n) {
    if (store.GetFlag(n)) flags.push_back(n);
  }
}

}  // namespace

std::string DumpStateJson(const CGameSystem& game, const CSystemStore* store) {
  json out;
  AddVariables(game.work, CWorkMemory::kFlagCount, out["work"], out["workFlags"]);
  if (store) {
    AddVariables(*store, CSystemStore::kFlagCount, out["system"], out["systemFlags"]);
  } else {
    out["system"] = json::object();
    out["systemFlags"] = json::array();
  }
  out["lastCode"] = game.lastCode;
  out["waitCounter"] = game.waitCounter;
  out["clickEndsWait"] = game.clickEndsWait;
  out["defaultObject"] = game.defaultObject;
  out["autopilot"] = game.autopilot;
  out["fatalError"] = game.FatalError();

  json frames = json::array();
  const CScript& script = *game.script;
  for (int i = 0; i <= script.FrameIndex(); ++i) {
    const ScriptFrame* f = script.Frame(i);
    if (!f) break;
    frames.push_back({{"file", Utf8(f->fileName)}, {"cursor", f->cursor}, {"callDepth", f->callDepth}});
  }
  out["frames"] = frames;

  json objects = json::array();
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    const CSceneObject* o = game.ObjectAt(n);
    if (!o || !o->IsShown()) continue;
    json layers = json::array();
    for (int l = 0; l < CSceneObject::kLayerCount; ++l) layers.push_back(Utf8(o->Layer(l).Name()));
    objects.push_back({{"id", n},
                       {"x", o->x},
                       {"y", o->y},
                       {"opacity", o->GetOpacity()},
                       {"layers", layers},
                       {"text", Utf8(o->text.Text())}});
  }
  out["objects"] = objects;
  return out.dump(2);
}

bool WriteStateFile(const std::string& path, const CGameSystem& game, const CSystemStore* store,
                    std::string* error) {
  std::string text = DumpStateJson(game, store);
  text += '\n';
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}
