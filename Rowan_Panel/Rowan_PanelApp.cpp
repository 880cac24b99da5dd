#include "Rowan_Panel/Rowan_PanelApp.h"

#include "Rowan_Panel/DlgConfigFTP.h"
#include "Rowan_Panel/DlgRegedit.h"
#include "Rowan_Panel/DlgSingleItemEdit.h"
#include "Rowan_Panel/Report.h"
#include "Rowan_Panel/Rowan_PanelDlg.h"
#include "common/SettingsTable.h"
#include "platform/Profile.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

namespace {

constexpr int kCommandCount = 11;  // program path included
const char kUsage[] = "rwp filename seg name value";

}  // namespace

// One row per mode: the argument count (program path included), the mode word
// for the command mode, and the runner. Mode words are tried in this order.
struct CRowan_PanelApp::ModeRow {
  int count;
  const char* word;  // null: any word (the rows of the other counts ignore it)
  RowanMode mode;
  bool window;
  int (CRowan_PanelApp::*run)();
};

CRowan_PanelApp::CRowan_PanelApp(const QStringList& arguments) : arguments_(arguments) {
  const int count = static_cast<int>(arguments_.size());
  if (count != 6 && count != 7 && count != 9 && count != 10 && count != kCommandCount) return;
  if (count == 9 || count == 10) {
    list_ = {arguments_[1], arguments_[2], arguments_[3], arguments_[4], arguments_[5],
             arguments_[6], arguments_[7], arguments_[8], count == 10 ? arguments_[9] : QString()};
  }
  if (count == kCommandCount) {
    for (size_t i = 0; i < commandArguments_.size(); ++i)
      commandArguments_[i] = arguments_[static_cast<int>(i) + 1];
  }
}

const CRowan_PanelApp::ModeRow& CRowan_PanelApp::Choice() const {
  static const ModeRow kRows[] = {
      {6, nullptr, RowanMode::FtpSettings, true, &CRowan_PanelApp::RunFtpSettings},
      {7, nullptr, RowanMode::SingleValue, true, &CRowan_PanelApp::RunSingleValue},
      {9, nullptr, RowanMode::List, true, &CRowan_PanelApp::RunListDialog},
      {10, nullptr, RowanMode::List, true, &CRowan_PanelApp::RunListDialog},
      {kCommandCount, "LoadInternetConfig", RowanMode::NetworkConfig, true,
       &CRowan_PanelApp::RunNetworkConfig},
      {kCommandCount, "InitInstallIniFile", RowanMode::LastOperator, false,
       &CRowan_PanelApp::WriteLastOperator},
  };
  static const ModeRow kUnknownWord{kCommandCount, nullptr, RowanMode::UnknownWord, false,
                                    &CRowan_PanelApp::IgnoreWord};
  static const ModeRow kUsageRow{0, nullptr, RowanMode::Usage, true, &CRowan_PanelApp::ShowRefusal};

  const int count = static_cast<int>(arguments_.size());
  for (const ModeRow& row : kRows) {
    // Mode words compare exactly: another letter case is another word.
    if (row.count == count && (!row.word || commandArguments_[3] == QLatin1String(row.word)))
      return row;
  }
  return count == kCommandCount ? kUnknownWord : kUsageRow;
}

RowanMode CRowan_PanelApp::Mode() const { return Choice().mode; }

bool CRowan_PanelApp::NeedsWindow() const { return Choice().window; }

CRowan_PanelApp::Refusal CRowan_PanelApp::Refused() const {
  switch (Mode()) {
    case RowanMode::Usage: return {QString::fromLatin1(kUsage), QString()};
    // An empty path would show an empty list whose every change is lost;
    // the main program hands over a real file even when its lists live in
    // the registry.
    case RowanMode::List:
      if (list_.iniFile.isEmpty()) return {QStringLiteral("没有指定配置文件"), QString()};
      break;
    case RowanMode::NetworkConfig:
      if (commandArguments_[4].isEmpty())
        return {QStringLiteral("没有指定需要配置的初始化文件名."), platform::ui::ProgramCaption()};
      break;
    default: break;
  }
  return {};
}

bool CRowan_PanelApp::PrintRefusal() const {
  const Refusal refusal = Refused();
  if (!refusal.text.isEmpty()) PrintError(refusal.text);
  return !refusal.text.isEmpty();
}

// The Windows start-up steps (common controls, control containers, the
// registry key) have no counterpart here, and no message loop is entered, so
// nothing needs a quit message: the mode's runner returns the exit code.
int CRowan_PanelApp::InitInstance() {
  if (!Refused().text.isEmpty()) return ShowRefusal();
  if (arguments_.size() == kCommandCount) return RunCommandMode();
  return (this->*Choice().run)();
}

int CRowan_PanelApp::RunCommandMode() { return (this->*Choice().run)(); }

// The message was printed by PrintRefusal before the display was opened.
int CRowan_PanelApp::ShowRefusal() {
  const Refusal refusal = Refused();
  platform::ui::Prompts().Message(nullptr, refusal.text, refusal.caption, platform::ui::Buttons::Ok,
                                  platform::ui::Icon::None);
  return kExitRefused;
}

int CRowan_PanelApp::RunListDialog() {
  CRowan_PanelDlg dialog(list_);
  if (!dialog.OnInitDialog()) return kExitRefused;
  dialog.exec();
  return kExitDone;
}

int CRowan_PanelApp::RunSingleValue() {
  CDlgSingleItemEdit dialog(arguments_[1], arguments_[2], arguments_[4], arguments_[5], arguments_[6]);
  dialog.OnInitDialog();
  dialog.exec();
  return kExitDone;
}

int CRowan_PanelApp::RunFtpSettings() {
  CDlgConfigFTP dialog(arguments_[4], arguments_[5]);
  dialog.OnInitDialog();
  dialog.exec();
  return kExitDone;
}

int CRowan_PanelApp::RunNetworkConfig() {
  CDlgRegedit dialog(commandArguments_[0], commandArguments_[4]);
  dialog.OnInitDialog();
  dialog.exec();
  return kExitDone;
}

int CRowan_PanelApp::WriteLastOperator() {
  const QString& file = commandArguments_[5];
  const std::string path = platform::ui::ToAnsi(file);
  if (!platform::WritePrivateProfileString(settings::kLastOperator, settings::kLastStore,
                                           platform::ui::ToAnsi(commandArguments_[6]).c_str(),
                                           path.c_str())) {
    PrintError(QStringLiteral("写入失败:") + file);
    return kExitWriteFailed;
  }
  return kExitDone;
}

int CRowan_PanelApp::IgnoreWord() {
  PrintError(QStringLiteral("未知的命令:") + commandArguments_[3]);
  return kExitRefused;
}
