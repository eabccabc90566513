/*
 * Answers message boxes without a user: the text goes to stderr as one line and the style alone
 * picks the button.
 */
#include <cstdio>

#include "platform/platform.h"

namespace platform {

int DefaultAnswer(unsigned style) {
  // The mask drops the icon bits, so 0x15 still counts as Retry/Cancel.
  switch (style & MB_BUTTONMASK) {
    case MB_RETRYCANCEL:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

int CStderrMessageBox::Show(const char* text, const char* caption, unsigned style) {
  std::string t = ShiftJisToUtf8(text ? text : "");
  std::string c = ShiftJisToUtf8(caption ? caption : "");
  // One line, whatever breaks the text holds.
  for (std::string* s : {&t, &c})
    for (char& ch : *s)
      if (ch == '\r' || ch == '\n') ch = ' ';
  std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
  return DefaultAnswer(style);
}

}  // namespace platform
