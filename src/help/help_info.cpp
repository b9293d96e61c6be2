#include "help_info.h"

#include "theme/metrics.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/resources.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

namespace velquist {

namespace {

struct HelpTexts {
  std::mutex mutex;
  std::string file;  // empty: help/help_text.json in the application's resource folder
  bool loaded = false;
  Json texts = Json::object();
  std::shared_ptr<HelpSeenStore> store = std::make_shared<InMemoryHelpSeenStore>();
};

HelpTexts& state() {
  static HelpTexts s;
  return s;
}

// The bubble shown and the requests waiting for it to go; GUI thread only.
struct HelpWaiting {
  QPointer<HelpInfo> help;
  QString key;
  QPointer<QQuickItem> widget;
  QString arrow_pos;
  HelpInfo::Placement placement;
};
struct HelpTurns {
  QPointer<QQuickItem> bubble;
  QString key;
  std::deque<HelpWaiting> waiting;
  // Per key, how often it was withdrawn: a request made before the last withdrawal shows nothing.
  std::map<QString, unsigned> withdrawals;
};

HelpTurns& help_turns() {
  static HelpTurns t;
  return t;
}

}  // namespace

void HelpInfo::set_help_file(const std::string& path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.file = path;
  s.loaded = false;
  s.texts = Json::object();
}

std::string HelpInfo::help_file() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.file.empty() ? resource_path("help/help_text.json").string() : s.file;
}

void HelpInfo::set_seen_store(std::shared_ptr<HelpSeenStore> store) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.store = store ? std::move(store) : std::make_shared<InMemoryHelpSeenStore>();
}

HelpSeenStore& HelpInfo::seen_store() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return *s.store;
}

std::optional<Json> HelpInfo::get_helptext(const std::string& key) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.loaded) {
    const std::string file = s.file.empty() ? resource_path("help/help_text.json").string() : s.file;
    Json doc = Json::parse(json::read_file(file));  // throws when missing or malformed
    if (!doc.is_object()) throw std::runtime_error("help text file is not a JSON object: " + file);
    s.texts = std::move(doc);
    s.loaded = true;
    vlog::info("HelpInfo: Loaded help text");
  }
  auto it = s.texts.find(key);
  if (it == s.texts.end() || it->is_null() || (it->is_object() && it->empty())) {
    vlog::error("HelpInfo: Could not load help for key {}", key);
    return std::nullopt;
  }
  return *it;
}

void HelpInfo::help_popup(const QString& key, QQuickItem* widget, const QString& arrow_pos, double delay) {
  QPointer<QQuickItem> item(widget);
  help_popup(key, [item]() -> QQuickItem* { return item; }, arrow_pos, delay);
}

void HelpInfo::help_popup(const QString& key, Target target, const QString& arrow_pos, double delay,
                          Placement placement) {
  QPointer<HelpInfo> self(this);
  const QString pos = arrow_pos.isEmpty() ? QStringLiteral("bottom_mid") : arrow_pos;
  const unsigned withdrawals = help_turns().withdrawals[key];
  frame_clock().schedule_once(
      [self, key, target = std::move(target), pos, placement, withdrawals](double) {
        if (help_turns().withdrawals[key] != withdrawals) return;
        if (self) self->show(key, target ? QPointer<QQuickItem>(target()) : nullptr, pos, placement);
      },
      delay);
}

