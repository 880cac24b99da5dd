// The quick list: a tool window without owner that lists the (store file,
// item) pairs the user works with, pinned ones ("F", kept in the settings)
// and recent ones ("D", from the navigation history), and hands the chosen
// pair to the main window. It stays above the always-on-top main window and
// only hides when closed.
#pragma once

#include <QDialog>

#include "Ledgerwell/history/NavigationHistory.h"
#include "Ledgerwell/quicklist/FixedFlow.h"
#include "Ledgerwell/window/WindowDrag.h"

class CHistoryPart;
class CListWorkFlow;
class QCheckBox;
class QPushButton;
class WindowServices;

class CDialogWorkFlow : public QDialog {
  Q_OBJECT
 public:
  enum Control : int {
    IDD = 134,
    IDC_LIST = 1019,
    IDC_UNPIN = 1020,
    IDC_SHOW_RECENT = 1021,
    IDC_PIN = 1022,
    IDC_SHOW_PINNED = 1023,
  };

  // Made hidden, its rows built once; the window that makes it owns it.
  CDialogWorkFlow(WindowServices& window, CHistoryPart& history);

  void LoadFixedFlow();
  void SaveFixedFlow();
  // Pinned rows in pin order, then the recent pairs that are not pinned,
  // newest first; the current history entry is selected, else row 0.
  void RebuildList();
  // Normal mode: list below the buttons and boxes, with its header; compact
  // mode: the list alone.
  void Layout();
  void FocusList();

  void OnPin();
  void OnUnpin();

  const CFixedFlow& Fixed() const { return fixed_; }
  CListWorkFlow& List() const { return *list_; }

 signals:
  // The window hid itself (chosen, closed, Esc).
  void hiddenByUser();
  // After hiding: the entry to open; both fields may be empty.
  void chosen(const QString& file, const QString& item);
  // F1: the work-set browser is wanted.
  void workSetBrowserRequested();

 public slots:
  // Choosing: Enter and a double-click on the list.
  void accept() override;
  // Esc and closing.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void CreateControls();
  // The selected row becomes the selected entry; without a selection the
  // entry stays as it was.
  void ReadSelection();
  void UpdateButtons();
  void HideByUser();

  WindowServices& window_;
  CHistoryPart& history_;
  CFixedFlow fixed_;
  struOperation selected_;
  CWindowDrag drag_;

  CListWorkFlow* list_ = nullptr;
  QPushButton* pin_ = nullptr;
  QPushButton* unpin_ = nullptr;
  QCheckBox* showPinned_ = nullptr;
  QCheckBox* showRecent_ = nullptr;
};
