#include "platform/ui/MenuScroll.h"

#include <QApplication>
#include <QMenu>
#include <QProxyStyle>

namespace platform::ui {

namespace {

class ScrollingMenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void LetMenuScroll(QMenu& menu) {
  if (menu.style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, &menu)) return;
  // A widget does not own its style: the menu's goes with the menu.
  auto* style = new ScrollingMenuStyle(QApplication::style()->name());
  style->setParent(&menu);
  menu.setStyle(style);
}

}  // namespace platform::ui
