#include "Ledgerwell/store/ItemView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <ctime>
#include <numeric>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/StoredPaths.h"
#include "Ledgerwell/store/FileOperation.h"
#include "Ledgerwell/store/SaveBeside.h"
#include "Ledgerwell/store/StoreFront.h"
#include "common/LedgerwellStand.h"
#include "common/StringDistance.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Text.h"

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::FromAnsi;
using platform::ui::Icon;
using platform::ui::ToAnsi;

namespace {

constexpr size_t kListingLineLimit = 32;  // longer values get a block of their own
constexpr int kProtectedClearMs = 3000;
constexpr int kClearMs = 10000;

const QString kListing = QString::fromUtf8(kListingName);
const QString kPasswordMark = QStringLiteral("密码");

// Clipboard managers leave data with this hint out of their history.
constexpr char kPasswordHintFormat[] = "x-kde-passwordManagerHint";

// Where the first line of a text ends; a selection breaks its lines with
// paragraph separators.
qsizetype LineEnd(const QString& text) {
  const auto found = std::find_if(text.begin(), text.end(), [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
  });
  return found - text.begin();
}

bool OneLine(const QString& text) { return LineEnd(text) == text.size(); }

bool IsStoreFile(const QString& text) {
  const std::string ext = platform::SplitPath(ToAnsi(text)).ext;
  return ext == ".qly" || ext == ".QLY";
}

}  // namespace

CItemView::CItemView(CStoreFront& front, StoreWindow& window, const ItemControls& controls)
    : front_(front), window_(window), controls_(controls) {
  controls_.edit = new CEditCodeList(*this, controls_.combo->parentWidget());
  model_ = new QStringListModel(this);
  controls_.combo->setModel(model_);
  connect(controls_.combo->lineEdit(), &QLineEdit::textEdited, this, &CItemView::OnEditChange);
  connect(controls_.combo, qOverload<int>(&QComboBox::activated), this, &CItemView::OnActivated);
  // Typing an item's exact name has shown it already. The combo would also
  // choose the typed entry (ignoring case) when its text loses the keyboard,
  // as when edit mode gives it to the edit area: the item would be shown
  // again in view mode, and another item's name could replace a new one.
  QObject::disconnect(controls_.combo->lineEdit(), &QLineEdit::editingFinished, controls_.combo,
                      nullptr);
  controls_.combo->view()->installEventFilter(this);
  // The open list takes every click; one aimed at the edit area must reach it.
  controls_.combo->view()->parentWidget()->installEventFilter(this);
  // Every entry is one line of text: the list need not measure each of its
  // thousands of rows again after every key stroke.
  if (auto* list = qobject_cast<QListView*>(controls_.combo->view())) list->setUniformItemSizes(true);
}

// The dropped-down list takes the keyboard; typing goes on in the combo's
// text all the same.
void CItemView::RegisterCommands(CommandRouter& router) {
  router.Add(res::IDC_SAVE, [this] { OnSave(); });
  router.Add(res::IDC_DELETE, [this] { OnDeleteItem(); });
  router.Add(res::IDC_TIME_STAMP, [this] { OnTimeStamp(); });
  router.Add(res::IDC_OPEN_VALUE, [this] { OnOpenValue(); });
  router.Add(res::ID_ITEM_OPEN, [this] { OnOpenValue(); });
  router.Add(res::ID_ITEM_EDIT, [this] { OnEditItem(); });
}

bool CItemView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == controls_.combo->view()->parentWidget() &&
      event->type() == QEvent::MouseButtonPress)
    return ClickPastList(*static_cast<QMouseEvent*>(event));
  if (watched != controls_.combo->view() || event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  static const int kEditingKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                                     Qt::Key_Right,     Qt::Key_Home,   Qt::Key_End};
  const bool editing = std::find(std::begin(kEditingKeys), std::end(kEditingKeys), key->key()) !=
                       std::end(kEditingKeys);
  const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint();
  if (!editing && !typed) return false;
  QApplication::sendEvent(controls_.combo->lineEdit(), event);
  return true;
}

