// A value copied to the clipboard is cleared after a while, but only while
// the clipboard still holds that copy: what the user copied since stays.
#pragma once

#include <QString>

class WindowServices;

class CClipboardClearing {
 public:
  // Runs its clearing on the window's TIMER_CLEAR_CLIPBOARD.
  explicit CClipboardClearing(WindowServices& window);

  // The text is on the clipboard; clearAfterMs > 0 starts the clearing timer.
  void Copied(const QString& text, int clearAfterMs);

 private:
  void Clear();

  WindowServices& window_;
  QString lastText_;
};
