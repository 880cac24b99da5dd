/*
 * Loads five INI values into a form, writes them back, and fills a folder tree from an FTP server
 * while the form stays usable. OnInitDialog and SaveSettings go through the same key table. A
 * browse copies the login texts, lists on the thread of browse_ into a shared Listing, and comes
 * back on the dialog's thread in ShowListing, which turns the rows into tree items. Selecting an
 * item puts its path into the remote folder edit. StopBrowsing resets the task, the button and the
 * cursor together, and OK, Cancel and the close box each call it.
 */
#include "Rowan_Panel/DlgConfigFTP.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Rowan_Panel/DlgSingleItemEdit.h"
#include "Rowan_Panel/Resource.h"
#include "common/DirectoryFiles.h"
#include "platform/File.h"
#include "platform/ui/BrowseFolder.h"
#include "platform/ui/FailureText.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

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

const char kBrowse[] = "FTP 浏览";
const char kStopBrowsing[] = "停止浏览";

// The folders as the folder utilities report them, kept on the listing's
// thread and put into the tree on the dialog's: each row names its parent
// row (0 for the top) by its number plus one, which is also its item handle.
class FolderRows : public FolderTreeSink {
 public:
  struct Row {
    size_t parent;
    QString name;
    QString path;
  };
  Item InsertFolder(Item parent, const std::u16string& name, const std::u16string& fullPath) override {
    rows.push_back({reinterpret_cast<size_t>(parent), QString::fromStdU16String(name),
                     QString::fromStdU16String(fullPath)});
    // The size after the push is the new row's index plus one. The first folder gets handle 1; a
    // child inserted under it stores parent 1, which ShowListing resolves as items[0].
    return reinterpret_cast<Item>(rows.size());
  }
  void ReportError(const std::string& text) override { error = text; }
  std::vector<Row> rows;
  std::string error;
};

// What the user is told about a failed listing: the program's words for the
// failure and the server; libcurl's own text goes to stderr.
QString FailureMessage(unsigned number, const QString& server) {
  // An empty text means there are no network words for this number; the message then blames the
  // way the server, user or password is written.
  QString reason = platform::ui::NetworkFailureText(number);
  if (reason.isEmpty()) reason = QStringLiteral("服务器、用户名或密码的写法不正确");
  // Both places are filled in one pass, so a "%2" inside the reason stays as it is. Trimming drops
  // the space left behind by an empty server.
  return QStringLiteral("FTP 浏览失败:%1 %2").arg(reason, server).trimmed();
}

}  // namespace

