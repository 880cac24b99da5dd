// The window side of the outside programs that work on the edit area's text:
// the formatter, the outside editor and the user's tools, with the menu
// "工具" that lists the tools of the configuration in use.
//
// The text goes out in a private temporary file and comes back from it after
// the program has ended; the window steps aside meanwhile. A "JS" tool runs
// its script instead, through the scripts' parameter object.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class CItemView;
class CStoreFront;
class WindowServices;

class CExternalTools : public QObject {
  Q_OBJECT
 public:
  // Registers the formatter, the outside editor and the tools' id range
  // with the window's router.
  CExternalTools(WindowServices& window, CStoreFront& front, CItemView& view);

  // The formatter rewrites the text; what it changed is an edit like a typed
  // one.
  void OnFormatCode();
  // The outside editor; on an embedded-file item the file's own editing
  // is asked for instead (embeddedFileEditRequested).
  void OnEditExternally();
  // Tool n of the configuration; nothing when there is no such tool.
  void RunTool(int n);
  // The tools of the configuration become the items of "工具" (ids 8001 + n);
  // with no tools configured the menu keeps what it holds. Run after every
  // switch of the configuration, or an old caption would run the new
  // configuration's tool n.
  void RebuildToolsMenu();

 signals:
  // The item is an embedded file: its own editing runs in place of the
  // outside editor.
  void embeddedFileEditRequested();

 private:
  // The outside editor found in the home folder or on PATH, empty when there
  // is none (then $VISUAL is used).
  std::string ExternalEditorProgram() const;
  enum class Result { kFormatted, kEdited };
  using ArgumentsFor = std::function<std::vector<std::string>(const std::string& file)>;
  void ExchangeText(const ArgumentsFor& arguments, Result result);

  WindowServices& window_;
  CStoreFront& front_;
  CItemView& view_;
};
