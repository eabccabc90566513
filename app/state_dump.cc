/*
 * Turns the state of a live engine into one indented JSON text and writes it to a file.
 * DumpStateJson builds a single object and fills it from one helper per subsystem, each of which
 * reads engine data and hands back a JSON value. Game texts are Shift-JIS, so nearly all of them
 * go through PutText, which adds the raw bytes in hex when the UTF-8 form would lose them. Parts
 * that may be missing, such as the timer, the store or the messages, become null or empty values,
 * so the keys stay in place. WriteStateFile builds the whole text before it opens the file.
 */
#include "app/state_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/message_log.h"
#include "app/tick_timer.h"
#include "engine/alias_table.h"
#include "engine/game_system.h"
#include "engine/message_text.h"
#include "engine/script.h"
#include "engine/system_store.h"
#include "media/archive_table.h"
#include "platform/platform.h"

namespace {

// Keys in the order they are written: the dump reads top-down.
using json = nlohmann::ordered_json;

// A fixed-size field up to its NUL; a field a save filled to the brim has
// none, so the size bounds it.
std::string_view Field(const char* text, size_t capacity) {
  // Null gives an empty view, so the result cannot tell an absent text from an empty one;
  // PutOptionalText tests for null first for that reason.
  return text ? std::string_view(text, strnlen(text, capacity)) : std::string_view();
}
// No size bounds this overload: the text must end in a NUL, or the read runs on past it.
std::string_view Field(const char* text) { return text ? std::string_view(text) : std::string_view(); }

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are taken as unsigned: as a negative char, 0x83 would shift to a negative index.
  // Here it gives digits 8 and 3, so "83".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Whether the UTF-8 form gives the same bytes back.
bool RoundTrips(std::string_view sjis, const std::string& utf8) { return platform::Utf8ToShiftJis(utf8) == sjis; }

// obj[key] = the text as UTF-8, and obj[key + "Bytes"] = its bytes in hex
// when the UTF-8 alone would lose them.
void PutText(json& obj, const std::string& key, std::string_view sjis) {
  std::string utf8 = platform::ShiftJisToUtf8(sjis);
  // Must be worked out before the next statement moves utf8 away.
  const bool lossless = RoundTrips(sjis, utf8);
  obj[key] = std::move(utf8);
  if (!lossless) obj[key + "Bytes"] = Hex(sjis);
}

// The same for a text that may be absent (null).
void PutOptionalText(json& obj, const std::string& key, const char* sjis) {
  if (sjis) {
    PutText(obj, key, Field(sjis));
  } else {
    // Null keeps "no text set" apart from a text that is set but empty, which is written as "".
    obj[key] = nullptr;
  }
}

// A braced list of pairs that each start with a string becomes a JSON object, not an array of
// arrays.
json Rect(const CRect& r) { return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}}; }

// "work"/"system" map every named variable to its value; "...Bytes" lists,
// in hex, the variables whose name or value the map cannot hold exactly.
template <typename Store>
void AddVariables(json& out, const Store& store, int flagCount, const char* key, const char* flagsKey) {
  // Sorted by name, as version 1 had them.
  std::map<std::string, std::string> sorted;
  json lossy = json::array();
  for (int i = 0; i < Store::kVariableCount; ++i) {
    const std::string_view name = Field(store.GetName(i), Store::kNameSize);
    // A slot without a name is treated as unused, even if it holds a value.
    if (name.empty()) continue;
    const std::string_view value = Field(store.GetText(i), Store::kValueSize);
    const std::string utf8Name = platform::ShiftJisToUtf8(name);
    const std::string utf8Value = platform::ShiftJisToUtf8(value);
    // emplace keeps the first entry, so when two slots decode to the same name the one with the
    // lower index wins.
    sorted.emplace(utf8Name, utf8Value);
    // One inexact half is enough: name and value then go in together, so the pair can be rebuilt
    // from the hex alone.
    if (!RoundTrips(name, utf8Name) || !RoundTrips(value, utf8Value))
      lossy.push_back({{"name", Hex(name)}, {"value", Hex(value)}});
  }
  json values = json::object();
  // The JSON object keeps insertion order, so walking the sorted map is what puts the names in
  // order in the output.
  for (auto& [name, value] : sorted) values[name] = std::move(value);
  json flags = json::array();
  for (int n = 0; n < flagCount; ++n) {
    // Flags are written as the numbers of those set: with only 2 and 5 set, the list is [2, 5].
    if (store.GetFlag(n)) flags.push_back(n);
  }
  out[key] = std::move(values);
  out[flagsKey] = std::move(flags);
  // The key appears only when something was lost, so its absence means that the map is exact.
  if (!lossy.empty()) out[std::string(key) + "Bytes"] = std::move(lossy);
}

