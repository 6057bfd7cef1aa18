// Controls of the windows carry an object name, by which tests and saved
// settings find them, and a tooltip.
#pragma once

#include <QPushButton>
#include <QString>

namespace quarnel {

template <typename Widget>
Widget* Named(Widget* widget, const char* name, const QString& tip) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setToolTip(tip);
  return widget;
}

// A push button that Enter in a field of the window does not press.
inline QPushButton* NamedButton(const QString& text, const char* name, const QString& tip) {
  auto* button = Named(new QPushButton(text), name, tip);
  button->setAutoDefault(false);
  return button;
}

}  // namespace quarnel
