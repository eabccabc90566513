/*
 * Wraps a platform text entry window, its font and the reaction to Enter. The constructor keeps
 * the window only if it could be created, and a null window is what makes the text, limit, move
 * and font calls fail. Enter arrives through WindowProc, which sets a number in the work memory
 * and then runs the installed procedure.
 */
#include "app/edit_box.h"

#include <cstring>
#include <string>

#include "engine/work_memory.h"
#include "platform/text_entry_model.h"

CEditBox::CEditBox(platform::ITextEntry* entry, platform::IWindow* owner,
                   platform::IFontService* fonts, CWorkMemory* work)
    : fonts_(fonts), work_(work) {
  // A failed Create leaves window null, so the destructor destroys only a window that was really
  // made.
  if (entry && entry->Create(owner, fonts)) window = entry;
  // Without a text entry window there is no font to set; the box stays inert.
  static_cast<void>(SetFont(nullptr, 0, false, false));
  parent = owner;
  Show(false);
}

CEditBox::~CEditBox() {
  // The box and its font go with the object that owns them.
  if (window) window->Destroy();
  fontHandle.reset();
}

bool CEditBox::Show(bool on) {
  visible = on ? 1 : 0;
  if (window) window->Show(on);
  return true;
}

bool CEditBox::SetText(const char* sjis) {
  if (!window) return false;
  window->SetText(sjis ? sjis : "");
  return true;
}

const char* CEditBox::GetText() {
  if (!window) return nullptr;
  const std::string text = window->GetText();
  // 255 bytes at most, which leaves room for the NUL written below.
  const std::string_view kept = platform::ShiftJisPrefix(text, kTextBufferSize - 1);
  std::memcpy(textBuffer_, kept.data(), kept.size());
  textBuffer_[kept.size()] = '\0';
  return kept.empty() ? nullptr : textBuffer_;
}

bool CEditBox::SetLimit(int n) {
  if (!window) return false;
  window->SetLimit(n);
  return true;
}

bool CEditBox::Move(int x, int y, int width, int height) {
  if (!window) return false;
  window->Move(x, y, width, height);
  return true;
}

bool CEditBox::SetFont(const char* face, int height, bool bold, bool italic) {
  if (!window) return false;
  if (!face) {
    window->SetFont(nullptr, 0);
    return true;
  }
  font.face = std::string(platform::ShiftJisPrefix(face, kFaceSize - 1));
  font.height = height;
  font.weight = bold ? 700 : 400;
  font.italic = italic;
  // Without a font service the handle stays null, and the window gets null together with the new
  // height.
  fontHandle.reset();
  if (fonts_) fontHandle = fonts_->CreateFont(font);
  window->SetFont(fontHandle, font.height);
  return true;
}

CEditBox::EnterProcedure CEditBox::Subclass(EnterProcedure procedure) {
  EnterProcedure previous = std::move(procedure_);
  procedure_ = std::move(procedure);
  return previous;
}

bool CEditBox::WindowProc(const platform::Message& m) {
  if (!visible || m.message != platform::WM_TEXTENTRYKEYDOWN || m.wParam != platform::VK_RETURN) {
    return false;
  }
  // Set before the procedure runs, because the procedure may let the engine run and look at
  // "exec".
  if (work_) work_->SetNumber("exec", kCmdEdit);
  if (procedure_) procedure_();
  return true;
}