// A click that closes the list is otherwise lost, and the keys typed next
// would go on into the item name.
bool CItemView::ClickPastList(const QMouseEvent& click) {
  QWidget* area = controls_.edit->viewport();
  const QPoint at = area->mapFromGlobal(click.globalPosition().toPoint());
  if (!area->isVisible() || !area->rect().contains(at)) return false;
  controls_.combo->hidePopup();
  controls_.edit->setFocus(Qt::MouseFocusReason);
  controls_.edit->setTextCursor(controls_.edit->cursorForPosition(at));
  return true;
}

CLedgerwellStand& CItemView::Store() { return front_.Current(); }

bool CItemView::IsPasswordItem(const QString& name) const { return name.contains(kPasswordMark); }

void CItemView::ClearItem() {
  itemName_.clear();
  editOwner_.clear();
  controls_.combo->setEditText(QString());
  SetEditText(QString());
}

// ---------------------------------------------------------------------------
// The combo

void CItemView::SetEntries(const QStringList& names) {
  std::vector<std::string> ansi;
  ansi.reserve(names.size());
  for (const QString& name : names) ansi.push_back(ToAnsi(name));
  SetEntries(names, std::move(ansi));
}

void CItemView::SetEntries(const QStringList& names, std::vector<std::string> ansiNames) {
  entries_ = names;
  ansiEntries_ = std::move(ansiNames);
  QStringList all;
  all.reserve(names.size() + 1);
  all << kListing << names;
  model_->setStringList(all);
}

void CItemView::FillItemCombo(bool show) {
  const QString remembered = controls_.combo->currentText();
  itemName_ = remembered;
  std::vector<std::string> names;
  front_.Guarded([&] { Store().GetNameList(names); });
  if (names == ansiEntries_ && model_->rowCount() == entries_.size() + 1) {
    // The combo already lists these names in this order (the start fills it
    // once for the opened store and once more for the window): the model is
    // left as it is, the selection is made again as a fresh fill makes it.
    controls_.combo->setCurrentIndex(-1);
  } else {
    SetEntries({});
    QStringList list;
    list.reserve(static_cast<int>(names.size()));
    for (const std::string& name : names) list << FromAnsi(name);
    // The names convert back to the same bytes (a byte of no character is
    // kept as one): they need no second conversion.
    SetEntries(list, std::move(names));
  }
  if (!entries_.isEmpty()) {
    // The combo's rows are the listing and then entries_: looked up in the
    // list, not through the model's data of every row.
    const qsizetype entry = entries_.indexOf(remembered);
    const int found = remembered == kListing ? 0 : entry >= 0 ? static_cast<int>(entry) + 1 : 1;
    controls_.combo->setCurrentIndex(found);
  } else {
    controls_.combo->setCurrentIndex(-1);
    controls_.combo->setEditText(QString());
  }
  if (show || IsPasswordItem(remembered)) ShowItem();
}

