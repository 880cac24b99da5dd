// The work sets' side of the main window: the folder the work sets live in,
// read at the start (a "./" path completed) and written back at the close,
// and the work set menu emptied when the window goes.
#pragma once

#include <QString>

class WindowServices;

class CWorkSets {
 public:
  explicit CWorkSets(WindowServices& window);

  void Start();
  void Close();
  QString Root() const { return root_; }

 private:
  static QString DefaultRoot();

  WindowServices& window_;
  QString root_;
};
