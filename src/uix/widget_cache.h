#pragma once
// The process-wide cache of built widgets by category and key. Expensive dialogs are built once and
// kept here: a category registered with keep_forever (such as "qrx_uix.popups") keeps its entries for
// the life of the process. Entries are QObjects the cache owns. GUI thread only.
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>

namespace velquist {

class WidgetCache {
 public:
  static constexpr const char* POPUPS = "qrx_uix.popups";

  // The entry, or null.
  static QObject* get(const std::string& category, const std::string& key);
  // Stores obj (taking ownership), replacing and deleting an earlier entry of the key.
  static void append(const std::string& category, const std::string& key, QObject* obj);
  // Deletes the entry when present.
  static void remove(const std::string& category, const std::string& key);
  // Deletes every entry (tests end with it, so no entry outlives its engine).
  static void clear();

 private:
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<QObject>>& entries();
};

}  // namespace velquist