std::vector<int> CItemView::DistanceOrder(const std::string& typed,
                                          const std::vector<std::string>& entries) {
  std::vector<int> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys[i] = StringDistance(typed, entries[i]);
  // Each entry goes before the first placed one whose key is not smaller:
  // ascending keys, and among equal keys the later entry first.
  std::vector<int> order(entries.size());
  std::iota(order.rbegin(), order.rend(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
  return order;
}

void CItemView::SortItemsByEditDistance() {
  const QString text = controls_.combo->currentText();
  const std::vector<int> order = DistanceOrder(ToAnsi(text), ansiEntries_);
  QStringList sorted;
  std::vector<std::string> ansiSorted;
  sorted.reserve(static_cast<int>(order.size()));
  ansiSorted.reserve(order.size());
  for (int i : order) {
    sorted << entries_[i];
    ansiSorted.push_back(std::move(ansiEntries_[i]));
  }
  SetEntries(sorted, std::move(ansiSorted));
  controls_.combo->setCurrentIndex(-1);
  controls_.combo->setEditText(text);
}

void CItemView::OnEditChange(const QString& text) {
  QLineEdit* line = controls_.combo->lineEdit();
  const int cursor = line->cursorPosition();
  const int selStart = line->selectionStart();
  const int selLength = line->selectedText().size();
  if (text == kListing || entries_.contains(text)) {
    CommitEdit();
    itemName_ = text;
    ShowItem();
  }
  itemName_ = text;
  SortItemsByEditDistance();
  if (!controls_.combo->view()->isVisible()) controls_.combo->showPopup();
  if (text.isEmpty()) return;
  controls_.combo->setEditText(text);
  if (selStart >= 0)
    line->setSelection(selStart, selLength);
  else
    line->setCursorPosition(cursor);
}

void CItemView::OnActivated(int index) {
  if (index < 0) return;
  const QString text = model_->index(index).data().toString();
  SelectEntry(text);
  if (text == kListing) return;
  FillItemCombo(true);
}

void CItemView::SelectEntry(const QString& text) {
  CommitEdit();
  itemName_ = text;
  controls_.combo->setEditText(text);
  ShowItem();
}

// ---------------------------------------------------------------------------
// Showing

void CItemView::SetEditText(const QString& text, const QString& standIn) {
  controls_.edit->setPlainText(text);
  // Compared with what the control gives back, line breaks as CR LF.
  standIn_ = standIn.isEmpty() ? QString() : controls_.edit->Text();
  controls_.edit->document()->setModified(false);
  UpdateSaveButton();
}

void CItemView::ShowItem() {
  itemName_ = controls_.combo->currentText();
  editOwner_ = itemName_;
  bool shown = false;
  front_.Guarded([&] { shown = itemName_ == kListing ? ShowListing() : ShowValue(); });
  if (shown) emit itemShown(front_.StorePath(), itemName_);
  emit showFinished();
  window_.HideProgress();
}

std::string CItemView::ListingEntry(const std::string& name, const std::string& value,
                                    bool masked) {
  const std::string shown = masked ? std::string(value.size(), '*') : value;
  if (value.size() <= kListingLineLimit) return "[" + name + "]=" + shown + "\r\n";
  return ">>>>>>>>>>>>>>>>>>[" + name + "]\r\n" + shown + "\r\n";
}

bool CItemView::ShowListing() {
  std::vector<std::string> names;
  front_.Guarded([&] { Store().GetNameList(names); });
  std::string text;
  for (const std::string& name : names) {
    const bool file = Store().IsFile(name);
    std::string value;
    if (file)
      value = FileSummary(name);
    else
      Store().GetValue(name, value, false, true);
    text += ListingEntry(name, value, !file && IsPasswordItem(FromAnsi(name)));
  }
  // The whole listing is one stand-in: it is never an item's value.
  const QString shown = FromAnsi(text);
  SetEditText(shown, shown);
  viewMode_ = true;
  SetViewMode();
  return !shown.isEmpty();
}

std::string CItemView::FileSummary(const std::string& name) {
  CLedgerwellStand& store = Store();
  const std::string format = ToAnsi(QStringLiteral(
      "%1类型文件\r\n文件修改时间为:%2\r\n文件大小为:%3\r\n原始文件:%4\r\n"));
  QString text = FromAnsi(format);
  for (const char* field : {kFileExtension, kFileTime, kFileSize, kFileOrigin})
    text = text.arg(FromAnsi(store.GetFileFieldText(name, field)));
  return ToAnsi(text);
}

void CItemView::ShowFileSummary(const QString& name, const QString& summary) {
  itemName_ = name;
  editOwner_ = name;
  controls_.combo->setEditText(name);
  SetEditText(summary, summary);
  viewMode_ = true;
  SetViewMode();
}

void CItemView::AddEntry(const QString& name) {
  if (entries_.contains(name)) return;
  const QString shown = controls_.combo->currentText();
  QStringList names = entries_;
  std::vector<std::string> ansi = ansiEntries_;
  names << name;
  ansi.push_back(ToAnsi(name));
  SetEntries(names, std::move(ansi));
  controls_.combo->setEditText(shown);
}

bool CItemView::ShowValue() {
  const std::string name = ToAnsi(itemName_);
  const bool file = Store().IsFile(name);
  std::string value;
  if (file)
    value = FileSummary(name);
  else
    Store().GetValue(name, value, true, true);
  QString text = FromAnsi(value);
  QString standIn = IsPlaceholder(value) ? text : QString();
  const bool unmask = unmaskNext_;
  unmaskNext_ = false;
  // A password item is masked whenever it is shown read-only; only the edit
  // command shows it in the clear.
  if (!file && !unmask && IsPasswordItem(itemName_) && !text.isEmpty()) {
    text = QString(text.size(), '*');
    standIn = text;
  }
  SetEditText(text, file ? text : standIn);
  if (text.isEmpty()) return false;
  viewMode_ = true;
  SetViewMode();
  return true;
}

void CItemView::RefreshItem() {
  const bool editing = !viewMode_;
  CommitEdit();
  // What the user is typing is newer than anything a read brings back: it
  // stays on screen to go on with. Only an edit area still empty shows the
  // value that arrived.
  if (editing && !controls_.edit->toPlainText().isEmpty()) return;
  controls_.combo->setEditText(itemName_);
  ShowItem();
}

bool CItemView::IsPlaceholder(const std::string& value) {
  const QString text = FromAnsi(value);
  return text.startsWith(QStringLiteral("网络下载状态:")) ||
         text == QStringLiteral("读取网络数据失败");
}

// ---------------------------------------------------------------------------
// View and edit mode

void CItemView::EnterViewMode() {
  viewMode_ = true;
  SetViewMode();
}

void CItemView::SetViewMode() {
  controls_.edit->setReadOnly(true);
  if (!window_.IsCompactMode()) {
    controls_.atTop->hide();
    controls_.timeStamp->hide();
  }
  UpdateSaveButton();
}

void CItemView::SetEditMode() {
  controls_.edit->setReadOnly(false);
  if (!window_.IsCompactMode() && controls_.combo->currentText() != kListing) {
    controls_.atTop->show();
    controls_.timeStamp->show();
    controls_.remove->show();
  }
  UpdateSaveButton();
}

void CItemView::UpdateSaveButton() {
  controls_.save->setVisible(controls_.edit->document()->isModified() && !window_.IsCompactMode());
}

void CItemView::ToggleViewEdit() {
  if (viewMode_) {
    OnEditItem();
    return;
  }
  // What was typed is kept before the stars hide it.
  CommitEdit();
  viewMode_ = true;
  SetViewMode();
  if (IsPasswordItem(controls_.combo->currentText())) {
    const QString stars(controls_.edit->toPlainText().size(), '*');
    SetEditText(stars, stars);
  }
}

bool CItemView::IsReservedName(const QString& name) {
  return name == kListing || name == QLatin1String(kNameListName) ||
         name == QLatin1String(kPasswordSetName) || name == QLatin1String(kProtectedDataName);
}

bool CItemView::RefuseReserved(const QString& name) {
  if (!IsReservedName(name)) return false;
  platform::ui::MessageBox(window_.Window(),
                           QStringLiteral("[%1]是系统保留的名称,不能作为条目名称").arg(name),
                           Buttons::Ok, Icon::Warning);
  return true;
}

// A text is written into an item only when it is the user's text, never a
// stand-in for a value.
bool CItemView::Writable(const QString& text) const {
  return standIn_.isEmpty() || text != standIn_;
}

void CItemView::OnEditItem() {
  const QString name = controls_.combo->currentText();
  if (name == kListing) return;
  if (RefuseReserved(name)) return;
  if (name != editOwner_) {
    // The edit area still holds another item's text: editing starts from
    // the named item's own value, or the other text would be stored under
    // the new name.
    CommitEdit();
    ShowItem();
  }
  if (viewMode_ && IsPasswordItem(name)) {
    if (!Store().GetPassword().empty() &&
        platform::ui::Prompts().Message(
            window_.Window(), QStringLiteral("当前密码受系统保护,编辑将会显示密码内容,是否继续?"),
            QStringLiteral("编辑密码"), Buttons::YesNo, Icon::Question) != Answer::Yes) {
      window_.HideProgress();
      return;
    }
    viewMode_ = false;
    unmaskNext_ = true;
    ShowItem();
  }
  if (const std::string file = ToAnsi(name); Store().IsFile(file)) {
    const QString title = QStringLiteral("%1[%2]").arg(
        name, FromAnsi(Store().GetFileFieldText(file, kFileOrigin)));
    const int code =
        platform::ui::Prompts().FileOperation(window_.Window(), title, FromAnsi(FileSummary(file)));
    if (code != file_operation::kReplaceByText) {
      window_.HideProgress();
      const bool edit = code == file_operation::kEditFile;
      if (edit || code == file_operation::kViewFile) emit fileExportRequested(!edit);
      return;
    }
    SetEditText(QString());
    front_.Guarded([&] {
      Store().DeleteValue(file);
      Store().SetValue(file, std::string());
    });
  }
  window_.HideProgress();
  // A download state only stands in for a value still on its way: the
  // user's text starts empty instead of inside the stand-in.
  if (IsPlaceholder(ToAnsi(standIn_))) SetEditText(QString());
  editOwner_ = name;
  viewMode_ = false;
  SetEditMode();
  // What the user types next is the value, not more of the name.
  controls_.combo->hidePopup();
  controls_.edit->setFocus(Qt::OtherFocusReason);
}

bool CItemView::UnmaskForProgram() {
  const bool masked = viewMode_ && IsPasswordItem(editOwner_) && ShowsStandIn() &&
                      !Store().IsFile(ToAnsi(editOwner_));
  if (!masked) return true;
  OnEditItem();
  return !viewMode_;
}

bool CItemView::ShowsStandIn() const { return !Writable(controls_.edit->Text()); }

void CItemView::TakeProgramText(const QString& text, bool standIn, bool edited) {
  if (standIn) {
    SetEditText(text, text);
    return;
  }
  QTextDocument* document = controls_.edit->document();
  if (!ShowsSameText(text)) {
    // One undo step that the document counts like a typed one: 保存 shows,
    // and undoing it back to the stored text leaves nothing modified.
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.insertText(text);
    controls_.edit->moveCursor(QTextCursor::Start);  // as when a value is shown
  }
  // The outside editor is the edit command by other means; a formatter that
  // changed nothing changed no mode either.
  if (!edited && !document->isModified()) return;
  viewMode_ = false;
  SetEditMode();
}

bool CItemView::ShowsSameText(const QString& text) const {
  return editcode::AsShown(text) == editcode::DocumentText(*controls_.edit->document());
}

// ---------------------------------------------------------------------------
// Committing, saving, deleting

// The pending edit goes to the item it was made for, never to a name the
// user has typed halfway into the combo since.
void CItemView::CommitEdit() {
  if (!controls_.edit->document()->isModified()) return;
  const QString& name = editOwner_;
  const QString text = controls_.edit->Text();
  if (!Writable(text) || RefuseReserved(name)) return;
  front_.Guarded([&] {
    if (Store().SetValue(ToAnsi(name), ToAnsi(text)) == STAND_FAILED)
      platform::ui::MessageBox(window_.Window(), QStringLiteral("无法保存数据"), Buttons::Ok,
                               Icon::Warning);
    else
      controls_.edit->document()->setModified(false);
  });
}

bool CItemView::OnSave(NoStorePath noStore) {
  itemName_ = controls_.combo->currentText();
  bool saved = false;
  const bool ok = front_.Guarded([&] {
    if (itemName_ != kListing) {
      const std::string name = ToAnsi(itemName_);
      std::string stored;
      Store().GetValue(name, stored, true, true);
      if (!Store().IsFile(name)) {
        const QString text = controls_.edit->Text();
        if (!viewMode_ && TakesEditText(stored, text) && Writable(text) &&
            !RefuseReserved(itemName_))
          Store().SetValue(name, ToAnsi(text));
        viewMode_ = true;
        FillItemCombo(false);
        controls_.edit->document()->setModified(false);
        SetViewMode();
      }
    }
    if (front_.StorePath().isEmpty()) {
      saved = !front_.HoldsItems();  // nothing held that a store could keep
      if (saved || !GiveStorePath(noStore)) return;
    }
    saved = WriteStore();
  });
  if (!ok) return false;
  UpdateSaveButton();
  window_.HideProgress();
  return saved;
}

// In edit mode the edit area is what the item holds, whether the user typed
// it or a program (the formatter) put it there without marking it modified.
// An edit area emptied while the value is still on its way holds no value.
bool CItemView::TakesEditText(const std::string& stored, const QString& text) const {
  if (controls_.edit->document()->isModified()) return true;
  return !IsPlaceholder(stored) && ToAnsi(text) != stored;
}

void CItemView::SetEditTextAndSave(const QString& text) {
  SetEditText(text);
  controls_.edit->document()->setModified(true);
  OnSave();
}

bool CItemView::WriteStore() {
  std::string error;
  const QString path = front_.StorePath();
  int code = 0;
  const int result = SaveStore(path, error, code);
  if (result == STAND_OK) return true;
  platform::ui::MessageBox(window_.Window(), CStoreFront::SaveFailureText(path, result, error, code),
                           Buttons::Ok, Icon::Warning);
  return false;
}

// A large local store takes a second to write: the window keeps painting
// meanwhile. Other kinds may ask the user while they save, which only the
// window's thread can do. code is the system error of a failed replace.
int CItemView::SaveStore(const QString& path, std::string& error, int& code) {
  const std::string file = ToAnsi(path);
  if (CStoreFront::KindOf(file) == StoreKind::Local) return SaveBesideWindow(Store(), file, error, code);
  const int result = Store().Save(file, error);
  code = platform::LastReplaceError();
  return result;
}

bool CItemView::GiveStorePath(NoStorePath noStore) {
  const QString shown = itemName_;
  if (noStore != NoStorePath::Keep && front_.AdoptChosenStore()) {
    // The chosen store shows the item that was being saved.
    controls_.combo->setEditText(shown);
    FillItemCombo(true);
    return true;
  }
  if (noStore == NoStorePath::Choose)
    platform::ui::MessageBox(window_.Window(),
                             QStringLiteral("没有保存:还没有打开存储文件,输入的条目仍只在内存中"),
                             Buttons::Ok, Icon::Warning);
  return false;
}

void CItemView::OnDeleteItem() {
  itemName_ = controls_.combo->currentText();
  if (itemName_.isEmpty()) return;
  if (platform::ui::Prompts().Message(window_.Window(),
                                      QStringLiteral("确实要删除:[%1] 吗?").arg(itemName_),
                                      QStringLiteral("删除确认"), Buttons::YesNo,
                                      Icon::Question) != Answer::Yes)
    return;
  front_.Guarded([&] { Store().DeleteValue(ToAnsi(itemName_)); });
  controls_.combo->setEditText(QString());
  itemName_.clear();
  FillItemCombo(true);
  OnSave();
}

void CItemView::OnTimeStamp() {
  const std::tm now = platform::LocalTime(platform::Now());
  char stamp[512];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &now);
  const QString line = QStringLiteral("修改时间为:%1\r\n").arg(QString::fromLatin1(stamp));
  // Only the line goes in: the text around it keeps every character (a
  // plain-text copy of the document would turn no-break spaces into blanks).
  QTextCursor cursor(controls_.edit->document());
  cursor.movePosition(controls_.atTop->isChecked() ? QTextCursor::Start : QTextCursor::End);
  cursor.insertText(line);
  // The stamp is the user's change: it is committed like typed text.
  controls_.edit->document()->setModified(true);
  UpdateSaveButton();
  controls_.edit->setFocus();  // the user goes on typing where the stamp went
}

// ---------------------------------------------------------------------------
// Clipboard

void CItemView::CopyToClipboard() {
  const QString name = controls_.combo->currentText();
  QString text = controls_.edit->textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  const bool password = IsPasswordItem(name);
  if (text.isEmpty()) {
    if (name == kListing) return;
    if (password) {
      std::string value;
      front_.Guarded([&] { Store().GetValue(ToAnsi(name), value, true, true); });
      text = FromAnsi(value);
    } else {
      text = controls_.edit->toPlainText();
    }
  }
  if (text.isEmpty()) return;
  auto* data = new QMimeData;
  data->setText(text);
  if (password) data->setData(QString::fromLatin1(kPasswordHintFormat), QByteArrayLiteral("secret"));
  QGuiApplication::clipboard()->setMimeData(data);

  const bool protectedStore = !Store().GetPassword().empty();
  int clearMs = 0;
  if (protectedStore && password)
    clearMs = kProtectedClearMs;
  else if (protectedStore || password)
    clearMs = kClearMs;
  emit valueCopied(text, clearMs);
}

// ---------------------------------------------------------------------------
// Going to an item, opening a value

void CItemView::GoTo(const struOperation& entry) {
  const QString item = QString::fromStdU16String(entry.item);
  const QString file =
      entry.file.empty() ? front_.StorePath() : QString::fromStdU16String(entry.file);
  const bool open = file != front_.StorePath();
  const bool change = item != itemName_;
  if (open) front_.OpenDataFile(file);
  if (change && item != kListing && !HasStoredValue(item, false)) return;
  if (!open && !change) return;
  controls_.combo->setEditText(item);
  ShowItem();
}

bool CItemView::HasStoredValue(const QString& name, bool fetchAlways) {
  std::string value;
  front_.Guarded([&] { Store().GetValue(ToAnsi(name), value, false, fetchAlways); });
  return !value.empty();
}

void CItemView::GoTo(const QString& item) { GoTo(struOperation{{}, item.toStdU16String()}); }

// A network store answers a name it has not read yet with a download state
// at once; a bracketed word would otherwise always count as an item.
bool CItemView::HasValue(const QString& name) {
  std::string value;
  front_.Guarded([&] { Store().GetValue(ToAnsi(name), value, false, true); });
  return !value.empty() && !IsPlaceholder(value);
}

bool CItemView::Holds(const struOperation& entry) {
  const QString file = QString::fromStdU16String(entry.file);
  const QString item = QString::fromStdU16String(entry.item);
  if (!file.isEmpty() && file != front_.StorePath()) return true;
  if (item == kListing) return true;
  bool listed = false;
  front_.Guarded([&] { listed = Store().HasName(ToAnsi(item)) == 0; });
  return listed;
}

void CItemView::OnOpenValue() {
  const QString name = controls_.combo->currentText();
  if (Store().IsFile(ToAnsi(name))) {
    OnEditItem();
    return;
  }
  QString text = controls_.edit->textCursor().selectedText().trimmed();
  if (text.isEmpty()) text = controls_.edit->toPlainText();
  if (OneLine(text.trimmed()) && IsStoreFile(text)) {
    const QString resolved = ResolveFilePath(text);
    const QString path = resolved.isEmpty() ? text : resolved;
    itemName_ = path;
    front_.OpenDataFile(path);
    return;
  }
  const std::optional<QUrl> target = ValueTarget(text);
  if (!target || !platform::ui::OpenWithHandler(*target)) {
    CannotOpen(IsPasswordItem(name) ? QStringLiteral("[%1]").arg(name) : ShortValue(text.trimmed()),
               target.has_value());
    return;
  }
  emit valueOpened();
}

QString CItemView::ShortValue(const QString& text) {
  constexpr qsizetype kShown = 64;
  const qsizetype end = std::min(LineEnd(text), kShown);
  return end < text.size() ? text.left(end) + QStringLiteral("…") : text;
}

// The window stays where the user is, so he sees why nothing came up. A text
// that is neither an address nor a file may be a secret: the log only says
// that there was nothing to open.
void CItemView::CannotOpen(const QString& what, bool target) {
  const QString text = QStringLiteral("无法打开:%1").arg(what);
  WriteLog("%s\n", target ? ToAnsi(text).c_str() : "无法打开:不是网址,也不是存在的文件");
  platform::ui::MessageBox(window_.Window(), text, Buttons::Ok, Icon::Warning);
}

// Only a text of one line can be a path or an address, and a path is no
// longer than the system takes: anything else is told at once, at any length.
std::optional<QUrl> CItemView::ValueTarget(const QString& text) {
  const QString value = text.trimmed();
  if (value.isEmpty() || !OneLine(value)) return std::nullopt;
  if (value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
    // Only what parses as an http or https address reaches the browser.
    const std::optional<QUrl> url = platform::ui::OpenableUrl(value);
    if (!url || url->scheme() == QLatin1String("file")) return std::nullopt;
    return url;
  }
  if (value.size() >= PATH_MAX) return std::nullopt;
  const QFileInfo file(value);
  if (!file.exists()) return std::nullopt;
  return QUrl::fromLocalFile(file.absoluteFilePath());
}

bool CItemView::OpenValue(const QString& text) {
  const std::optional<QUrl> url = ValueTarget(text);
  return url && platform::ui::OpenWithHandler(*url);
}
