// The main window's side of the work-set browser: the browser is made hidden
// at start-up for the work-set root, shown on that root when asked, and its
// "使用" button puts the chosen work set in use as the configuration.
#pragma once

#include <QString>

#include <memory>

class CConfiguration;
class CFileItemSelect;
class WindowServices;

class CWorkSetBrowser {
 public:
  // The chosen work set is put in use through the configuration.
  CWorkSetBrowser(WindowServices& window, CConfiguration& configuration);
  ~CWorkSetBrowser();

  // Makes the hidden browser for the root (start-up).
  void Start(const QString& root);
  // The root the browser shows next.
  void SetRoot(const QString& root);
  // Shows the browser on its root; with refresh its folder tree is rebuilt first.
  void ShowWorkSetBrowser(bool refresh);
  // Puts the work set chosen in the browser in use; false, with no message,
  // when none is chosen or its file does not open.
  bool UseSelectedWorkSet();

  // Null before Start.
  CFileItemSelect* Browser() const { return browser_.get(); }

 private:
  WindowServices& window_;
  CConfiguration& configuration_;
  QString root_;
  std::unique_ptr<CFileItemSelect> browser_;
};
