#include "Ledgerwell/store/StoreFileChanges.h"

#include <QApplication>
#include <QTimer>

#include "Ledgerwell/WindowServices.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::FromAnsi;
using platform::ui::Icon;

namespace {

const QString kCaption = QStringLiteral("存储文件已被其他程序修改");

}  // namespace

// The box is found once it is up: the prompt service shows it, and only the
// window's thread asks.
Answer CStoreFileChanges::Ask(const QString& text, Buttons buttons, Icon icon) {
  asking_ = true;
  QTimer::singleShot(0, window_.Window(), [this] {
    if (asking_) open_ = QApplication::activeModalWidget();
  });
  const Answer answer = platform::ui::Prompts().Message(window_.Window(), text, kCaption, buttons, icon);
  asking_ = false;
  open_.clear();
  return answer;
}

void CStoreFileChanges::AskNothing() {
  askNothing_ = true;
  // Closing answers like Esc: keep both; a note just goes.
  if (open_) open_->close();
}

MergeChoice CStoreFileChanges::ChooseMerge(const std::string& storePath, const std::string& name) {
  if (askNothing_) return MergeChoice::KeepBoth;
  const QString text = QStringLiteral(
                           "条目[%1]在文件%2和内存中都被修改了.\n"
                           "是:保留我的\n否:采用文件的\n取消:都保留(文件中的一份名为[%1(磁盘)])")
                           .arg(FromAnsi(name), FromAnsi(storePath));
  const Answer answer = Ask(text, Buttons::YesNoCancel, Icon::Question);
  if (askNothing_) return MergeChoice::KeepBoth;  // the session ended while it was open
  switch (answer) {
    case Answer::Yes: return MergeChoice::KeepMine;
    case Answer::No: return MergeChoice::TakeFile;
    default: return MergeChoice::KeepBoth;  // closing the box loses nothing either
  }
}

void CStoreFileChanges::StoreWrittenBeside(const std::string& storePath, const std::string& besidePath) {
  if (askNothing_) return;
  Ask(QStringLiteral("存储文件%1已被其他程序改变,不能再作为本存储读取(密码不同或已不是存储文件),"
                     "没有覆盖它.\n存储已写入:%2")
          .arg(FromAnsi(storePath), FromAnsi(besidePath)),
      Buttons::Ok, Icon::Warning);
}
