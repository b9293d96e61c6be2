#pragma once
// The laps fly-in's list as QML draws it (SessionListView.qml): the session list model's items, each
// with its title, collapsed state and lap rows (label, checked), and the message shown while no session
// is listed. The user's actions go back to the model by item id and row. GUI thread only.
#include "analysis/session_list_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class SessionListView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SessionListViewModel)
  QML_UNCREATABLE("made by the analysis screen")
  // [{item_id, title, collapsed, rows: [{label, active}]}], in list order.
  Q_PROPERTY(QVariantList items READ items NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(int selected_count READ selected_count NOTIFY changed)

 public:
  explicit SessionListView(SessionListModel& model, QObject* parent = nullptr);
  ~SessionListView() override;

  SessionListModel& model() { return model_; }
  QVariantList items() const { return items_; }
  QString message() const { return QString::fromStdString(model_.message()); }
  int selected_count() const { return static_cast<int>(model_.selected_count()); }

  Q_INVOKABLE void set_row_checked(int item_id, int row, bool checked);
  Q_INVOKABLE void remove_item(int item_id) { model_.remove_item(item_id); }
  Q_INVOKABLE void edit_item(int item_id) { model_.edit_item(item_id); }
  Q_INVOKABLE void set_collapsed(int item_id, bool collapsed) { model_.set_collapsed(item_id, collapsed); }

 signals:
  void changed();

 private:
  void rebuild();

  SessionListModel& model_;
  QVariantList items_;
  ListenerHandle listener_ = 0;
};

}  // namespace velquist
