// A control carries its dialog id as its object name, so the dialog's code
// and tests find it by the id the system knows it by.
#pragma once

#include <QString>

namespace platform::ui {

template <typename Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace platform::ui