json Frames(const CScript& script) {
  json frames = json::array();
  // FrameIndex is the index of the last frame in use, not a count, hence the inclusive bound; -1
  // would give an empty list.
  for (int i = 0; i <= script.FrameIndex(); ++i) {
    const ScriptFrame* f = script.Frame(i);
    if (!f) break;
    json frame;
    PutText(frame, "file", Field(f->fileName, ScriptFrame::kFileNameSize));
    frame["cursor"] = f->cursor;
    frame["callDepth"] = f->callDepth;
    json calls = json::array();
    // The depth is written above as it stands, while the copied entries also stop at the array's
    // size. A depth of 3 lists callStack[0] to callStack[2].
    for (int c = 0; c < f->callDepth && c < ScriptFrame::kCallStackSize; ++c) calls.push_back(f->callStack[c]);
    frame["labelCalls"] = std::move(calls);
    frames.push_back(std::move(frame));
  }
  return frames;
}

json Labels(const CScript& script) {
  json labels = json::array();
  for (int i = 0; i < CScript::kLabelCount; ++i) {
    const CScript::Label* l = script.GetLabel(i);
    // A negative index marks a slot that holds no label.
    if (!l || l->index < 0) continue;
    json label;
    PutText(label, "name", Field(l->name, CScript::kLabelNameSize));
    label["command"] = l->index;
    labels.push_back(std::move(label));
  }
  return labels;
}

// The version 1 summary of a shown object.
json ShownObject(int id, const CSceneObject& o) {
  // Layer names and the text are decoded directly here, without the hex form that PutText adds;
  // SceneObject writes the same texts through PutText.
  json layers = json::array();
  for (int l = 0; l < CSceneObject::kLayerCount; ++l)
    layers.push_back(platform::ShiftJisToUtf8(Field(o.Layer(l).Name(), CSurface::kNameSize)));
  return {{"id", id},
          {"x", o.x},
          {"y", o.y},
          {"opacity", o.GetOpacity()},
          {"layers", std::move(layers)},
          {"text", platform::ShiftJisToUtf8(Field(o.text.Text()))}};
}

json Layer(const CSurface& s) {
  json layer;
  // Layers that were not created are written too, so a layer's position in the array is its
  // number.
  layer["created"] = s.IsCreated();
  PutText(layer, "name", Field(s.Name(), CSurface::kNameSize));
  layer["x"] = s.x;
  layer["y"] = s.y;
  layer["width"] = s.Width();
  layer["height"] = s.Height();
  layer["opacity"] = s.opacity;
  layer["flags"] = s.flags;
  layer["visible"] = s.Visible();
  layer["useAlpha"] = s.UseAlpha();
  layer["edge"] = s.Edge();
  layer["shadow"] = s.Shadow();
  layer["colour"] = s.colour;
  layer["contentKind"] = s.contentKind;
  layer["filterType"] = s.filterType;
  layer["filterParams"] = {s.filterParams[0], s.filterParams[1], s.filterParams[2], s.filterParams[3]};
  return layer;
}

json TextStyle(const CTextStyle& t) {
  json style;
  style["colour"] = t.colour;
  PutText(style, "face", Field(t.face, CTextStyle::kFaceSize));
  style["size"] = t.size;
  // The comparison makes this a JSON true or false instead of a number.
  style["bold"] = t.bold != 0;
  style["italic"] = t.italic != 0;
  style["align"] = t.align;
  PutOptionalText(style, "text", t.Text());
  return style;
}