void HelpInfo::show(const QString& key, QPointer<QQuickItem> widget, const QString& arrow_pos, Placement placement) {
  const std::string k = key.toStdString();
  try {
    if (seen_store().seen(k)) return;
    auto text = get_helptext(k);
    if (!text) return;
    // Its view went, or is not drawn yet: the help stays due for the next visit.
    if (!widget) {
      vlog::info("HelpInfo: help for key {} not shown: its view is not there", k);
      return;
    }
    if (!widget->window() || !widget->window()->contentItem()) {
      throw std::runtime_error("the widget is not shown in a window");
    }
    // Its tab or screen was left during the delay: the help stays due for the next visit.
    if (!widget->isVisible()) {
      vlog::info("HelpInfo: help for key {} not shown: its view is hidden", k);
      return;
    }
    HelpTurns& turns = help_turns();
    // A bubble is shown until it leaves the window (GOT IT, its time, its view hidden), even while its
    // deletion is still to come.
    if (turns.bubble && turns.bubble->parentItem()) {
      const bool asked = turns.key == key || std::any_of(turns.waiting.begin(), turns.waiting.end(),
                                                         [&key](const HelpWaiting& w) { return w.key == key; });
      if (!asked) turns.waiting.push_back({QPointer<HelpInfo>(this), key, widget, arrow_pos, placement});
      return;
    }
    QQmlEngine* engine = qmlEngine(widget);
    if (!engine) engine = qmlEngine(this);
    if (!engine) throw std::runtime_error("no QML engine for the widget");
    QQmlComponent component(engine);
    component.setData("import Velquist\nHelpBubble {}\n", QUrl(QStringLiteral("qrc:/velquist/HelpBubble.qml")));
    // Drawn over what it explains: a view in a dialog gets its tip inside that dialog, above its content
    // and beneath any dialog opened over it; the window's popup layer would otherwise cover it. A view that
    // names a `help_layer` gets its tips there, beneath what must stay in sight above them (the
    // dashboard's alert bar and flag).
    QQuickItem* const window_item = widget->window()->contentItem();
    QQuickItem* parent = window_item;
    for (QQuickItem* up = widget; up && up->parentItem(); up = up->parentItem()) {
      if (auto* layer = up->property("help_layer").value<QQuickItem*>(); layer && layer->window() == widget->window()) {
        parent = layer;
        break;
      }
      if (up->parentItem()->inherits("QQuickOverlay")) {
        parent = up;
        break;
      }
    }
    auto field = [&text](const char* name) {
      std::string out;
      json::read_field(*text, name, out);
      return QString::fromStdString(out);
    };
    QVariantMap props{
        {"help_key", key},
        {"title_text", field("title")},
        {"help_text", field("text")},
        {"arrow_pos", arrow_pos},
        {"width", dp(HELP_POPUP_WIDTH_DP)},
        {"height", dp(HELP_POPUP_HEIGHT_DP)},
        // A bubble that fills a place kept for it in a bar is laid out for its low room.
        {"compact", placement == Placement::Filling},
    };
    QObject* obj = component.createWithInitialProperties(props);
    auto* bubble = qobject_cast<QQuickItem*>(obj);
    if (!bubble) {
      delete obj;
      throw std::runtime_error("cannot build the help bubble: " + component.errorString().toStdString());
    }
    // The bubble lives in the window until it is dismissed (GOT IT, its time, or its view hidden by
    // center_on's tie to the widget), then goes.
    bubble->setParent(parent);
    bubble->setParentItem(parent);
    bubble->setZ(1000);
    // A long text makes the bubble taller, within the window; what still does not fit scrolls.
    QMetaObject::invokeMethod(bubble, "fit_text",
                              Q_ARG(QVariant, std::max(dp(HELP_POPUP_HEIGHT_DP), window_item->height() - 2 * dp(10))));
    connect(bubble, SIGNAL(dismissed()), bubble, SLOT(deleteLater()));
    turns.bubble = bubble;
    turns.key = key;
    // The next waiting request gets its turn once this bubble has left the window.
    auto next_turn = [] {
      if (!help_turns().waiting.empty()) frame_clock().schedule_once([](double) { show_next(); }, 0);
    };
    connect(bubble, &QQuickItem::parentChanged, bubble, [next_turn](QQuickItem* now) {
      if (!now) next_turn();
    });
    connect(bubble, &QObject::destroyed, next_turn);
    QMetaObject::invokeMethod(bubble, "auto_dismiss_timeout", Q_ARG(QVariant, HELP_POPUP_TIMEOUT));
    QVariant ok;
    const char* place = placement == Placement::Pointing  ? "point_at"
                        : placement == Placement::Filling ? "fill"
                                                          : "center_on";
    QMetaObject::invokeMethod(bubble, place,
                              Q_RETURN_ARG(QVariant, ok), Q_ARG(QVariant, QVariant::fromValue(widget.data())));
  } catch (const std::exception& e) {
    vlog::critical("HelpInfo: Failed to show help popup: {} {}", e.what(), "while showing help for key " + k);
  }
}

void HelpInfo::show_next() {
  HelpTurns& turns = help_turns();
  while (!(turns.bubble && turns.bubble->parentItem()) && !turns.waiting.empty()) {
    HelpWaiting next = turns.waiting.front();
    turns.waiting.pop_front();
    if (next.help) next.help->show(next.key, next.widget, next.arrow_pos, next.placement);
  }
}

void HelpInfo::withdraw(const QString& key) {
  HelpTurns& turns = help_turns();
  ++turns.withdrawals[key];
  std::erase_if(turns.waiting, [&key](const HelpWaiting& w) { return w.key == key; });
  if (turns.key == key && turns.bubble && turns.bubble->parentItem()) {
    vlog::info("HelpInfo: help for key {} withdrawn", key.toStdString());
    QMetaObject::invokeMethod(turns.bubble, "leave");
  }
}

void HelpInfo::acknowledge(const QString& key) { seen_store().mark_seen(key.toStdString()); }

bool HelpInfo::seen(const QString& key) const { return seen_store().seen(key.toStdString()); }

}  // namespace velquist
