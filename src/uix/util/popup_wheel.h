#pragma once
// The mouse wheel turned over the topmost popup of a window reaches what lies under the pointer there, when
// a modal popup lies beneath it: a dialog's drop-down list, a list in a dialog opened from another dialog.
// The toolkit's popup layer takes such a turn as one over the modal popup beneath and eats it, so no list
// in a popup above a modal dialog scrolled. A turn anywhere else goes the toolkit's way: over the topmost
// popup alone, or over what a modal popup blocks.
//
// One filter per window, a child of it, installed by PopupScope whenever a popup is shown (so it comes
// before the popup layer's own). GUI thread only.
#include <QObject>

class QQuickWindow;

namespace velquist {

class PopupWheel : public QObject {
  Q_OBJECT

 public:
  // The window's filter, made on first use and put first in line again at every call.
  static void watch(QQuickWindow* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit PopupWheel(QQuickWindow* window);
};

}  // namespace velquist