// Builds the widgets only and leaves the edits empty. OnInitDialog must run before a save, or
// SaveSettings would write empty texts over the stored values.
CDlgConfigFTP::CDlgConfigFTP(const QString& iniFile, const QString& section, QWidget* parent)
    : CRowanDialog(parent), iniFile_(iniFile), section_(section) {
  setWindowTitle(QStringLiteral("Tidewell"));
  auto* fields = new QGridLayout;
  // The position here is the grid row. The two browse buttons below are placed at rows 0 and 4 by
  // number, so reordering these entries means changing those numbers too.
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
  browseFtp_ = MakeButton(this, IDC_FTP_BROWSE, QString::fromUtf8(kBrowse));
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

// The cast is unchecked: id must be one of the line edits named in the constructor.
QLineEdit* CDlgConfigFTP::Edit(int id) const { return static_cast<QLineEdit*>(Control(id)); }

void CDlgConfigFTP::OnInitDialog() {
  for (const FtpKey& key : kKeys)
    Edit(key.control)->setText(ReadIniString(section_, QString::fromLatin1(key.key), {}, iniFile_));
}

bool CDlgConfigFTP::SaveSettings() {
  std::vector<IniPair> pairs;
  // Empty edits are written as well, so clearing a field clears its stored value.
  for (const FtpKey& key : kKeys) pairs.emplace_back(key.key, ToAnsi(Edit(key.control)->text()));
  const std::string file = ToAnsi(iniFile_);
  // The password stays plain (the outside tool reads it), so the file is
  // narrowed to its owner before the password goes in.
  if (!Edit(IDC_FTP_PASSWORD)->text().isEmpty() && platform::FileExists(file))
    ::chmod(platform::WriteTarget(file).c_str(), 0600);
  // An empty text from WriteSection means success; otherwise it is the reason, shown after the
  // file name.
  const QString failure = WriteSection(file, ToAnsi(section_), pairs);
  if (failure.isEmpty()) return true;
  platform::ui::MessageBox(this, QStringLiteral("写入配置文件失败:%1").arg(iniFile_ + ": " + failure),
                           platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
  return false;
}

void CDlgConfigFTP::OnOK() {
  // A failed save returns before anything is stopped, so the dialog, its tree and a running
  // listing stay as they were.
  if (!SaveSettings()) return;
  StopBrowsing();
  tree_->clear();
  accept();
}

void CDlgConfigFTP::OnCancel() {
  StopBrowsing();
  tree_->clear();
  // The base class is named explicitly because this class's own reject() calls OnCancel; a plain
  // reject() here would recurse without end.
  QDialog::reject();
}

void CDlgConfigFTP::reject() { OnCancel(); }

// The close box closes without saving.
void CDlgConfigFTP::closeEvent(QCloseEvent* event) {
  // QDialog::closeEvent rejects a visible dialog, which leads to OnCancel and a second stop and
  // clear. Both can be repeated without effect.
  StopBrowsing();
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
  // Clearing the tree can also change the selection; with nothing selected the path edit keeps its
  // text.
  if (selected.isEmpty()) return;
  const QVariant path = selected.first()->data(0, Qt::UserRole);
  if (path.isValid()) Edit(IDC_FTP_PATH)->setText(path.toString());
}

// Filled by the listing thread and read by ShowListing only after the work has returned, so it
// needs no lock. Both callbacks hold it through a shared_ptr, so a cancelled listing can still
// write into it.
struct CDlgConfigFTP::Listing {
  FolderRows folders;
  unsigned failure = 0;
  bool failed = false;
};

// The listing runs on a thread of its own; the dialog stays usable, and the
// button stops the listing until it is done.
void CDlgConfigFTP::OnBrowseFtp() {
  if (browse_.Busy()) {
    StopBrowsing();
    return;
  }
  tree_->clear();
  // The texts are copied here because widgets may only be used on the dialog's thread; the work
  // callback captures these copies and not the dialog.
  const std::u16string server = Edit(IDC_FTP_SERVER)->text().toStdU16String();
  const std::u16string user = Edit(IDC_FTP_USER)->text().toStdU16String();
  const std::u16string password = Edit(IDC_FTP_PASSWORD)->text().toStdU16String();
  auto listing = std::make_shared<Listing>();
  browse_.Start(
      [listing, server, user, password](const CNetworkTask::Cancelled& cancelled) {
        LGetDirectoryAllFile files;
        platform::FtpOptions options;
        // Passes the task's question on to the FTP transfer, which is how Cancel reaches a listing
        // under way.
        options.cancelled = cancelled;
        files.SetFtpOptions(options);
        listing->failed = !files.ListFtpFolder(server, user, password, std::u16string(),
                                               listing->folders, nullptr, true);
        listing->failure = files.FtpErrorNumber();
      },
      [this, listing] { ShowListing(*listing); });
  // Setting the button after Start is in time even for a listing that ends at once: its result is
  // queued and cannot run before this method returns to the event loop.
  browseFtp_->setText(QString::fromUtf8(kStopBrowsing));
  setCursor(Qt::BusyCursor);
}

// Can be called with nothing running: Cancel then changes nothing that matters, and the button and
// cursor are simply set to their idle state.
void CDlgConfigFTP::StopBrowsing() {
  browse_.Cancel();
  browseFtp_->setText(QString::fromUtf8(kBrowse));
  unsetCursor();
}

void CDlgConfigFTP::ShowListing(const Listing& listing) {
  // The button and cursor are reset first, since the message box below waits for the user.
  StopBrowsing();
  std::vector<QTreeWidgetItem*> items;
  for (const FolderRows::Row& row : listing.folders.rows) {
    // items runs parallel to rows, so a parent's item must exist before its children. That holds
    // because a handle is only given out once its row is stored.
    auto* item = row.parent ? new QTreeWidgetItem(items[row.parent - 1]) : new QTreeWidgetItem(tree_);
    item->setText(0, row.name);
    item->setData(0, Qt::UserRole, row.path);
    items.push_back(item);
  }
  // The tree is filled before this check, so folders received ahead of a failure remain
  // selectable.
  if (!listing.failed) return;
  std::fputs((listing.folders.error + "\n").c_str(), stderr);
  platform::ui::MessageBox(this, FailureMessage(listing.failure, Edit(IDC_FTP_SERVER)->text()),
                           platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
}
