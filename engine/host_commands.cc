// The host commands: what a script asks of the program around the engine
// (text entry, saves, the screen mode, movies, archives, external programs
// and the system data file). Each one maps its arguments onto the host's
// narrow interface; without a host (a bare engine) they do nothing and the
// script goes on.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/command.h"
#include "engine/game_system.h"
#include "engine/keywords.h"
#include "engine/message_commands_internal.h"
#include "engine/script.h"
#include "engine/script_args.h"
#include "engine/host_commands.h"
#include "engine/host_services.h"
#include "engine/system_variable_commands.h"
#include "engine/system_store.h"
#include "graphics/scene_object.h"

namespace {

// "未使用": the date and comment of a slot without data.
constexpr const char kUnusedSlot[] = "\x96\xA2\x8E\x67\x97\x70";
// The names of the Windows versions 0..10 that "os" shows.
constexpr const char* kWindowsNames[] = {
    "\x95\x73\x96\xBE",  // 不明
    "3.1", "95", "95OSR2", "98", "98SE", "ME", "NT3.5", "NT4.0", "2000", "XP",
};
constexpr int kWindowsNameCount = static_cast<int>(sizeof kWindowsNames / sizeof kWindowsNames[0]);

// The slot picture of a slot without data.
constexpr int32_t kThumbWidth = 112;
constexpr int32_t kThumbHeight = 84;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// SCANDATA's text below the picture.
constexpr uint8_t kScanTextSize = 14;
constexpr int32_t kScanTextArea[4] = {0, 90, 114, 124};
constexpr int32_t kDefaultRebuildSlot = 9;
constexpr int32_t kDefaultEditLimit = 4;
constexpr size_t kSaveNameSize = 32;

IHostServices* Host(CommandContext& ctx) { return ctx.game.services.host; }

bool Given(const char* s) { return s && s[0] != '\0'; }
bool KeyIs(const char* key, const char* name) { return variable_text::EqualIgnoringCase(key, name); }

// Copies text into a fixed field, cut at a whole character of real
// Shift-JIS (the rule of stored texts).
void CopyField(char* dest, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = text ? variable_text::FittingLength(text, size - 1) : 0;
  if (n) std::memmove(dest, text, n);
  dest[n] = '\0';
}
template <size_t N>
void CopyField(char (&dest)[N], const char* text) {
  CopyField(dest, N, text);
}

// The box's text, or the empty text for an empty box (or none).
const char* EditText(IHostServices* host) {
  const char* text = host ? host->EditGetText() : nullptr;
  return text ? text : "";
}

// "save%d%d.dat" of the pair: page and place.
void SaveFileName(char (&name)[kSaveNameSize], int32_t page, int32_t place) {
  std::snprintf(name, sizeof name, "save%d%d.dat", page, place);
}

bool HasPair(const ScriptArgs& a) { return a.pair1 != -1; }

// ---- system text ----

int CmdGetSysText(CommandContext& ctx) {
  const ScriptArgs& a = ctx.args;
  IHostServices* host = Host(ctx);
  const char* key = a.string2;
  if (KeyIs(key, "savetime")) {
    const char* date = host ? host->SlotDate(a.value) : nullptr;
    message_detail::AppendTextRegister(ctx.game, date ? date : kEmptySlotDate);
  } else if (KeyIs(key, "coment")) {
    const char* comment = host ? host->SlotComment(a.value) : nullptr;
    message_detail::AppendTextRegister(ctx.game, comment ? comment : kUnusedSlot);
  } else if (KeyIs(key, "nowtime")) {
    if (host) {
      char date[CGameSystem::kDateTextSize] = {};
      host->StampDate(date, sizeof date);
      message_detail::AppendTextRegister(ctx.game, date);
    }
  } else if (KeyIs(key, "layertext")) {
    if (ctx.a && ctx.a->text.HasText()) message_detail::AppendTextRegister(ctx.game, ctx.a->text.Text());
  } else if (KeyIs(key, "os")) {
    const int version = host ? host->WindowsVersion() : 0;
    ctx.game.work.SetNumber("ret", version);
    // Numbers beyond the table have no name.
    if (ctx.a && version >= 0 && version < kWindowsNameCount) {
      message_detail::AppendTextRegister(ctx.game, kWindowsNames[version]);
    }
  } else if (KeyIs(key, "directx")) {
    ctx.game.work.SetNumber("ret", host ? host->DirectXMajor() : 0);
  }
  return kResultNext;
}

// ---- text entry ----

int CmdEditOpen(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  const ScriptArgs& a = ctx.args;
  if (ctx.a) {
    CSceneObject& obj = *ctx.a;
    const CRect area = obj.ScreenBounds(CSceneObject::kTextLayer);
    if (area.Width() == 0) return kResultNext;
    host->EditMove(area.left, area.top, area.Width(), area.Height());
    // A font size of 0 would divide by nothing: the box then has no limit
    // of its own.
    const int size = obj.text.size;
    host->EditSetLimit(size > 0 ? area.Width() / size * 2 : 0);
    host->EditSetFont(obj.text.face, size, obj.text.bold != 0, obj.text.italic != 0);
    if (obj.text.HasText()) host->EditSetText(obj.text.Text());
  } else {
    host->EditMove(a.box[0], a.box[1], a.box[2], a.box[3]);
    host->EditSetLimit(a.value == -1 ? kDefaultEditLimit : a.value);
    host->EditSetText(Given(a.string2) ? a.string2 : ctx.game.textRegister);
  }
  host->EditShow(true);
  return kResultNext;
}

int CmdEditFont(CommandContext& ctx) {
  // A missing pair reads -1 -1, which is "not 0": bold and italic.
  if (IHostServices* host = Host(ctx)) {
    host->EditSetFont(ctx.args.string2, ctx.args.value, ctx.args.pair1 != 0, ctx.args.pair2 != 0);
  }
  return kResultNext;
}

int CmdEditClose(CommandContext& ctx) {
  if (IHostServices* host = Host(ctx)) host->EditShow(false);
  return kResultNext;
}

int CmdEditAttach(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  const char* text = EditText(host);
  if (ctx.a) {
    ctx.a->RenderText(text);
  } else {
    message_detail::SetTextRegister(ctx.game, text);
  }
  return kResultNext;
}

int CmdEditGet(CommandContext& ctx) {
  const char* text = Host(ctx) ? Host(ctx)->EditGetText() : nullptr;
  CWorkMemory& work = ctx.game.work;
  if (Given(text)) {
    work.SetNumber("exec", 1);
    work.Set("ret", text);  // the variable keeps its first 15 bytes
  } else {
    work.SetNumber("exec", 0);
    work.SetNumber("ret", 0);
  }
  return kResultNext;
}

int CmdEntry(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  CWorkMemory& work = ctx.game.work;
  // Without a "name" variable the dialog starts empty and its answer makes
  // one (when the store has room).
  const int slot = work.Lookup("name");
  const bool hasName = slot >= 0 && slot < CWorkMemory::kVariableCount;
  const std::string current = hasName ? work.GetText(slot) : "";
  std::string typed;
  if (!host->RunNameDialog(ctx.args.pair1, ctx.args.pair2, current.c_str(), &typed)) return kResultNext;
  work.Set("name", typed.c_str());
  return kResultNext;
}

int CmdAtcDate(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  CGameSystem& game = ctx.game;
  const char* recorded = host->SlotData(ctx.args.value) ? host->SlotDate(ctx.args.value) : nullptr;
  if (recorded) {
    CopyField(game.dateText, recorded);
  } else {
    host->StampDate(game.dateText, sizeof game.dateText);
  }
  if (ctx.a) {
    ctx.a->RenderText(game.dateText);
  } else if (!recorded) {
    CopyField(game.dateText, EditText(host));
  }
  return kResultNext;
}

int CmdAtcComent(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  CGameSystem& game = ctx.game;
  const char* recorded = host->SlotData(ctx.args.value) ? host->SlotComment(ctx.args.value) : nullptr;
  if (recorded) CopyField(game.commentText, recorded);
  if (ctx.a) {
    ctx.a->RenderText(game.commentText);
  } else if (!recorded) {
    CopyField(game.commentText, EditText(host));
  }
  return kResultNext;
}

// ---- save data ----

int CmdSaveData(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  const ScriptArgs& a = ctx.args;
  if (HasPair(a)) {
    if (Given(a.string2)) CopyField(ctx.game.commentText, a.string2);
    char name[kSaveNameSize];
    SaveFileName(name, a.pair1, a.pair2);
    // A save that fails has said why and keeps the file's last save; the
    // script goes on either way, as it has no way to ask.
    static_cast<void>(host->WriteSlot(a.value, name));
  } else if (Given(a.string1)) {
    if (a.value != -1) {
      static_cast<void>(host->WriteSlot(a.value, a.string1));
    } else {
      static_cast<void>(host->WriteCapture(a.string1));
    }
  } else if (a.value != -1) {
    // An empty slot is what a failed capture leaves; loading it does nothing.
    static_cast<void>(host->CaptureToSlot(a.value));
  }
  return kResultNext;
}

int CmdLoadData(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  // Read everything now: a restored game replaces the parsed arguments.
  const ScriptArgs a = ctx.args;
  if (HasPair(a)) {
    char name[kSaveNameSize];
    SaveFileName(name, a.pair1, a.pair2);
    const bool read = host && host->ReadSlot(a.value, name);
    ctx.game.work.SetNumber("ret", read ? 10 * a.pair1 + a.pair2 : -1);
    return kResultNext;
  }
  if (!host) return kResultNext;
  if (Given(a.string1)) {
    // A file that cannot be read leaves the slot empty, which later loads
    // of it pass over.
    static_cast<void>(host->ReadSlot(a.value, a.string1));
    return kResultNext;
  }
  if (a.value == -1) return kResultNext;
  // A slot that cannot be applied leaves the game as it was, standing after
  // this command.
  if (!host->ApplySlotGame(a.value)) return kResultNext;
  if (ctx.game.lastCode == kResultChoice) return kResultChoice;
  // The restored command runs again.
  ctx.game.script->RepeatCurrent();
  return kResultNext;
}

int CmdRestore(CommandContext& ctx) {
  // An empty or unusable slot leaves the picture as it is.
  if (IHostServices* host = Host(ctx)) static_cast<void>(host->ApplySlotScene(ctx.args.value));
  return kResultNext;
}

int CmdRebuild(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  const int32_t slot = ctx.args.value == -1 ? kDefaultRebuildSlot : ctx.args.value;
  // The object as written: the default object does not apply.
  const int32_t target = ctx.args.target1;
  if (!ctx.game.ObjectAt(target) || !host->SlotData(slot)) return kResultNext;
  // A slot picture that cannot be rebuilt leaves the object as it is.
  static_cast<void>(host->RebuildScreen(slot, target));
  return kResultNext;
}

// A layer of the slot picture's size, shown and filled.
void BlankLayer(CSceneObject& obj, int n, uint32_t colour) {
  CSurface* layer = obj.LayerAt(n);
  if (!layer) return;
  // The thumbnail size is always within budget.
  static_cast<void>(layer->Create(kThumbWidth, kThumbHeight));
  layer->SetVisible(true);
  layer->Fill(colour);
}

int CmdSamnail(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  IHostServices* host = Host(ctx);
  CSceneObject& obj = *ctx.a;
  obj.Reset(CSceneObject::kKindPlain);
  const uint8_t* record = host ? host->SlotData(ctx.args.value) : nullptr;
  if (record) {
    // The record begins with its thumbnail picture.
    // A thumbnail that does not decode leaves the layer empty.
    static_cast<void>(obj.LoadLayerData(record, host->SlotSize(ctx.args.value), 0));
    ctx.game.work.SetNumber("ret", 1);
  } else {
    BlankLayer(obj, 0, kWhite);
    ctx.game.work.SetNumber("ret", 0);
  }
  obj.MarkDirty();
  return kResultNext;
}

int CmdScanData(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  IHostServices* host = Host(ctx);
  CSceneObject& obj = *ctx.a;
  const int32_t slot = ctx.args.value;
  obj.Reset(CSceneObject::kKindButton);
  const uint8_t* record = host ? host->SlotData(slot) : nullptr;
  std::string caption;
  if (record) {
    obj.SetState(CSceneObject::kStateNormal);
    obj.OnMouseMove(ctx.game.hitMap.x, ctx.game.hitMap.y);
    const uint32_t size = host->SlotSize(slot);
    // A thumbnail that does not decode leaves the layer empty.
    static_cast<void>(obj.LoadLayerData(record, size, 0));
    static_cast<void>(obj.LoadLayerData(record, size, 1));
    obj.FrameLayer(kWhite, nullptr, 1);
    ctx.game.work.SetNumber("ret", 1);
    const char* date = host->SlotDate(slot);
    const char* comment = host->SlotComment(slot);
    caption = std::string(date ? date : "") + "\n" + (comment ? comment : "");
  } else {
    obj.SetState(CSceneObject::kStateSelected);
    BlankLayer(obj, 0, 0);
    BlankLayer(obj, 1, 0);
    ctx.game.work.SetNumber("ret", 0);
    caption = kUnusedSlot;
  }
  CTextStyle& style = obj.text;
  style.colour = kWhite;
  style.SetFace(CTextStyle::kDefaultFace);
  style.size = kScanTextSize;
  style.bold = 1;
  style.italic = 0;
  style.align = CTextStyle::kAlignLeft;
  obj.SetTextArea(CRect(kScanTextArea[0], kScanTextArea[1], kScanTextArea[2], kScanTextArea[3]));
  obj.RenderText(caption.c_str());
  obj.SetOpacity(255);
  obj.MarkDirty();
  return kResultNext;
}

// ---- system ----

int CmdScreenMode(CommandContext& ctx) {
  // Any other value leaves the mode as it is.
  const int32_t v = ctx.args.value;
  // A refused switch leaves the mode as it is.
  if (v == 0 || v == 1) static_cast<void>(SwitchScreenMode(Host(ctx), ctx.game.services.store, v == 1));
  return kResultNext;
}

int CmdMovie(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  // Nothing could ever end the wait without a host to play the movie.
  if (!host || !host->StartMovie(ctx.args.string1)) return kResultNext;
  return kResultMovie;
}

int CmdArchive(CommandContext& ctx) {
  // A failed build has said why; the game goes on without the archive.
  if (IHostServices* host = Host(ctx); host && Given(ctx.args.string1))
    static_cast<void>(host->BuildArchive(ctx.args.string1));
  return kResultNext;
}

int CmdOpenArchive(CommandContext& ctx) {
  // An archive that cannot be opened leaves the names to the disk.
  if (IHostServices* host = Host(ctx); host && Given(ctx.args.string1))
    static_cast<void>(host->AddArchive(ctx.args.string1));
  return kResultNext;
}

int CmdSystemBoot(CommandContext& ctx) {
  IHostServices* host = Host(ctx);
  if (!host) return kResultNext;
  const char* key = ctx.args.string2;
  if (KeyIs(key, "sound")) {
    host->SoundOn();
  } else if (KeyIs(key, "screen")) {
    host->DisplayOn();
  } else if (KeyIs(key, "dragdrop")) {
    host->AcceptDroppedFiles();
  }
  return kResultNext;
}

int CmdShellExec(CommandContext& ctx) {
  // With a value the script stands still until the started program ends;
  // the program's loop goes on meanwhile (the window repaints and closes), as
  // it does while a movie plays, and the program's end resumes the script.
  if (IHostServices* host = Host(ctx); host && Given(ctx.args.string1)) {
    const bool wait = ctx.args.value != -1;
    if (host->OpenExternal(ctx.args.string1, wait) && wait) return kResultMovie;
  }
  return kResultNext;
}

int CmdReadSysDat(CommandContext& ctx) {
  ISystemDataWriter* data = ctx.game.services.systemData;
  const bool read = data && Given(ctx.args.string1) && data->LoadSystemData(ctx.args.string1);
  ctx.game.work.SetNumber("ret", read ? 1 : 0);
  return kResultNext;
}

constexpr CommandEntry kHostCommands[] = {
    {op::GETSYSTEXT, &CmdGetSysText}, {op::EDITOPEN, &CmdEditOpen},
    {op::EDITFONT, &CmdEditFont},     {op::EDITCLOSE, &CmdEditClose},
    {op::EDITATTACH, &CmdEditAttach}, {op::EDITGET, &CmdEditGet},
    {op::ENTRY, &CmdEntry},           {op::ATCDATE, &CmdAtcDate},
    {op::ATCCOMENT, &CmdAtcComent},   {op::SAVEDATA, &CmdSaveData},
    {op::LOADDATA, &CmdLoadData},     {op::RESTORE, &CmdRestore},
    {op::REBUILD, &CmdRebuild},       {op::SAMNAIL, &CmdSamnail},
    {op::SCANDATA, &CmdScanData},     {op::SCREENMODE, &CmdScreenMode},
    {op::MOVIE, &CmdMovie},           {op::ARCHIVE, &CmdArchive},
    {op::OPENARCHIVE, &CmdOpenArchive}, {op::SYSTEMBOOT, &CmdSystemBoot},
    {op::SHELLEXEC, &CmdShellExec},   {op::READSYSDAT, &CmdReadSysDat},
};

}  // namespace

std::span<const CommandEntry> HostCommands() { return kHostCommands; }

bool SwitchScreenMode(IHostServices* host, CSystemStore* store, bool full) {
  if (!host || !host->HasDisplay() || host->IsFullScreen() == full) return false;
  // A switch that fails changes nothing, so "full" keeps the mode on show.
  if (!host->ToggleFullScreen()) return false;
  if (store) store->SetNumber("full", full ? 1 : 0);
  return true;
}
