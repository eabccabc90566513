// The commands that reach the shell: text entry, saves, the screen mode,
// movies, archives, external programs and the system data file. Each one
// maps its arguments onto the shell's narrow interface; without a shell
// (a bare engine) they do nothing and the script goes on.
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
#include "engine/shell_commands.h"
#include "engine/shell_services.h"
#include "engine/system_commands.h"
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

IShellServices* Shell(CommandContext& ctx) { return ctx.game.services.shell; }

bool Given(const char* s) { return s && s[0] != '\0'; }
bool KeyIs(const char* key, const char* name) { return variable_text::EqualIgnoringCase(key, name); }

// Copies text into a fixed field, cut at a whole character.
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
const char* EditText(IShellServices* shell) {
  const char* text = shell ? shell->EditGetText() : nullptr;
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
  IShellServices* shell = Shell(ctx);
  const char* key = a.string2;
  if (KeyIs(key, "savetime")) {
    const char* date = shell ? shell->SlotDate(a.value) : nullptr;
    message_detail::AppendTextRegister(ctx.game, date ? date : kEmptySlotDate);
  } else if (KeyIs(key, "coment")) {
    const char* comment = shell ? shell->SlotComment(a.value) : nullptr;
    message_detail::AppendTextRegister(ctx.game, comment ? comment : kUnusedSlot);
  } else if (KeyIs(key, "nowtime")) {
    if (shell) {
      char date[CGameSystem::kDateTextSize] = {};
      shell->StampDate(date, sizeof date);
      message_detail::AppendTextRegister(ctx.game, date);
    }
  } else if (KeyIs(key, "layertext")) {
    if (ctx.a && ctx.a->text.HasText()) message_detail::AppendTextRegister(ctx.game, ctx.a->text.Text());
  } else if (KeyIs(key, "os")) {
    const int version = shell ? shell->WindowsVersion() : 0;
    ctx.game.work.SetNumber("ret", version);
    // Numbers beyond the table have no name.
    if (ctx.a && version >= 0 && version < kWindowsNameCount) {
      message_detail::AppendTextRegister(ctx.game, kWindowsNames[version]);
    }
  } else if (KeyIs(key, "directx")) {
    ctx.game.work.SetNumber("ret", shell ? shell->DirectXMajor() : 0);
  }
  return kResultNext;
}

// ---- text entry ----

int CmdEditOpen(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  const ScriptArgs& a = ctx.args;
  if (ctx.a) {
    CSceneObject& obj = *ctx.a;
    const CRect area = obj.ScreenBounds(CSceneObject::kTextLayer);
    if (area.Width() == 0) return kResultNext;
    shell->EditMove(area.left, area.top, area.Width(), area.Height());
    // A font size of 0 would divide by nothing: the box then has no limit
    // of its own.
    const int size = obj.text.size;
    shell->EditSetLimit(size > 0 ? area.Width() / size * 2 : 0);
    shell->EditSetFont(obj.text.face, size, obj.text.bold != 0, obj.text.italic != 0);
    if (obj.text.HasText()) shell->EditSetText(obj.text.Text());
  } else {
    shell->EditMove(a.box[0], a.box[1], a.box[2], a.box[3]);
    shell->EditSetLimit(a.value == -1 ? kDefaultEditLimit : a.value);
    shell->EditSetText(Given(a.string2) ? a.string2 : ctx.game.textRegister);
  }
  shell->EditShow(true);
  return kResultNext;
}

int CmdEditFont(CommandContext& ctx) {
  // A missing pair reads -1 -1, which is "not 0": bold and italic.
  if (IShellServices* shell = Shell(ctx)) {
    shell->EditSetFont(ctx.args.string2, ctx.args.value, ctx.args.pair1 != 0, ctx.args.pair2 != 0);
  }
  return kResultNext;
}

int CmdEditClose(CommandContext& ctx) {
  if (IShellServices* shell = Shell(ctx)) shell->EditShow(false);
  return kResultNext;
}

int CmdEditAttach(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  const char* text = EditText(shell);
  if (ctx.a) {
    ctx.a->RenderText(text);
  } else {
    message_detail::SetTextRegister(ctx.game, text);
  }
  return kResultNext;
}