// DumpStateJson also runs this on a new object and compares the results, so each field written
// here helps decide whether an object appears in "scene". A field that differs between untouched
// objects would bring them all into the dump.
json SceneObject(int id, const CSceneObject& o) {
  json object;
  object["id"] = id;
  object["shown"] = o.IsShown();
  object["seen"] = o.IsSeen();
  object["kind"] = o.kind;
  object["state"] = o.state;
  object["pressState"] = o.pressState;
  object["activeButton"] = o.IsActiveButton();
  object["x"] = o.x;
  object["y"] = o.y;
  object["opacity"] = o.GetOpacity();
  PutText(object, "label", Field(o.label, CSceneObject::kLabelSize));
  object["move"] = {{"mode", o.moveMode}, {"speed", o.moveSpeed}, {"counter", o.moveCounter},
                    {"a", o.moveA},       {"b", o.moveB},         {"c", o.moveC},
                    {"d", o.moveD}};
  object["fade"] = {{"mode", o.fadeMode}, {"step", o.fadeStep}, {"max", o.fadeMax}, {"min", o.fadeMin}};
  object["textStyle"] = TextStyle(o.text);
  json layers = json::array();
  for (int l = 0; l < CSceneObject::kLayerCount; ++l) layers.push_back(Layer(o.Layer(l)));
  object["layers"] = std::move(layers);
  return object;
}

// Returns the active regions and replaces *pointer with the mouse and focus state of the same map.
json HitMap(const CHitMap& map, json* pointer) {
  json regions = json::array();
  for (int i = 0; i < CHitMap::kRegionCount; ++i) {
    if (!map.IsActive(i)) continue;
    json region = Rect(map.regions[i]);
    // Inactive regions are skipped, so the array position is not the region number; it has to be
    // written out.
    region["index"] = i;
    region["id"] = map.RegionId(i);
    regions.push_back(std::move(region));
  }
  *pointer = {{"event", map.event},
              {"held", map.held},
              {"x", map.x},
              {"y", map.y},
              {"region", map.region},
              {"previousRegion", map.previousRegion},
              {"focus", map.focus},
              {"previousFocus", map.previousFocus},
              {"pressX", map.pressX},
              {"pressY", map.pressY},
              {"pressRegion", map.pressRegion},
              {"changed", map.changed != 0}};
  return regions;
}

json Filters(const CFilterTable& table) {
  json filters = json::array();
  for (int i = 0; i < CFilterTable::kEntryCount; ++i) {
    const CFilterTable::Entry* e = table.EntryAt(i);
    if (!e || e->type == CFilterTable::kFreeEntry) continue;
    json filter;
    filter["entry"] = i;
    PutText(filter, "name", Field(e->name, CFilterTable::kNameSize));
    filter["type"] = e->type;
    filter["params"] = {e->params[0], e->params[1], e->params[2], e->params[3]};
    filters.push_back(std::move(filter));
  }
  return filters;
}

// A saved screen is a BMP: its size from the info header, when it has one.
json SavedScreens(const CGameSystem& game) {
  // Reads four bytes, low byte first: 20 03 00 00 in hex gives 0x320, or 800. The casts come
  // before the shifts because a byte promotes to int, and shifting a large one by 24 would reach
  // the sign bit. The caller must make sure that at + 3 is inside the buffer.
  auto word = [](const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
  };
  json screens = json::array();
  for (int i = 0; i < CGameSystem::kSavedScreenCount; ++i) {
    const std::vector<uint8_t>& bmp = game.savedScreens[i];
    json screen = {{"slot", i}, {"bytes", bmp.size()}};
    // Width sits at byte 18 and height at 22, four bytes each, so 26 bytes are the least that hold
    // both. An empty slot gets null for both and still takes its place in the list.
    if (bmp.size() >= 26) {
      screen["width"] = word(bmp, 18);
      screen["height"] = word(bmp, 22);
    } else {
      screen["width"] = nullptr;
      screen["height"] = nullptr;
    }
    screens.push_back(std::move(screen));
  }
  return screens;
}

