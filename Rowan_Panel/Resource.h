// Control ids of the list editor's dialogs. Each control's objectName is its
// id, so tests and the main program's documentation refer to the same numbers.
#pragma once

namespace rowan {

// The numbered-list dialog.
enum ListControl : int {
  IDC_LIST = 1000,
  IDC_NAME = 1001,
  IDC_VALUE = 1002,
  IDC_APPLY = 1003,
  IDC_ADD = 1004,
  IDC_MOVE_UP = 1005,
  IDC_MOVE_DOWN = 1006,
  IDC_DELETE = 1007,
  IDC_BROWSE_VALUE = 1008,
  IDC_VALUE2 = 1009,
  IDC_BROWSE_VALUE2 = 1010,
  IDC_NAME_LABEL = 1012,
  IDC_VALUE_LABEL = 1013,
  IDC_VALUE2_LABEL = 1014,
};

}  // namespace rowan