int CmdEditGet(CommandContext& ctx) {
  const char* text = Shell(ctx) ? Shell(ctx)->EditGetText() : nullptr;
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
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  CWorkMemory& work = ctx.game.work;
  // Without a "name" variable the dialog starts empty and its answer makes
  // one (when the store has room).
  const int slot = work.Lookup("name");
  const bool hasName = slot >= 0 && slot < CWorkMemory::kVariableCount;
  const std::string current = hasName ? work.GetText(slot) : "";
  std::string typed;
  if (!shell->RunNameDialog(ctx.args.pair1, ctx.args.pair2, current.c_str(), &typed)) return kResultNext;
  work.Set("name", typed.c_str());
  return kResultNext;
}

int CmdAtcDate(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  CGameSystem& game = ctx.game;
  const char* recorded = shell->SlotData(ctx.args.value) ? shell->SlotDate(ctx.args.value) : nullptr;
  if (recorded) {
    CopyField(game.dateText, recorded);
  } else {
    shell->StampDate(game.dateText, sizeof game.dateText);
  }
  if (ctx.a) {
    ctx.a->RenderText(game.dateText);
  } else if (!recorded) {
    CopyField(game.dateText, EditText(shell));
  }
  return kResultNext;
}

int CmdAtcComent(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  CGameSystem& game = ctx.game;
  const char* recorded = shell->SlotData(ctx.args.value) ? shell->SlotComment(ctx.args.value) : nullptr;
  if (recorded) CopyField(game.commentText, recorded);
  if (ctx.a) {
    ctx.a->RenderText(game.commentText);
  } else if (!recorded) {
    CopyField(game.commentText, EditText(shell));
  }
  return kResultNext;
}

// ---- save data ----

int CmdSaveData(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  const ScriptArgs& a = ctx.args;
  if (HasPair(a)) {
    if (Given(a.string2)) CopyField(ctx.game.commentText, a.string2);
    char name[kSaveNameSize];
    SaveFileName(name, a.pair1, a.pair2);
    shell->WriteSlot(a.value, name);
  } else if (Given(a.string1)) {
    if (a.value != -1) {
      shell->WriteSlot(a.value, a.string1);
    } else {
      shell->WriteCapture(a.string1);
    }
  } else if (a.value != -1) {
    shell->CaptureToSlot(a.value);
  }
  return kResultNext;
}

int CmdLoadData(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  // Read everything now: a restored game replaces the parsed arguments.
  const ScriptArgs a = ctx.args;
  if (HasPair(a)) {
    char name[kSaveNameSize];
    SaveFileName(name, a.pair1, a.pair2);
    const bool read = shell && shell->ReadSlot(a.value, name);
    ctx.game.work.SetNumber("ret", read ? 10 * a.pair1 + a.pair2 : -1);
    return kResultNext;
  }
  if (!shell) return kResultNext;
  if (Given(a.string1)) {
    shell->ReadSlot(a.value, a.string1);
    return kResultNext;
  }
  if (a.value == -1) return kResultNext;
  // A slot that cannot be applied leaves the game as it was, standing after
  // this command.
  if (!shell->ApplySlotGame(a.value)) return kResultNext;
  if (ctx.game.lastCode == kResultChoice) return kResultChoice;
  // The restored command runs again.
  ctx.game.script->RepeatCurrent();
  return kResultNext;
}

int CmdRestore(CommandContext& ctx) {
  if (IShellServices* shell = Shell(ctx)) shell->ApplySlotScene(ctx.args.value);
  return kResultNext;
}

int CmdRebuild(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  const int32_t slot = ctx.args.value == -1 ? kDefaultRebuildSlot : ctx.args.value;
  // The object as written: the default object does not apply.
  const int32_t target = ctx.args.target1;
  if (!ctx.game.ObjectAt(target) || !shell->SlotData(slot)) return kResultNext;
  shell->RebuildScreen(slot, target);
  return kResultNext;
}

