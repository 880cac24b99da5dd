# The main window's own widgets: the value edit control, the find dialog and
# the small dialogs. Each reaches the window only through a small interface or
# its end code, so they build and test without the window.
add_library(ledgerwell_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/store/EditCodeList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/ValueFind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/ValueFindDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/DlgHotKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/FileValueOpertionDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/AboutDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/DlgFindInDirectory.cpp)
set_target_properties(ledgerwell_widgets PROPERTIES AUTOMOC ON)
target_include_directories(ledgerwell_widgets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ledgerwell_widgets PUBLIC platform_ui Qt6::Widgets)
