/*
 * Keeps weak member pointers per group name and switches the other checked members off when one
 * turns on. Destroyed members leave null entries, which join(), leave() and turned_on() prune from
 * the group they touch.
 */
#include "uix/behaviors/toggle_groups.h"

#include <QVariant>

namespace velquist {

void ToggleGroups::prune(const QString& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  it->removeIf([](const QPointer<QObject>& m) { return m.isNull(); });
}

void ToggleGroups::join(const QString& group, QObject* member) {
  if (!member) return;
  prune(group);
  auto& members = groups_[group];
  if (!members.contains(member)) members.append(member);
}

void ToggleGroups::leave(const QString& group, QObject* member) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  it->removeAll(member);
  prune(group);
}

void ToggleGroups::turned_on(const QString& group, QObject* member) {
  prune(group);
  // A copy: turning a member off may make others join or leave.
  const auto members = groups_.value(group);
  // The copied pointers are weak too, so a member destroyed during the loop reads as null and is
  // skipped.
  for (const auto& m : members) {
    if (m && m != member && m->property("checked").toBool()) m->setProperty("checked", false);
  }
}

// Const, so it skips null entries instead of pruning them.
int ToggleGroups::member_count(const QString& group) const {
  int n = 0;
  for (const auto& m : groups_.value(group)) n += m.isNull() ? 0 : 1;
  return n;
}

}  // namespace velquist