// A layer of the slot picture's size, shown and filled.
void BlankLayer(CSceneObject& obj, int n, uint32_t colour) {
  CSurface* layer = obj.LayerAt(n);
  if (!layer) return;
  layer->Create(kThumbWidth, kThumbHeight);
  layer->SetVisible(true);
  layer->Fill(colour);
}

int CmdSamnail(CommandContext& ctx) {
  if (!ctx.a) return kResultNext;
  IShellServices* shell = Shell(ctx);
  CSceneObject& obj = *ctx.a;
  obj.Reset(CSceneObject::kKindPlain);
  const uint8_t* record = shell ? shell->SlotData(ctx.args.value) : nullptr;
  if (record) {
    // The record begins with its thumbnail picture.
    obj.LoadLayerData(record, shell->SlotSize(ctx.args.value), 0);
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
  IShellServices* shell = Shell(ctx);
  CSceneObject& obj = *ctx.a;
  const int32_t slot = ctx.args.value;
  obj.Reset(CSceneObject::kKindButton);
  const uint8_t* record = shell ? shell->SlotData(slot) : nullptr;
  std::string caption;
  if (record) {
    obj.SetState(CSceneObject::kStateNormal);
    obj.OnMouseMove(ctx.game.hitMap.x, ctx.game.hitMap.y);
    const uint32_t size = shell->SlotSize(slot);
    obj.LoadLayerData(record, size, 0);
    obj.LoadLayerData(record, size, 1);
    obj.FrameLayer(kWhite, nullptr, 1);
    ctx.game.work.SetNumber("ret", 1);
    const char* date = shell->SlotDate(slot);
    const char* comment = shell->SlotComment(slot);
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
  if (v == 0 || v == 1) SwitchScreenMode(Shell(ctx), ctx.game.services.store, v == 1);
  return kResultNext;
}

int CmdMovie(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  // Nothing could ever end the wait without a shell to play the movie.
  if (!shell || !shell->StartMovie(ctx.args.string1)) return kResultNext;
  return kResultMovie;
}

int CmdArchive(CommandContext& ctx) {
  if (IShellServices* shell = Shell(ctx); shell && Given(ctx.args.string1)) shell->BuildArchive(ctx.args.string1);
  return kResultNext;
}

int CmdOpenArchive(CommandContext& ctx) {
  if (IShellServices* shell = Shell(ctx); shell && Given(ctx.args.string1)) shell->AddArchive(ctx.args.string1);
  return kResultNext;
}

int CmdSystemBoot(CommandContext& ctx) {
  IShellServices* shell = Shell(ctx);
  if (!shell) return kResultNext;
  const char* key = ctx.args.string2;
  if (KeyIs(key, "sound")) {
    shell->SoundOn();
  } else if (KeyIs(key, "screen")) {
    shell->DisplayOn();
  } else if (KeyIs(key, "dragdrop")) {
    shell->AcceptDroppedFiles();
  }
  return kResultNext;
}

int CmdShellExec(CommandContext& ctx) {
  // With a value the script stands still until the started program ends;
  // the shell's loop goes on meanwhile (the window repaints and closes), as
  // it does while a movie plays, and the program's end resumes the script.
  if (IShellServices* shell = Shell(ctx); shell && Given(ctx.args.string1)) {
    const bool wait = ctx.args.value != -1;
    if (shell->OpenExternal(ctx.args.string1, wait) && wait) return kResultMovie;
  }
  return kResultNext;
}

int CmdReadSysDat(CommandContext& ctx) {
  ISystemDataWriter* data = ctx.game.services.systemData;
  const bool read = data && Given(ctx.args.string1) && data->LoadSystemData(ctx.args.string1);
  ctx.game.work.SetNumber("ret", read ? 1 : 0);
  return kResultNext;
}

constexpr CommandEntry kShellCommands[] = {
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

std::span<const CommandEntry> ShellCommands() { return kShellCommands; }

bool SwitchScreenMode(IShellServices* shell, CSystemStore* store, bool full) {
  if (!shell || !shell->HasDisplay() || shell->IsFullScreen() == full) return false;
  // A switch that fails changes nothing, so "full" keeps the mode on show.
  if (!shell->ToggleFullScreen()) return false;
  if (store) store->SetNumber("full", full ? 1 : 0);
  return true;
}