json Archives(const IFileSource* files) {
  json archives = json::array();
  // The cast gives null for a null source and for a file source that is not an archive table;
  // either way the list is empty.
  const auto* table = dynamic_cast<const CArchiveTable*>(files);
  if (!table) return archives;
  for (int slot = 0; slot < kArchiveSlots; ++slot) {
    const CArchive* a = table->GetArchive(slot);
    if (!a) continue;
    json archive;
    archive["slot"] = slot;
    PutText(archive, "name", Field(a->name, kDiskFileNameSize));
    archive["entries"] = a->count;
    archive["bytes"] = a->fileSize();
    archives.push_back(std::move(archive));
  }
  return archives;
}

json AliasTable(const CAliasTable& table) {
  json entries = json::array();
  for (int i = 0; i < table.capacity(); ++i) {
    const CAliasTable::Entry* e = table.At(i);
    // Free entries are left out, and "index" keeps the real position of those that remain.
    if (!e || !e->used) continue;
    json entry;
    entry["index"] = i;
    PutText(entry, "name", e->name);
    PutOptionalText(entry, "value", e->Value());
    entry["number"] = e->number;
    entries.push_back(std::move(entry));
  }
  return entries;
}

json Aliases(const CAliasTables* tables) {
  // Null means that there are no tables at all, as opposed to tables with no entries.
  if (!tables) return nullptr;
  return {{"aliases", AliasTable(tables->aliases())},
          {"namePlates", AliasTable(tables->namePlates())},
          {"keyBindings", AliasTable(tables->keyBindings())}};
}

json Message(IMessageText* messages, const CSystemStore* store) {
  if (!messages) return nullptr;
  json out;
  out["newest"] = messages->Newest();
  out["oldest"] = messages->Oldest();
  out["current"] = messages->Current();
  // Typing progress is the controller's own, beyond what the engine asks of it.
  if (const auto* log = dynamic_cast<const CMessageLog*>(messages)) {
    out["typing"] = log->Typing();
    out["shownChars"] = log->ShownChars();
  } else {
    out["typing"] = nullptr;
    out["shownChars"] = nullptr;
  }
  out["typingNow"] = messages->TypingNow();
  out["idleTicks"] = messages->IdleTicks();
  out["voicePlaying"] = messages->VoicePlaying();
  json backlog = json::array();
  // A negative oldest serial means an empty backlog. Without this test, oldest and newest both at
  // -1 would run the inclusive loop once, for serial -1.
  if (messages->Oldest() >= 0) {
    for (int32_t serial = messages->Oldest(); serial <= messages->Newest(); ++serial) {
      json entry;
      entry["serial"] = serial;
      PutText(entry, "text", Field(messages->GetText(serial), CMessageLog::kTextSize));
      PutText(entry, "name", Field(messages->GetName(serial), CMessageLog::kNameSize));
      PutText(entry, "voice", Field(messages->GetVoice(serial), CMessageLog::kVoiceSize));
      const int32_t flag = messages->GetReadFlag(serial);
      entry["readFlag"] = flag;
      // The store is tested first, so without one each message counts as unread.
      entry["read"] = store != nullptr && store->GetFlag(flag);
      backlog.push_back(std::move(entry));
    }
  }
  out["backlog"] = std::move(backlog);
  return out;
}

json Timer(const CTickTimer* timer) {
  if (!timer) return nullptr;
  // Each atomic is loaded on its own, so the values need not belong to the same instant if the
  // timer changes between loads. A tick message of 0 is what counts as suspended.
  return {{"tickCount", timer->tickCount.load()},
          {"running", timer->running.load() != 0},
          {"posted", timer->posted.load() != 0},
          {"suspended", timer->tickMessage.load() == 0}};
}

}  // namespace

