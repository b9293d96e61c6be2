/*
 * Keeps named screens in one container and moves visibility and focus between them: add registers
 * a screen hidden, set_current shows it, and switch_to does both in that order.
 */
#include "views/app/main_screen_manager.h"

#include "uix/util/popup_scope.h"

#include <QQmlProperty>

namespace velquist {

QQuickItem* MainScreenManager::screen(const std::string& name) const {
  auto it = screens_.find(name);
  return it == screens_.end() ? nullptr : it->second.data();
}

void MainScreenManager::add(const std::string& name, QQuickItem* screen) {
  if (!screen || has_screen(name)) return;
  screen->setVisible(false);
  screen->setParentItem(container_);
  // Set through the QML property system, and after the parent: an item can anchor only to its
  // parent or a sibling.
  QQmlProperty(screen, "anchors.fill").write(QVariant::fromValue(container_.data()));
  screens_[name] = screen;
}

void MainScreenManager::switch_to(const std::string& name, QQuickItem* screen) {
  if (!screen) return;
  // Does nothing for a name already held, so the screen shown is then the held one, not the one
  // passed.
  add(name, screen);
  set_current(name);
}

void MainScreenManager::set_current(const std::string& name) {
  if (!has_screen(name)) return;
  current_ = name;
  // Dialogs opened from now on belong to the new screen; those of the screen left go as it hides.
  QQuickItem* shown = screens_[name].data();
  if (container_ && container_->window()) PopupScope::set_current_screen(container_->window(), shown);
  for (auto& [n, item] : screens_) {
    if (item && n != name) item->setVisible(false);
  }
  if (auto* item = shown) {
    item->setVisible(true);
    item->forceActiveFocus();
  }
}

void MainScreenManager::destroy_screens() {
  // The map is emptied before the deletes, so code run by a screen's destructor finds none held; a
  // QPointer already null deletes nothing.
  auto screens = std::move(screens_);
  screens_.clear();
  current_.clear();
  for (auto& [name, item] : screens) delete item.data();
}

}  // namespace velquist
