#pragma once
// The main screen area: holds the main screens by name, shows one at a time and switches without a
// transition. Screens are kept once added, shown or not. The dialogs, menus and bubbles of a screen close as it is
// left (PopupScope). GUI thread only.
#include <QPointer>
#include <QQuickItem>

#include <map>
#include <string>

namespace velquist {

class MainScreenManager {
 public:
  explicit MainScreenManager(QQuickItem* container) : container_(container) {}

  QQuickItem* container() const { return container_; }
  bool has_screen(const std::string& name) const { return screens_.count(name) != 0; }
  QQuickItem* screen(const std::string& name) const;
  // Adds the screen hidden under its name (parented to the container, filling it); the current screen
  // stays. A screen already held under that name stays.
  void add(const std::string& name, QQuickItem* screen);
  // Adds the screen under its name when it is new and makes it current.
  void switch_to(const std::string& name, QQuickItem* screen);
  // Makes a screen already held the current one.
  void set_current(const std::string& name);
  const std::string& current() const { return current_; }
  // Deletes every screen held, now; none is current after.
  void destroy_screens();

 private:
  QPointer<QQuickItem> container_;
  std::map<std::string, QPointer<QQuickItem>> screens_;
  std::string current_;
};

}  // namespace velquist
