#pragma once
// The window's pointer position, for widgets that follow the pointer anywhere in the window (not only
// over themselves). One hub per window watches its mouse and touch events without consuming them.
// A subscription ends when its handle is destroyed, which the widgets tie to their own lifetime.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QQuickWindow;
class QQuickItem;

namespace velquist {

enum class PointerKind { Move, Down, Up };

class WindowPointer : public QObject {
  Q_OBJECT
 public:
  using Fn = std::function<void(PointerKind, QPointF scene_pos)>;

  // The hub of a window, created on first use and owned by the window.
  static WindowPointer* of(QQuickWindow* window);

  // Ends its subscription when destroyed.
  class Subscription {
   public:
    Subscription(WindowPointer* hub, std::size_t id) : hub_(hub), id_(id) {}
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    QPointer<WindowPointer> hub_;
    std::size_t id_;
  };

  [[nodiscard]] std::unique_ptr<Subscription> subscribe(Fn fn);
  std::size_t subscriber_count() const { return subscribers_.size(); }
  // Delivers an event as if it came from the window (tests).
  void dispatch(PointerKind kind, QPointF scene_pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowPointer(QQuickWindow* window);
  void unsubscribe(std::size_t id);

  std::vector<std::pair<std::size_t, Fn>> subscribers_;
  std::size_t next_id_ = 0;
};

// Follows the window pointer for one item, across changes of the item's window; ends with the item.
class ItemPointerFollower {
 public:
  using Fn = WindowPointer::Fn;
  ItemPointerFollower(QQuickItem* item, Fn fn);
  ~ItemPointerFollower();
  ItemPointerFollower(const ItemPointerFollower&) = delete;
  ItemPointerFollower& operator=(const ItemPointerFollower&) = delete;
  bool subscribed() const { return subscription_ != nullptr; }

 private:
  void resubscribe();
  QPointer<QQuickItem> item_;
  Fn fn_;
  std::unique_ptr<WindowPointer::Subscription> subscription_;
  QMetaObject::Connection window_changed_;
};

}  // namespace velquist
