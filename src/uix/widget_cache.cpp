/*
 * Keeps the widgets in one static map that the static methods share through entries(), which
 * builds it on first use.
 */
#include "uix/widget_cache.h"

namespace velquist {

std::map<std::pair<std::string, std::string>, std::unique_ptr<QObject>>& WidgetCache::entries() {
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<QObject>> cache;
  return cache;
}

QObject* WidgetCache::get(const std::string& category, const std::string& key) {
  auto it = entries().find({category, key});
  return it == entries().end() ? nullptr : it->second.get();
}

void WidgetCache::append(const std::string& category, const std::string& key, QObject* obj) {
  entries()[{category, key}].reset(obj);
}

void WidgetCache::remove(const std::string& category, const std::string& key) { entries().erase({category, key}); }

void WidgetCache::clear() {
  // Moved out first: an entry's destructor may look into the cache.
  auto all = std::move(entries());
  // A moved-from map has no guaranteed content, so it is emptied explicitly; destructors run by
  // the next line then find no entries.
  entries().clear();
  all.clear();
}

}  // namespace velquist
