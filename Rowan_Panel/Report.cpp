/*
 * Writes error lines to stderr in the system code page, flushing at once so that a fatal text is
 * out before its box waits.
 */
#include "Rowan_Panel/Report.h"

#include <cstdio>

#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

void PrintError(const QString& text) {
  std::fputs((platform::ui::ToAnsi(text) + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void ReportFatal(const QString& text, const QString& caption) {
  PrintError(text);
  platform::ui::Prompts().Message(nullptr, text, caption, platform::ui::Buttons::Ok,
                                  platform::ui::Icon::None);
}
