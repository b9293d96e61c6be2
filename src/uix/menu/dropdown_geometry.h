#pragma once
// Where a dropdown menu opens and how big it is, from its caller's rectangle in the window. Rows are
// measured by the view; the width is width_mult steps of 56 dp.
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <string>

namespace velquist {

struct DropdownRequest {
  QRectF caller;          // in window coordinates
  QSizeF window;
  double rows_height = 0;  // what the rows need
  double width_mult = 1;
  double border_margin = 0;
  double forced_height = 0;
  std::string position = "auto";  // auto, center, bottom, top
};

struct DropdownGeometry {
  QRectF start;    // where the opening animation starts (zero size)
  QRectF target;   // the open menu
  double layer_height = 0;  // rows height limited by the room in the window
  bool scroll_bar = false;  // rows need more than the open height
};

constexpr double DROPDOWN_WIDTH_STEP_DP = 56;
constexpr double DROPDOWN_EXTRA_HEIGHT_DP = 10;
constexpr double DROPDOWN_SCROLL_BAR_DP = 10;

DropdownGeometry dropdown_geometry(const DropdownRequest& r);

// A forced height set while the menu is open: exactly that height, the top edge kept.
QRectF dropdown_forced_resize(QRectF open_menu, double forced_height);

class DropdownLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // Returns {start, target, layer_height, scroll_bar}.
  Q_INVOKABLE QVariantMap compute(QRectF caller, QSizeF window, double rows_height, double width_mult,
                                  double border_margin, double forced_height, const QString& position) const;
  Q_INVOKABLE QRectF forced_resize(QRectF open_menu, double forced_height) const {
    return dropdown_forced_resize(open_menu, forced_height);
  }
};

}  // namespace velquist
