/*
 * Copies the session list model into nested Qt values when the model reports a change, and passes
 * row ticks back to it.
 */
#include "views/sessions/session_list_view.h"

#include <QVariantMap>

namespace velquist {

SessionListView::SessionListView(SessionListModel& model, QObject* parent) : QObject(parent), model_(model) {
  listener_ = model_.on_changed.add([this] { rebuild(); });
  // The listener hears only later changes, so what the model already holds is copied here.
  rebuild();
}

// The listener captures this and must not outlive the view.
SessionListView::~SessionListView() { model_.on_changed.remove(listener_); }

void SessionListView::set_row_checked(int item_id, int row, bool checked) {
  // A negative row would become a huge index in the cast below.
  if (row < 0) return;
  model_.set_row_checked(item_id, static_cast<std::size_t>(row), checked);
}

void SessionListView::rebuild() {
  QVariantList items;
  for (const auto& item : model_.items()) {
    QVariantList rows;
    for (const auto& row : item.rows) {
      rows.push_back(QVariantMap{{"label", QString::fromStdString(row.label())}, {"active", row.active}});
    }
    items.push_back(QVariantMap{{"item_id", item.id},
                                {"title", QString::fromStdString(item.session.name)},
                                {"collapsed", item.collapsed},
                                {"rows", rows}});
  }
  items_ = std::move(items);
  emit changed();
}

}  // namespace velquist
