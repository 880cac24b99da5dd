// The main window's side of the quick list: it owns the list's window, shows
// and hides it (command, menu item, F1 and Ctrl+2), reloads it after every
// configuration switch, and opens what the user chooses in it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "Ledgerwell/quicklist/DialogWorkFlow.h"

class CHistoryPart;
class CItemView;
class CStoreFront;
class WindowServices;

class CQuickListPart : public QObject {
  Q_OBJECT
 public:
  // Registers ID_SHOW_QUICK_LIST and ID_WORKSET_SHOW; the list's window is
  // made when it is first needed, so the main window's start does not wait
  // for it.
  CQuickListPart(WindowServices& window, CStoreFront& front, CItemView& view,
                 CHistoryPart& history);
  ~CQuickListPart() override;

  // Hides a shown list; otherwise reads the pinned entries again, rebuilds
  // and shows it in front with the focus.
  void ToggleQuickList();
  bool Shown() const { return shown_; }
  // The main window's compact mode changed.
  void Layout();
  // Another configuration is in use: a made list reads its entries again.
  void ConfigurationSwitched();

  // The list's window, made (hidden, with its entries) on the first call.
  CDialogWorkFlow& Dialog();

 signals:
  // F1 in the list: the work-set browser shows with its tree rebuilt.
  void workSetBrowserRequested();

 private:
  // The pinned entries read again, the rows rebuilt and laid out.
  void Reload();
  void OnChosen(const QString& file, const QString& item);
  void CopyIfShown(const QString& file, const QString& item);

  WindowServices& window_;
  CStoreFront& front_;
  CItemView& view_;
  CHistoryPart& history_;
  std::unique_ptr<CDialogWorkFlow> dialog_;
  bool shown_ = false;
};
