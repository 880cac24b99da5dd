// The window's side of a local store whose file another program changed:
// the question about an item both sides changed, the note that the store
// went to a file beside its own, and showing the store again once it was
// read again or merged.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "common/LedgerwellStand.h"
#include "platform/ui/Prompt.h"

class StoreWindow;

class CStoreFileChanges : public IStoreFileChanges {
 public:
  // reread shows the store at a path again when it is the one on screen.
  CStoreFileChanges(StoreWindow& window, std::function<void(const std::string&)> reread)
      : window_(window), reread_(std::move(reread)) {}

  // Nobody is there to answer any more (the session ends): an item both
  // sides changed is kept both ways, and the log alone tells what happened.
  // A question or note still open is closed and answered that way.
  void AskNothing();

  MergeChoice ChooseMerge(const std::string& storePath, const std::string& name) override;
  void StoreReread(const std::string& storePath) override { reread_(storePath); }
  void StoreWrittenBeside(const std::string& storePath, const std::string& besidePath) override;

 private:
  platform::ui::Answer Ask(const QString& text, platform::ui::Buttons buttons, platform::ui::Icon icon);

  StoreWindow& window_;
  std::function<void(const std::string&)> reread_;
  // The box of the question or note now open, for a session's end to close.
  QPointer<QWidget> open_;
  bool asking_ = false;
  bool askNothing_ = false;
};
