#pragma once
// The signals of a DBC file offered for import: one row per signal (its name and its frame), each chosen or
// not, all or none at once, and the count chosen against the CAN channel slots the logger has free. More
// chosen than the slots free are not imported: IMPORT waits until the choice fits.
// DbcSignalChooserView.qml draws it in the "Import DBC" dialog of the CAN Mapping tab. GUI thread only.
#include "config/dbc_file.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace velquist {

class DbcSignalChooser : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the CAN Mapping tab")
  Q_PROPERTY(int chosen_count READ chosen_count NOTIFY chosen_changed)
  Q_PROPERTY(int free_slots READ free_slots CONSTANT)
  Q_PROPERTY(bool over_slots READ over_slots NOTIFY chosen_changed)
  Q_PROPERTY(QString count_text READ count_text NOTIFY chosen_changed)
  Q_PROPERTY(QString limit_text READ limit_text NOTIFY chosen_changed)
  Q_PROPERTY(QString refused_text READ refused_text CONSTANT)

 public:
  enum Role { NameRole = Qt::UserRole + 1, FrameRole, CheckedRole };
  // The signals the file shows more of than this are not all named in refused_text.
  static constexpr int REFUSED_NAMED = 3;

  // Offers every importable signal of the database; all are chosen when they fit the free slots, none
  // otherwise.
  DbcSignalChooser(std::shared_ptr<const DbcDatabase> database, int free_slots, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int chosen_count() const { return chosen_count_; }
  int free_slots() const { return free_slots_; }
  bool over_slots() const { return chosen_count_ > free_slots_; }
  // "3 of 6 chosen · 47 CAN channel slots free"
  QString count_text() const;
  // While more are chosen than the slots free, why IMPORT takes none of them (shown beside it); else "".
  QString limit_text() const;
  // The signals the file holds that no frame can hold and why ("" when none).
  QString refused_text() const;

  Q_INVOKABLE void set_checked(int row, bool checked);
  Q_INVOKABLE void select_all();
  Q_INVOKABLE void select_none();

  // The chosen signals in file order.
  std::vector<DbcSignalRef> chosen() const;
  const DbcDatabase& database() const { return *database_; }

 signals:
  void chosen_changed();

 private:
  void set_all(bool checked);

  std::shared_ptr<const DbcDatabase> database_;
  std::vector<DbcSignalRef> offered_;
  std::vector<bool> checked_;
  int chosen_count_ = 0;
  int free_slots_ = 0;
};

}  // namespace velquist
