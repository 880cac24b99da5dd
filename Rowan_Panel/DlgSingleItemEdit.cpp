/*
 * Shows one INI value beside its read-only section and key, and writes the edited text back. The
 * constructor only keeps the names and builds the widgets; OnInitDialog must follow to fill them
 * from the file. OnOK, reached by the button or Enter, saves through WriteSection and ends the
 * dialog only on success. ReadIniString is the shared reading helper, which the FTP settings
 * dialog uses too.
 */
#include "Rowan_Panel/DlgSingleItemEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "Rowan_Panel/Resource.h"
#include "platform/Profile.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;
using namespace rowan;

QString ReadIniString(const QString& section, const QString& key, const QString& def,
                      const QString& file) {
  // The profile functions work on narrow text, so the names and the default are converted on the
  // way in and the result on the way out.
  return FromAnsi(platform::ReadProfileString(ToAnsi(section), ToAnsi(key), ToAnsi(def), ToAnsi(file)));
}

CDlgSingleItemEdit::CDlgSingleItemEdit(const QString& caption, const QString& valueLabel,
                                       const QString& section, const QString& key,
                                       const QString& iniFile, QWidget* parent)
    : CRowanDialog(parent),
      caption_(caption),
      valueLabel_(valueLabel),
      section_(section),
      key_(key),
      iniFile_(iniFile) {
  auto* fields = new QGridLayout;
  auto* sectionEdit = Named(new QLineEdit(this), IDC_ITEM_SECTION);
  auto* keyEdit = Named(new QLineEdit(this), IDC_ITEM_KEY);
  // Section and key are read-only because OnOK writes to section_ and key_, not to what these
  // edits show.
  sectionEdit->setReadOnly(true);
  keyEdit->setReadOnly(true);
  value_ = Named(new QLineEdit(this), IDC_ITEM_VALUE);
  fields->addWidget(new QLabel(QStringLiteral("数据项目:"), this), 0, 0);
  fields->addWidget(sectionEdit, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("数据名称:"), this), 1, 0);
  fields->addWidget(keyEdit, 1, 1);
  // The label carries an id because OnInitDialog replaces this text with the caller's valueLabel_.
  fields->addWidget(Named(new QLabel(QStringLiteral("数据  值:"), this), IDC_ITEM_VALUE_LABEL), 2, 0);
  fields->addWidget(value_, 2, 1);

  QHBoxLayout* buttons =
      MakeOkCancelRow(this, IDC_ITEM_OK, IDC_ITEM_CANCEL, [this] { OnOK(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(420, 150);
}

void CDlgSingleItemEdit::OnInitDialog() {
  static_cast<QLineEdit*>(Control(IDC_ITEM_SECTION))->setText(section_);
  static_cast<QLineEdit*>(Control(IDC_ITEM_KEY))->setText(key_);
  // The default is empty, so a missing key looks the same as an empty value.
  value_->setText(ReadIniString(section_, key_, QString(), iniFile_));
  setWindowTitle(caption_);
  static_cast<QLabel*>(Control(IDC_ITEM_VALUE_LABEL))->setText(valueLabel_);
}

void CDlgSingleItemEdit::OnOK() {
  const QString failure =
      WriteSection(ToAnsi(iniFile_), ToAnsi(section_), {{ToAnsi(key_), ToAnsi(value_->text())}});
  if (!failure.isEmpty()) {
    platform::ui::MessageBox(this, QStringLiteral("写入配置文件失败:%1").arg(iniFile_ + ": " + failure),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    // Returning without accept keeps the edited text in the dialog for another try.
    return;
  }
  accept();
}
