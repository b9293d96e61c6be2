#pragma once
// Fitting of fixed-size dialogs into their window: a dialog that must become narrower grows taller by
// the same amount (as far as there is room), one that must become lower grows wider.
#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace velquist {

QSizeF fit_dialog_size(QSizeF requested, QSizeF parent, double border_spacing);

// adjust_brightness(color, 125) for the dialog's outline: channels times 2.25, capped at 1, alpha 1.
QColor dialog_outline_color(const QColor& background);

class DialogFit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QSizeF fit(QSizeF requested, QSizeF parent, double border_spacing) const {
    return fit_dialog_size(requested, parent, border_spacing);
  }
  Q_INVOKABLE QColor outline(const QColor& background) const { return dialog_outline_color(background); }
};

}  // namespace velquist
