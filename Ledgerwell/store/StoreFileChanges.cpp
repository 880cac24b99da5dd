#include "Ledgerwell/store/StoreFileChanges.h"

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

MergeChoice CStoreFileChanges::ChooseMerge(const std::string& storePath, const std::string& name) {
  if (askNothing_) return MergeChoice::KeepBoth;
  const QString text = QStringLiteral(
                           "条目[%1]在文件%2和内存中都被修改了.\n"
                           "是:保留我的\n否:采用文件的\n取消:都保留(文件中的一份名为[%1(磁盘)])")
                           .arg(FromAnsi(name), FromAnsi(storePath));
  switch (platform::ui::Prompts().Message(window_.Window(), text, kCaption, Buttons::YesNoCancel,
                                          Icon::Question)) {
    case Answer::Yes: return MergeChoice::KeepMine;
    case Answer::No: return MergeChoice::TakeFile;
    default: return MergeChoice::KeepBoth;  // closing the box loses nothing either
  }
}

void CStoreFileChanges::StoreWrittenBeside(const std::string& storePath, const std::string& besidePath) {
  if (askNothing_) return;
  platform::ui::Prompts().Message(
      window_.Window(),
      QStringLiteral("存储文件%1已被其他程序改变,不能再作为本存储读取(密码不同或已不是存储文件),"
                     "没有覆盖它.\n存储已写入:%2")
          .arg(FromAnsi(storePath), FromAnsi(besidePath)),
      kCaption, Buttons::Ok, Icon::Warning);
}
