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

// The single-value dialog.
enum SingleItemControl : int {
  IDC_ITEM_VALUE = 1001,
  IDC_ITEM_SECTION = 1002,
  IDC_ITEM_KEY = 1003,
  IDC_ITEM_OK = 1014,
  IDC_ITEM_CANCEL = 1015,
  IDC_ITEM_VALUE_LABEL = 1016,
};

// The FTP settings dialog.
enum ConfigFtpControl : int {
  IDC_FTP_LOCAL_PATH = 2000,
  IDC_FTP_BROWSE_LOCAL = 2001,
  IDC_FTP_USER = 2002,
  IDC_FTP_PASSWORD = 2003,
  IDC_FTP_PATH = 2004,
  IDC_FTP_SERVER = 2005,
  IDC_FTP_TREE = 2006,
  IDC_FTP_BROWSE = 1003,
};

// The network login dialog.
enum RegeditControl : int {
  IDC_LOGIN_USER = 1001,
  IDC_LOGIN_PASSWORD = 1002,
  IDC_LOGIN_OK = 1014,
  IDC_LOGIN_CANCEL = 1015,
  IDC_LOGIN_SERVER = 1021,
};

}  // namespace rowan
