/*
 * Lists the importable signals of a DBC database as checkable rows and weighs the number checked
 * against the free CAN channel slots. The offered list is worked out once at construction and
 * stays fixed; a row number indexes both offered_ and checked_, so the two must keep the same
 * length. Changes go through set_checked or set_all, which update the flags and chosen_count_
 * together and then signal the view. chosen turns the flags back into signal references.
 */
#include "views/configuration/channels/dbc_signal_chooser.h"

#include <algorithm>

namespace velquist {

// offered_ is built from *database_, not from the moved-from parameter, so database_ must stay
// declared before it in the class. A negative slot count becomes 0. With 47 slots, 6 signals start
// all checked, while 50 start all unchecked rather than with the first 47 picked.
DbcSignalChooser::DbcSignalChooser(std::shared_ptr<const DbcDatabase> database, int free_slots, QObject* parent)
    : QAbstractListModel(parent),
      database_(std::move(database)),
      offered_(CANMappingConverter::importable(*database_)),
      free_slots_(std::max(free_slots, 0)) {
  const bool all_fit = static_cast<int>(offered_.size()) <= free_slots_;
  checked_.assign(offered_.size(), all_fit);
  chosen_count_ = all_fit ? static_cast<int>(offered_.size()) : 0;
}

int DbcSignalChooser::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(offered_.size());
}

QVariant DbcSignalChooser::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  // A reference holds indexes, a message in the database and a signal in that message, so rows
  // stay valid only while the database is unchanged.
  const DbcSignalRef& ref = offered_[static_cast<std::size_t>(index.row())];
  const DbcMessage& message = database_->messages[ref.message];
  switch (role) {
    case NameRole:
      return QString::fromStdString(message.signals_[ref.signal].name);
    case FrameRole:
      // Identifier 416 of a message "Engine" reads "Engine (0x1A0)"; toUpper applies to the digits
      // alone, so the x stays small.
      return QString::fromStdString(message.name) + QStringLiteral(" (0x") +
             QString::number(message.arbitration_id, 16).toUpper() + QStringLiteral(")");
    case CheckedRole:
      return static_cast<bool>(checked_[static_cast<std::size_t>(index.row())]);
    default:
      return {};
  }
}

QHash<int, QByteArray> DbcSignalChooser::roleNames() const {
  return {{NameRole, "name"}, {FrameRole, "frame"}, {CheckedRole, "checked"}};
}

QString DbcSignalChooser::count_text() const {
  return QStringLiteral("%1 of %2 chosen \u00B7 %3 CAN channel slots free")
      .arg(chosen_count_)
      .arg(offered_.size())
      .arg(free_slots_);
}

QString DbcSignalChooser::limit_text() const {
  if (!over_slots()) return {};
  if (free_slots_ == 0) return QStringLiteral("The logger has no CAN channel slot free: none can be imported");
  // %1 occurs twice and the first arg fills both; %2 then takes the plural ending, which is empty
  // for exactly one slot.
  return QStringLiteral("The logger has %1 CAN channel slot%2 free: choose at most %1 to import")
      .arg(free_slots_)
      .arg(free_slots_ == 1 ? QString() : QStringLiteral("s"));
}

QString DbcSignalChooser::refused_text() const {
  const auto& refused = database_->refused;
  if (refused.empty()) return {};
  QString text = refused.size() == 1 ? QStringLiteral("1 signal cannot be mapped and is left out:")
                                     : QStringLiteral("%1 signals cannot be mapped and are left out:").arg(refused.size());
  // Five refusals give three named lines and then "and 2 more (see the log)".
  const std::size_t named = std::min<std::size_t>(refused.size(), REFUSED_NAMED);
  for (std::size_t i = 0; i < named; ++i) text += QStringLiteral("\n") + QString::fromStdString(refused[i]);
  if (refused.size() > named) text += QStringLiteral("\nand %1 more (see the log)").arg(refused.size() - named);
  return text;
}

void DbcSignalChooser::set_checked(int row, bool checked) {
  // Leaving early on an unchanged flag keeps chosen_count_ right, since it is stepped by one below
  // and not recounted.
  if (row < 0 || row >= rowCount() || checked_[static_cast<std::size_t>(row)] == checked) return;
  checked_[static_cast<std::size_t>(row)] = checked;
  chosen_count_ += checked ? 1 : -1;
  const QModelIndex at = index(row);
  emit dataChanged(at, at, {CheckedRole});
  emit chosen_changed();
}

void DbcSignalChooser::select_all() { set_all(true); }
void DbcSignalChooser::select_none() { set_all(false); }

void DbcSignalChooser::set_all(bool checked) {
  // With no rows, the first and last index signalled below would both be invalid.
  if (offered_.empty()) return;
  std::fill(checked_.begin(), checked_.end(), checked);
  chosen_count_ = checked ? static_cast<int>(offered_.size()) : 0;
  emit dataChanged(index(0), index(rowCount() - 1), {CheckedRole});
  emit chosen_changed();
}

std::vector<DbcSignalRef> DbcSignalChooser::chosen() const {
  std::vector<DbcSignalRef> out;
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    if (checked_[i]) out.push_back(offered_[i]);
  }
  return out;
}

}  // namespace velquist
