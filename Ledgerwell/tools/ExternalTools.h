// The window side of the outside programs that work on the edit area's text:
// the formatter, the outside editor and the user's tools, with the menu
// "工具" that lists the tools of the configuration in use.
//
// The text goes out in a private temporary file and comes back from it after
// the program has ended; the window steps aside meanwhile. A "JS" tool runs
// its script instead, through the scripts' parameter object.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CItemView;
class CStoreFront;
class WindowServices;

class CExternalTools {
 public:
  // Registers the formatter, the outside editor and the tools' id range
  // with the window's router, and follows every configuration switch.
  CExternalTools(WindowServices& window, CStoreFront& front, CItemView& view);

  // The formatter rewrites the text; what it changed is an edit like a typed
  // one.
  void OnFormatCode();
  // The outside editor; on an embedded-file item the file's own editing
  // runs instead (SetEmbeddedFileEditor).
  void OnEditExternally();
  // Tool n of the configuration; nothing when there is no such tool.
  void RunTool(int n);
  // The tools of the configuration become the items of "工具" (ids 8001 + n);
  // with no tools configured the menu keeps what it holds.
  void RebuildToolsMenu();

  // What editing an embedded-file item externally does; nothing until set.
  void SetEmbeddedFileEditor(std::function<void()> editor);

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
  std::function<void()> embeddedFileEditor_;
};
