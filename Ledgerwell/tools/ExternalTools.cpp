#include "Ledgerwell/tools/ExternalTools.h"

#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/programs/ExternalPrograms.h"
#include "Ledgerwell/programs/TempTextFile.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "common/LedgerwellStand.h"
#include "common/NumberedList.h"
#include "platform/ui/MenuScroll.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::ToAnsi;

namespace {

// The menu has room for the ids of the tools' range, however many tools the
// configuration claims: the list is read no further.
static_assert(settings::kTools.cap <= res::ID_TOOL_LAST - res::ID_TOOL_FIRST + 1);

// A caption from the configuration: "&" would mark an accelerator, a tab
// would start the shortcut column.
QString MenuCaption(const QString& caption) {
  QString shown = caption;
  shown.replace('&', QLatin1String("&&"));
  shown.replace('\t', ' ');
  return shown;
}

void CannotOpenTempFile(QWidget* window) {
  platform::ui::MessageBox(window, QStringLiteral("无法打开临时文件"), platform::ui::Buttons::Ok,
                           platform::ui::Icon::Warning);
}

}  // namespace

CExternalTools::CExternalTools(WindowServices& window, CStoreFront& front, CItemView& view)
    : window_(window), front_(front), view_(view) {
  CommandRouter& router = window_.Router();
  router.Add(res::ID_FORMAT_CODE, [this] { OnFormatCode(); });
  router.Add(res::ID_EDIT_EXTERNALLY, [this] { OnEditExternally(); });
  router.AddRange(res::ID_TOOL_FIRST, res::ID_TOOL_LAST,
                  [this](int id) { RunTool(id - res::ID_TOOL_FIRST); });
}

void CExternalTools::OnFormatCode() {
  const std::string formatter = ToAnsi(window_.App().GetAStylePath());
  ExchangeText([&](const std::string& file) { return FormatterArguments(formatter, file); },
               Result::kFormatted);
}

void CExternalTools::OnEditExternally() {
  if (front_.Current().IsFile(ToAnsi(view_.ItemName()))) {
    emit embeddedFileEditRequested();
    return;
  }
  const std::string editor = ExternalEditorProgram();
  const char* visual = std::getenv("VISUAL");
  ExchangeText(
      [&](const std::string& file) {
        return ExternalEditorArguments(editor, visual ? visual : "", file)
            .value_or(std::vector<std::string>{});
      },
      Result::kEdited);
}

std::string CExternalTools::ExternalEditorProgram() const {
  const QFileInfo editor(window_.App().GetExternalEditorPath());
  return editor.isFile() && editor.isExecutable() ? ToAnsi(editor.filePath()) : std::string();
}

void CExternalTools::RunTool(int n) {
  CLedgerwellApp& app = window_.App();
  const ListEntries tools = ReadList(app.Settings(), settings::kTools);
  const int count = static_cast<int>(tools.size());
  const QString text =
      n >= 0 && n < count ? QString::fromStdU16String(tools[n].second) : QString();
  const ToolAction action = ChooseToolAction(n, count, ToAnsi(text));
  switch (action.kind) {
    case ToolAction::Kind::kNothing:
      return;
    case ToolAction::Kind::kScript:
      app.GetParamer().RunScript(action.script, 1, std::nullopt);
      return;
    case ToolAction::Kind::kProgram:
    case ToolAction::Kind::kBadProgramText:
      // A text that names no program fails to start like a missing one:
      // its words are empty.
      ExchangeText(
          [&](const std::string& file) {
            std::vector<std::string> argv = action.words;
            if (!argv.empty()) argv.push_back(file);
            return argv;
          },
          Result::kEdited);
      return;
  }
}

// Tool n keeps id 8001 + n, so the menu runs the tool its caption names; an
// empty entry (a count larger than the list) is no item.
void CExternalTools::RebuildToolsMenu() {
  const ListEntries tools = ReadList(window_.App().Settings(), settings::kTools);
  QMenu* menu = window_.SubMenu(res::MENU_TOOLS);
  const auto exists = [](const ListEntry& tool) { return !tool.first.empty() || !tool.second.empty(); };
  if (!menu || std::none_of(tools.begin(), tools.end(), exists)) return;
  const QList<QAction*> old = menu->actions();
  for (QAction* action : old) {
    menu->removeAction(action);
    delete action;
  }
  for (size_t n = 0; n < tools.size(); ++n)
    if (exists(tools[n]))
      window_.AddCommand(menu, MenuCaption(QString::fromStdU16String(tools[n].first)),
                         res::ID_TOOL_FIRST + static_cast<int>(n));
  platform::ui::LetMenuScroll(*menu);
}

// The program gets the text as it is stored, CR LF line ends included, in a
// private file that is gone once its text is back.
void CExternalTools::ExchangeText(const ArgumentsFor& arguments, Result result) {
  const bool viewMode = view_.ViewMode();
  if (!view_.UnmaskForProgram()) return;
  const bool standIn = view_.ShowsStandIn();
  QWidget* const shown = window_.Window();
  TempTextFile exchange;
  if (!exchange.Create(view_.Edit()->Text().toStdU16String())) {
    CannotOpenTempFile(shown);
    return;
  }
  // The event loop runs while the program does, so a hot key or a script
  // may show another item meanwhile; the text never goes into that one.
  const QString store = front_.StorePath();
  const QString item = view_.ItemName();
  if (!RunProgramAndWait(window_, arguments(exchange.Path()))) {
    // Told about already; nothing was edited, so the mode is what it was (a
    // password shown for the program is masked again).
    if (viewMode && !view_.ViewMode()) view_.ToggleViewEdit();
    return;
  }
  const std::optional<std::u16string> back = exchange.ReadBack();
  if (!back) {
    CannotOpenTempFile(shown);
    return;
  }
  if (front_.StorePath() != store || view_.ItemName() != item) {
    platform::ui::MessageBox(shown, QStringLiteral("外部程序运行期间显示的条目已改变,返回的文本没有放入编辑区"),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return;
  }
  view_.TakeProgramText(QString::fromStdU16String(*back), standIn, result == Result::kEdited);
}
