/*
 * Remembers the copied text and starts a window timer, whose tick compares the clipboard with that
 * text.
 */
#include "Ledgerwell/window/ClipboardClearing.h"

#include <QClipboard>
#include <QGuiApplication>

#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"

CClipboardClearing::CClipboardClearing(WindowServices& window) : window_(window) {
  window_.AddTimer(res::TIMER_CLEAR_CLIPBOARD, [this] { Clear(); });
}

void CClipboardClearing::Copied(const QString& text, int clearAfterMs) {
  lastText_ = text;
  if (clearAfterMs > 0) window_.StartTimer(res::TIMER_CLEAR_CLIPBOARD, clearAfterMs);
}

void CClipboardClearing::Clear() {
  // Stopped first, so each start leads to one clearing attempt.
  window_.StopTimer(res::TIMER_CLEAR_CLIPBOARD);
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Only the text is compared: an identical copy from elsewhere is cleared too.
  if (clipboard->text() == lastText_) clipboard->clear();
}