std::string DumpStateJson(const CGameSystem& game, const CSystemStore* store, const StateDumpExtras& extras) {
  json out;
  out["schema"] = kStateSchemaName;
  out["version"] = kStateSchemaVersion;
  out["tick"] = extras.tick;
  if (game.services.clock) {
    out["clockMs"] = game.services.clock->TickCount();
  } else {
    out["clockMs"] = nullptr;
  }
  out["timer"] = Timer(extras.timer);

  AddVariables(out, game.work, CWorkMemory::kFlagCount, "work", "workFlags");
  if (store) {
    AddVariables(out, *store, CSystemStore::kFlagCount, "system", "systemFlags");
  } else {
    // Without a store these keep the types AddVariables would write, an empty object and an empty
    // list, so a reader needs no null case.
    out["system"] = json::object();
    out["systemFlags"] = json::array();
  }

  out["lastCode"] = game.lastCode;
  out["waitCounter"] = game.waitCounter;
  out["clickEndsWait"] = game.clickEndsWait;
  out["defaultObject"] = game.defaultObject;
  out["autopilot"] = game.autopilot;
  out["autopilotStart"] = game.autopilotStart;
  out["interruptedCode"] = game.interruptedCode;
  out["fatalError"] = game.FatalError();
  out["focusIndex"] = game.focusIndex;
  out["buttonLow"] = game.buttonLow;
  out["buttonHigh"] = game.buttonHigh;
  PutText(out, "voiceFile", Field(game.voiceFile, CGameSystem::kVoiceFileSize));
  PutText(out, "dateText", Field(game.dateText, CGameSystem::kDateTextSize));
  PutText(out, "commentText", Field(game.commentText, CGameSystem::kCommentTextSize));
  PutText(out, "textRegister", Field(game.textRegister, CGameSystem::kTextRegisterSize));

  // The script is dereferenced without a test: the game passed in must already have one.
  out["frames"] = Frames(*game.script);
  out["labels"] = Labels(*game.script);

  // An object as new says nothing but its id: such objects are left out,
  // which keeps the dump of a small game small.
  json untouched = SceneObject(0, CSceneObject());
  json objects = json::array();
  json scene = json::array();
  // Object numbers start at 1 and include kObjectCount itself.
  for (int n = 1; n <= CGameSystem::kObjectCount; ++n) {
    const CSceneObject* o = game.ObjectAt(n);
    if (!o) continue;
    // "objects" holds shown objects in short form and "scene" holds changed ones in full, so a
    // shown, changed object is in both and a hidden, changed one only in "scene".
    if (o->IsShown()) objects.push_back(ShownObject(n, *o));
    json object = SceneObject(n, *o);
    // Giving the blank object the same id keeps the id out of the comparison; otherwise no object
    // would ever match.
    untouched["id"] = n;
    if (object != untouched) scene.push_back(std::move(object));
  }
  out["objects"] = std::move(objects);
  out["scene"] = std::move(scene);

  json pointer;
  // This call fills pointer, so it has to come before pointer is moved into the output.
  out["clickRegions"] = HitMap(game.hitMap, &pointer);
  out["pointer"] = std::move(pointer);
  if (const CMaskTransition* t = game.maskTransition.get()) {
    out["transition"] = {{"active", t->IsActive()},
                         {"maskSet", t->MaskSet()},
                         {"nextStep", t->NextStep()},
                         {"maskCount", t->MaskCount()}};
  } else {
    out["transition"] = nullptr;
  }
  out["filters"] = Filters(game.filters);
  out["savedScreens"] = SavedScreens(game);
  out["archives"] = Archives(game.services.files);
  out["aliases"] = Aliases(game.services.aliases);
  out["message"] = Message(game.services.messages, store);
  // Invalid UTF-8 cannot come out of the decoding; should it ever, it is
  // replaced rather than ending the dump.
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

bool WriteStateFile(const std::string& path, const CGameSystem& game, const CSystemStore* store,
                    std::string* error, const StateDumpExtras& extras) {
  std::string text = DumpStateJson(game, store, extras);
  text += '\n';
  // Binary mode keeps the line ends as they are, and an existing file is replaced.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands on the left so that it runs even after a failed write; with the operands
  // swapped, the file would stay open. Its result counts because buffered data may reach the disk
  // only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

std::string PeriodicStateFile(const std::string& directory, uint32_t tick) {
  // The longest name has 6 + 10 + 5 characters and a NUL, 22 bytes in all, even for the largest
  // 32-bit tick.
  char name[32];
  // Tick 600 gives state_00000600.json. The zero padding makes name order match tick order up to
  // 99999999.
  std::snprintf(name, sizeof name, "state_%08u.json", static_cast<unsigned>(tick));
  return directory + "/" + name;
}
