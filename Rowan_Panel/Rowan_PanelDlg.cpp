/*
 * Edits a numbered INI list in a table and writes it back merged with what the file holds by then.
 * The list lives in three places: the table cells show captions, entries_ feeds the cells through
 * FillList, and held_ keeps the list as last read or saved. OnInitDialog has to run before the
 * dialog is shown, as it fills the choice maps and then loads the rows. A save collects its rows
 * from the cells and not from entries_, so an edit must reach both. What was written then goes
 * back into entries_, and the table is rebuilt when a merge made it differ from the cells.
 */
#include "Rowan_Panel/Rowan_PanelDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "Rowan_Panel/Report.h"
#include "Rowan_Panel/Resource.h"
#include "common/NameValue.h"
#include "platform/ui/FailureText.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;
using namespace rowan;

namespace {

// Cell positions in the table; the header labels in BuildControls and the texts in FillList follow
// the same order.
enum Column { kColumnIndex, kColumnKey, kColumnValue, kColumnValue2 };

// "*.*" would leave out names without a dot.
const char kFileFilter[] = "Quillery配置文件 (*.qly);;所有文件 (*)";

}  // namespace

// shape_ keeps c_str() pointers into the five strings, and held_ is built from shape_. Members are
// built in the order the class declares them, so the strings must stay declared before shape_ and
// shape_ before held_, and the strings must not change afterwards.
CRowan_PanelDlg::CRowan_PanelDlg(const ListArguments& list, QWidget* parent)
    : CRowanDialog(parent),
      arguments_(list),
      section_(ToAnsi(list.section)),
      countKey_(ToAnsi(list.countKey)),
      firstPrefix_(ToAnsi(list.entryPrefix)),
      secondPrefix_(ToAnsi(list.secondPrefix)),
      selectedKey_(ToAnsi(list.selectedKey)),
      shape_{"list",           section_.c_str(),      countKey_.c_str(), firstPrefix_.c_str(),
             secondPrefix_.c_str(), selectedKey_.c_str(), kMaxRows},
      file_(ToAnsi(list.iniFile)),
      held_(shape_) {
  // Has to come before LoadList reads the list, so that values arrive whole.
  file_.ReadWholeValues();
  setWindowTitle(QStringLiteral("RowanPanel"));
  // Minimised and task-switcher drawing belong to the window manager.
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  BuildControls();

  // The about item of the system menu: the window manager owns that menu here.
  auto* about = new QAction(QStringLiteral("关于 Rowan_Panel(&A)..."), this);
  connect(about, &QAction::triggered, this, &CRowan_PanelDlg::OnAbout);
  addAction(about);
  // Opens the dialog's actions, here the about item, on a right click.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Creates the controls and their connections only. The texts of the two value labels and the
// visibility of the second value depend on the arguments and are set in OnInitDialog.
void CRowan_PanelDlg::BuildControls() {
  list_ = Named(new QTableWidget(0, 4, this), IDC_LIST);
  list_->setHorizontalHeaderLabels({QStringLiteral("顺序号"), QStringLiteral("名称"),
                                    QStringLiteral("值"), QStringLiteral("值2")});
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->verticalHeader()->hide();
  const int widths[] = {40, 200, 400, 400};
  for (int column = 0; column < 4; ++column) list_->setColumnWidth(column, widths[column]);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  // The signal's first argument holds only the rows newly selected. When a selection is merely
  // cleared, as FillList does, it is empty and the edit fields keep their text.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) { OnItemChanged(!selected.isEmpty()); });

  name_ = Named(new QLineEdit(this), IDC_NAME);
  // The name is the entry key, which follows from the row number, so it is not for typing.
  name_->setReadOnly(true);
  value_ = Named(new QComboBox(this), IDC_VALUE);
  value_->setEditable(true);
  // Otherwise Enter on typed text would add that text to the choices.
  value_->setInsertPolicy(QComboBox::NoInsert);
  value_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  value2_ = Named(new QLineEdit(this), IDC_VALUE2);
  valueLabel_ = Named(new QLabel(this), IDC_VALUE_LABEL);
  value2Label_ = Named(new QLabel(this), IDC_VALUE2_LABEL);

  auto* fields = new QGridLayout;
  fields->addWidget(Named(new QLabel(QStringLiteral("名称:"), this), IDC_NAME_LABEL), 0, 0);
  fields->addWidget(name_, 0, 1);
  fields->addWidget(valueLabel_, 1, 0);
  fields->addWidget(value_, 1, 1);
  QPushButton* browseValue = MakeButton(this, IDC_BROWSE_VALUE, QStringLiteral("..."));
  connect(browseValue, &QPushButton::clicked, this, &CRowan_PanelDlg::OnBrowseValue);
  fields->addWidget(browseValue, 1, 2);
  fields->addWidget(value2Label_, 2, 0);
  fields->addWidget(value2_, 2, 1);
  browseValue2_ = MakeButton(this, IDC_BROWSE_VALUE2, QStringLiteral("..."));
  connect(browseValue2_, &QPushButton::clicked, this, &CRowan_PanelDlg::OnBrowseValue2);
  fields->addWidget(browseValue2_, 2, 2);

  auto* buttons = new QHBoxLayout;
  const std::pair<int, const char*> texts[] = {
      {IDC_APPLY, "应用"}, {IDC_ADD, "新增"}, {IDC_MOVE_UP, "上移"},
      {IDC_MOVE_DOWN, "下移"}, {IDC_DELETE, "删除"}};
  // The loop below pairs both tables by position and takes the id from texts alone, so the two
  // must keep the same order.
  const std::pair<int, void (CRowan_PanelDlg::*)()> handlers[] = {
      {IDC_APPLY, &CRowan_PanelDlg::OnApply}, {IDC_ADD, &CRowan_PanelDlg::OnAdd},
      {IDC_MOVE_UP, &CRowan_PanelDlg::OnMoveUp}, {IDC_MOVE_DOWN, &CRowan_PanelDlg::OnMoveDown},
      {IDC_DELETE, &CRowan_PanelDlg::OnDelete}};
  buttons->addStretch();
  for (size_t i = 0; i < std::size(texts); ++i) {
    QPushButton* button = MakeButton(this, texts[i].first, QString::fromUtf8(texts[i].second));
    connect(button, &QPushButton::clicked, this, handlers[i].second);
    buttons->addWidget(button);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(760, 480);
}

// The choice list comes before FillList, which needs codeToCaption_ to show captions for the
// stored codes.
bool CRowan_PanelDlg::OnInitDialog() {
  const bool second = settings::HasSecond(shape_);
  // Hidden rather than not created, because ShowSelectedEntry and OnApply use the second field for
  // every list.
  value2Label_->setVisible(second);
  value2_->setVisible(second);
  browseValue2_->setVisible(second);

  setWindowTitle(arguments_.caption);
  BuildChoiceList();
  value2Label_->setText(arguments_.secondLabel);

  const int count = LoadList();
  if (count > kMaxRows) {
    ReportFatal(QStringLiteral("列表行数过多:%1").arg(count), platform::ui::ProgramCaption());
    return false;
  }
  FillList();
  // No row is selected yet, so this empties the edit fields.
  ShowSelectedEntry();
  list_->setFocus();
  return true;
}

// The first label may carry a choice list: "label|Cap=..&Val=..|...". Each
// choice is shown by its caption and stored as its code.
void CRowan_PanelDlg::BuildChoiceList() {
  std::vector<std::string> pieces;
  const std::string narrow = WideToNarrow(arguments_.firstLabel.toStdU16String());
  // Example: "Mode|Cap=Fast&Val=1|Cap=Slow&Val=0" gives three pieces, the label Mode and two
  // choices; a stored 1 is then shown as Fast. A label without '|' offers no choices.
  if (SplitString(narrow, pieces, '|') <= 1) {
    valueLabel_->setText(arguments_.firstLabel);
    return;
  }
  valueLabel_->setText(FromAnsi(pieces[0]));
  for (size_t i = 1; i < pieces.size(); ++i) {
    API_ENCODE_DECODE::CNameValue choice;
    choice.Parse(pieces[i]);
    // The pieces are in the system code page already: read them as they are.
    const QString caption = FromAnsi(choice.GetValue("Cap", false, kCodePageUtf8));
    const QString code = FromAnsi(choice.GetValue("Val", false, kCodePageUtf8));
    // A piece lacking either part is offered as it stands and enters neither map, so its text is
    // stored unchanged.
    if (caption.isEmpty() || code.isEmpty()) {
      value_->addItem(FromAnsi(pieces[i]));
      continue;
    }
    value_->addItem(caption);
    captionToCode_.insert(caption, code);
    codeToCaption_.insert(code, caption);
  }
  value_->model()->sort(0);
  // Adding items to an empty combo box makes one of them current; this takes that back, so no
  // choice looks picked.
  value_->setCurrentIndex(-1);
}

QString CRowan_PanelDlg::EntryKey(int value, size_t row) const {
  return FromAnsi(settings::EntryKey(shape_, value, row));
}

// Returns the stored count even when it is over the limit, so the caller can name it in the
// message; entries_ is then empty and nothing was loaded.
int CRowan_PanelDlg::LoadList() {
  entries_.clear();
  const int count = StoredCount(file_, shape_);
  if (count > kMaxRows) return count;
  SetEntries(held_.Load(file_));
  return count;
}

// Keys come from the position alone. The table is not touched: a caller whose rows changed has to
// call FillList.
void CRowan_PanelDlg::SetEntries(const ListEntries& entries) {
  entries_.clear();
  entries_.reserve(entries.size());
  for (size_t row = 0; row < entries.size(); ++row) {
    entries_.push_back(Entry{EntryKey(0, row),
                             QString::fromStdU16String(entries[row].first),
                             QString::fromStdU16String(entries[row].second)});
  }
}

// Rebuilds the table from entries_ and loses the selection, so a caller that wants to keep a row
// notes its number first and calls SelectRow afterwards.
void CRowan_PanelDlg::FillList() {
  list_->clearSelection();
  list_->setRowCount(0);
  list_->setRowCount(static_cast<int>(entries_.size()));
  for (int row = 0; row < list_->rowCount(); ++row) {
    const Entry& entry = entries_[static_cast<size_t>(row)];
    // A value that is no known code is shown as it is.
    const QString texts[] = {QString::number(row), entry.key,
                             codeToCaption_.value(entry.value, entry.value), entry.value2};
    for (int column = 0; column < 4; ++column)
      list_->setItem(row, column, new QTableWidgetItem(texts[column]));
  }
}

// Several rows can be selected, and selectedRows promises no order, so the smallest number is
// looked for: rows 5 and 2 give 2. Answers -1 when nothing is selected.
int CRowan_PanelDlg::FirstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

// Reads the cells, so the value field gets the caption and not the code. Without a selected row
// the fields are emptied.
void CRowan_PanelDlg::ShowSelectedEntry() {
  const int row = FirstSelectedRow();
  const auto text = [&](int column) { return row < 0 ? QString() : list_->item(row, column)->text(); };
  name_->setText(text(kColumnKey));
  value_->setEditText(text(kColumnValue));
  value2_->setText(text(kColumnValue2));
  list_->setFocus();
}

void CRowan_PanelDlg::OnItemChanged(bool selected) {
  if (selected) ShowSelectedEntry();
  list_->setFocus();
}

// A row outside the table is ignored: after the last of five rows, row 4, is deleted, rows 0 to 3
// remain and nothing gets selected. Otherwise selecting the row also fills the edit fields,
// through OnItemChanged.
void CRowan_PanelDlg::SelectRow(int row) {
  if (row >= 0 && row < list_->rowCount()) {
    list_->selectRow(row);
    list_->scrollToItem(list_->item(row, kColumnIndex));
  }
  list_->setFocus();
}

ListEntries CRowan_PanelDlg::ShownEntries() const {
  const bool second = settings::HasSecond(shape_);
  ListEntries shown;
  for (int row = 0; row < list_->rowCount(); ++row) {
    const QString caption = list_->item(row, kColumnValue)->text();
    // A caption typed by hand is stored as its code too; other text is stored as typed.
    shown.push_back({captionToCode_.value(caption, caption).toStdU16String(),
                     second ? list_->item(row, kColumnValue2)->text().toStdU16String()
                            : std::u16string()});
  }
  return shown;
}

// A value the file cannot hold as it is refuses the whole save rather than
// being written short or left out: a line break would add lines to the file,
// and a character the system code page lacks would come back as '?'.
QString CRowan_PanelDlg::Unkeepable(const ListEntries& entries) const {
  if (arguments_.section.contains('\r') || arguments_.section.contains('\n'))
    return QStringLiteral("节名含有换行符");
  const std::optional<UnkeptValue> unkept = FirstUnkept(shape_, entries);
  if (!unkept) return {};
  // Names the key at fault: a second value in row 2 with the prefix Q is reported as Q2.
  return (unkept->why == UnkeptValue::Why::LineBreak
              ? QStringLiteral("%1 的值含有换行符")
              : QStringLiteral("%1 的值含有当前字符集无法保存的字符"))
      .arg(EntryKey(unkept->value, unkept->index));
}

bool CRowan_PanelDlg::SaveList() {
  list_->setFocus();
  const ListEntries shown = ShownEntries();
  // Compared as codes with the list last read or saved. An equal list counts as saved without
  // touching the file, so a changed selection alone writes nothing.
  if (shown == held_.Base()) return true;
  QString failure = Unkeepable(shown);
  // Stays empty both when a value is refused and when the write fails, so one test below covers
  // the two.
  std::optional<ListEntries> written;
  if (failure.isEmpty()) {
    const int row = FirstSelectedRow();
    const ListSelection selection{!selectedKey_.empty(),
                                  row < 0 ? std::nullopt : std::optional<size_t>(row)};
    // Cleared so that an error left by an earlier call is not reported for this save; EIO stands
    // in when the save fails without setting errno.
    errno = 0;
    written = held_.Save(file_, shown, selection);
    if (!written) failure = platform::ui::FileFailureText(errno != 0 ? errno : EIO);
  }
  if (!written) {
    platform::ui::MessageBox(this,
                             QStringLiteral("保存列表失败:%1").arg(arguments_.iniFile + ": " + failure),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return false;
  }
  // Brings the stored codes and the renumbered keys into entries_, which may hold captions from
  // OnApply.
  SetEntries(*written);
  // Another program changed the list meanwhile: the rows show the merge.
  if (*written != shown) {
    // FillList drops the selection, so the row number is noted before it.
    const int row = FirstSelectedRow();
    FillList();
    SelectRow(row);
  }
  return true;
}

void CRowan_PanelDlg::OnApply() {
  const QString value = value_->currentText();
  const QString value2 = value2_->text();
  const int row = FirstSelectedRow();
  if (row >= 0) {
    // Both copies are set: SaveList reads the cells, while a later FillList rebuilds them from
    // entries_. Without a selected row the fields are ignored, but the save still runs and writes
    // rows added earlier.
    list_->item(row, kColumnValue)->setText(value);
    list_->item(row, kColumnValue2)->setText(value2);
    entries_[static_cast<size_t>(row)].value = value;
    entries_[static_cast<size_t>(row)].value2 = value2;
  }
  SaveList();
  list_->setFocus();
}

// The new row reaches the file with the next save; Enter or Esc before that
// drops it.
void CRowan_PanelDlg::OnAdd() {
  const int row = list_->rowCount();
  // The old row count is the new row's number: with three rows, 0 to 2, the new key is P3 for the
  // prefix P.
  entries_.push_back(Entry{EntryKey(0, static_cast<size_t>(row)), {}, {}});
  FillList();
  ShowSelectedEntry();
  SelectRow(row);
}

// The rows after the deleted one move up a key: the list is saved renumbered
// (merged with what the file holds now). Keys above the new count stay in
// the file unread.
void CRowan_PanelDlg::OnDelete() {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  // The cells and entries_ must lose the same row, since the save reads the first and FillList the
  // second.
  list_->removeRow(row);
  entries_.erase(entries_.begin() + row);
  if (!SaveList()) {
    // The rows stay on screen as the next save would write them.
    for (size_t i = 0; i < entries_.size(); ++i)
      entries_[i].key = EntryKey(0, i);
  }
  FillList();
  ShowSelectedEntry();
  // The number now belongs to the row that followed the deleted one.
  SelectRow(row);
}

void CRowan_PanelDlg::OnMoveUp() { MoveTo(-1); }

void CRowan_PanelDlg::OnMoveDown() { MoveTo(1); }

// Values move, keys stay: row n is always key P followed by n.
void CRowan_PanelDlg::MoveTo(int step) {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  const int other = row + step;
  if (other < 0 || other >= list_->rowCount()) {
    platform::ui::MessageBox(this, step < 0 ? QStringLiteral("已经是最开始一行，不能再移动")
                                            : QStringLiteral("已经是最后一行，不能再移动"));
    return;
  }
  Entry& a = entries_[static_cast<size_t>(row)];
  Entry& b = entries_[static_cast<size_t>(other)];
  // Example: with P2=a and P3=b, moving row 3 up gives P2=b and P3=a.
  std::swap(a.value, b.value);
  std::swap(a.value2, b.value2);
  // Must precede SaveList, which reads the cells; the swap has so far reached entries_ only.
  FillList();
  ShowSelectedEntry();
  SaveList();
  // The selection follows the moved value, so pressing the button again carries it further.
  SelectRow(other);
}

namespace {

std::optional<QString> ChooseFile(QWidget* owner) {
  platform::ui::FileQuery query;
  query.filter = QString::fromUtf8(kFileFilter);
  return platform::ui::Prompts().OpenFile(owner, query);
}

}  // namespace

void CRowan_PanelDlg::OnBrowseValue() {
  // Without a chosen path nothing is applied or saved. With one, OnApply takes over both fields,
  // so text typed in the other field is saved along with the path.
  if (std::optional<QString> path = ChooseFile(this)) {
    value_->setEditText(*path);
    OnApply();
  }
  list_->setFocus();
}

void CRowan_PanelDlg::OnBrowseValue2() {
  if (std::optional<QString> path = ChooseFile(this)) {
    value2_->setText(*path);
    OnApply();
  }
  list_->setFocus();
}

void CRowan_PanelDlg::OnAbout() {
  platform::ui::Prompts().Message(this, QStringLiteral("Rowan_Panel 1.0 版"),
                                  QStringLiteral("关于 Rowan_Panel"), platform::ui::Buttons::Ok,
                                  platform::ui::Icon::Information);
}

void CRowan_PanelDlg::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the dialog open with its rows, so the values can be corrected and
  // saved again.
  if (!SaveList()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
