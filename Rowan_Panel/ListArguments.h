// What the list editor's command line names for its list dialog: the texts
// the dialog shows, the INI file, and the names of the list in it. The
// application parses it from its arguments; the dialog needs nothing else of
// the application.
#pragma once

#include <QString>

struct ListArguments {
  QString caption;
  QString firstLabel;  // may carry a choice list: "label|Cap=..&Val=..|..."
  QString secondLabel;
  QString iniFile;
  QString section;
  QString entryPrefix;
  QString selectedKey;
  QString countKey;
  QString secondPrefix;  // empty: one value per entry
};
