#include "Rowan_Panel/DlgConfigFTP.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

#include "Rowan_Panel/DlgSingleItemEdit.h"
#include "Rowan_Panel/Resource.h"
#include "common/DirectoryFiles.h"
#include "platform/File.h"
#include "platform/ui/BrowseFolder.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;
using namespace rowan;

namespace {

// The keys in the order they are written, with their edits.
struct FtpKey {
  const char* key;
  int control;
};
constexpr FtpKey kKeys[] = {{"FTP_USER", IDC_FTP_USER},
                            {"FTP_PASS", IDC_FTP_PASSWORD},
                            {"FTP_SERVER", IDC_FTP_SERVER},
                            {"FTP_PATH", IDC_FTP_PATH},
                            {"LOCAL_PATH", IDC_FTP_LOCAL_PATH}};

// The tree widget as the folder utilities fill it: each item keeps its
// folder's full path as data, so clearing the tree frees everything. A
// failure is kept to be shown once the busy cursor is gone.
class FtpTreeSink : public FolderTreeSink {
 public:
  explicit FtpTreeSink(QTreeWidget* tree) : tree_(tree) {}
  Item InsertFolder(Item parent, const std::u16string& name, const std::u16string& fullPath) override {
    auto* item = parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(parent))
                        : new QTreeWidgetItem(tree_);
    item->setText(0, QString::fromStdU16String(name));
    item->setData(0, Qt::UserRole, QString::fromStdU16String(fullPath));
    return item;
  }
  void ReportError(const std::string& text) override { error_ = FromAnsi(text); }
  const QString& Error() const { return error_; }

 private:
  QTreeWidget* tree_;
  QString error_;
};

}  // namespace

CDlgConfigFTP::CDlgConfigFTP(const QString& iniFile, const QString& section, QWidget* parent)
    : CRowanDialog(parent), iniFile_(iniFile), section_(section) {
  setWindowTitle(QStringLiteral("Tidewell"));
  auto* fields = new QGridLayout;
  const std::pair<int, const char*> rows[] = {{IDC_FTP_LOCAL_PATH, "本地目录:"},
                                              {IDC_FTP_SERVER, "FTP 服务器:"},
                                              {IDC_FTP_USER, "FTP 用户名:"},
                                              {IDC_FTP_PASSWORD, "FTP 密  码:"},
                                              {IDC_FTP_PATH, "FTP 路  径:"}};
  int row = 0;
  for (const auto& [id, label] : rows) {
    fields->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    fields->addWidget(Named(new QLineEdit(this), id), row++, 1);
  }
  Edit(IDC_FTP_PASSWORD)->setEchoMode(QLineEdit::Password);
  QPushButton* browseLocal = MakeButton(this, IDC_FTP_BROWSE_LOCAL, QStringLiteral("..."));
  connect(browseLocal, &QPushButton::clicked, this, &CDlgConfigFTP::OnBrowseLocalFolder);
  fields->addWidget(browseLocal, 0, 2);
  browseFtp_ = MakeButton(this, IDC_FTP_BROWSE, QStringLiteral("FTP 浏览"));
  connect(browseFtp_, &QPushButton::clicked, this, &CDlgConfigFTP::OnBrowseFtp);
  fields->addWidget(browseFtp_, 4, 2);

  tree_ = Named(new QTreeWidget(this), IDC_FTP_TREE);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CDlgConfigFTP::OnTreeSelChanged);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(tree_, 1);
  resize(460, 420);
}

QLineEdit* CDlgConfigFTP::Edit(int id) const { return static_cast<QLineEdit*>(Control(id)); }

void CDlgConfigFTP::OnInitDialog() {
  for (const FtpKey& key : kKeys)
    Edit(key.control)->setText(ReadIniString(section_, QString::fromLatin1(key.key), {}, iniFile_));
}

bool CDlgConfigFTP::SaveSettings() {
  std::vector<IniPair> pairs;
  for (const FtpKey& key : kKeys) pairs.emplace_back(key.key, ToAnsi(Edit(key.control)->text()));
  const std::string file = ToAnsi(iniFile_);
  // The password stays plain (the outside tool reads it), so the file is
  // narrowed to its owner before the password goes in.
  if (!Edit(IDC_FTP_PASSWORD)->text().isEmpty() && platform::FileExists(file))
    ::chmod(platform::WriteTarget(file).c_str(), 0600);
  const QString failure = WriteSection(file, ToAnsi(section_), pairs);
  if (failure.isEmpty()) return true;
  platform::ui::MessageBox(this, QStringLiteral("写入配置文件失败:%1").arg(iniFile_ + ": " + failure),
                           platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
  return false;
}

void CDlgConfigFTP::OnOK() {
  if (!SaveSettings()) return;
  tree_->clear();
  accept();
}

void CDlgConfigFTP::OnCancel() {
  tree_->clear();
  QDialog::reject();
}

void CDlgConfigFTP::reject() { OnCancel(); }

// The close box closes without saving.
void CDlgConfigFTP::closeEvent(QCloseEvent* event) {
  tree_->clear();
  QDialog::closeEvent(event);
}

void CDlgConfigFTP::OnBrowseLocalFolder() {
  QString folder = Edit(IDC_FTP_LOCAL_PATH)->text();
  const QString title = QStringLiteral("选择同步的本地目录");
  if (BrowseFolder(folder, title, title, this)) Edit(IDC_FTP_LOCAL_PATH)->setText(folder);
}

void CDlgConfigFTP::OnTreeSelChanged() {
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  if (selected.isEmpty()) return;
  const QVariant path = selected.first()->data(0, Qt::UserRole);
  if (path.isValid()) Edit(IDC_FTP_PATH)->setText(path.toString());
}

// The listing runs on this thread, as a modal step: a busy cursor and the
// button disabled until it is done.
void CDlgConfigFTP::OnBrowseFtp() {
  tree_->clear();
  browseFtp_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FtpTreeSink sink(tree_);
  LGetDirectoryAllFile files;
  files.ListFtpFolder(Edit(IDC_FTP_SERVER)->text().toStdU16String(),
                      Edit(IDC_FTP_USER)->text().toStdU16String(),
                      Edit(IDC_FTP_PASSWORD)->text().toStdU16String(), std::u16string(), sink,
                      nullptr, true);
  QApplication::restoreOverrideCursor();
  browseFtp_->setEnabled(true);
  if (!sink.Error().isEmpty()) {
    platform::ui::MessageBox(this, sink.Error(), platform::ui::Buttons::Ok,
                             platform::ui::Icon::Warning);
  }
}
