// The application object of the list editor Rowan_Panel. The main program
// starts it with positional arguments; their count (and, for eleven, the mode
// word) selects one mode, which runs one dialog or one write and ends the
// program. There is no window of its own and no message loop.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

#include "Rowan_Panel/ListArguments.h"

enum class RowanMode {
  Usage,         // a count no mode takes: the usage line
  FtpSettings,   // 6 arguments: the FTP settings of an INI section
  SingleValue,   // 7 arguments: one INI value
  List,          // 9 or 10 arguments: one numbered list of an INI section
  NetworkConfig, // 11 arguments, "LoadInternetConfig": the network store login
  LastOperator,  // 11 arguments, "InitInstallIniFile": one INI value, no window
  UnknownWord,   // 11 arguments with any other mode word: nothing
};

// Exit codes. The main program does not look at them; scripts and people do.
inline constexpr int kExitDone = 0;
inline constexpr int kExitWriteFailed = 1;
inline constexpr int kExitRefused = 2;  // bad arguments, no INI file, a list too long

class CRowan_PanelApp {
 public:
  // arguments: the whole command line, program path first, as the process
  // got it (copied before Qt could remove options it knows).
  explicit CRowan_PanelApp(const QStringList& arguments);

  RowanMode Mode() const;
  // Whether the mode shows a window, so the caller needs a QApplication.
  bool NeedsWindow() const;
  // A command line that is refused (a count no mode takes, no INI file) has
  // its message printed on stderr here, before anything needs a display;
  // true when it was refused. InitInstance then shows the message in a box.
  bool PrintRefusal() const;
  // Runs the mode; the process exit code.
  int InitInstance();

  // The list mode's arguments (empty in the other modes).
  const ListArguments& List() const { return list_; }
  // Arguments 1 to 8 of the command mode.
  const std::array<QString, 8>& CommandArguments() const { return commandArguments_; }

 private:
  struct ModeRow;
  const ModeRow& Choice() const;
  struct Refusal {
    QString text;  // empty: the arguments are usable
    QString caption;
  };
  Refusal Refused() const;

  int ShowRefusal();
  int RunListDialog();
  int RunSingleValue();
  int RunFtpSettings();
  int RunCommandMode();
  int RunNetworkConfig();
  int WriteLastOperator();
  int IgnoreWord();

  QStringList arguments_;
  ListArguments list_;
  std::array<QString, 8> commandArguments_;
};
