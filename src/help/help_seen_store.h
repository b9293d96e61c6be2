#pragma once
// Which first-use help topics the user has acknowledged ("GOT IT"). The application backs this with the
// general preferences: section "help", one option per help key, stored as "False" once acknowledged
// (seen(topic) == !get_pref_bool("help", topic, true); mark_seen(topic) == set_pref("help", topic, false)).
// Until then, and in tests, the in-memory store serves.
#include "settings/velquist_user_prefs.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace velquist {

class HelpSeenStore {
 public:
  // The preferences section that holds the acknowledgements.
  static constexpr const char* PREF_SECTION = "help";

  virtual ~HelpSeenStore() = default;
  virtual bool seen(const std::string& topic) const = 0;
  virtual void mark_seen(const std::string& topic) = 0;
};

class InMemoryHelpSeenStore : public HelpSeenStore {
 public:
  bool seen(const std::string& topic) const override {
    std::lock_guard lock(mutex_);
    return seen_.count(topic) > 0;
  }
  void mark_seen(const std::string& topic) override {
    std::lock_guard lock(mutex_);
    seen_.insert(topic);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> seen_;
};

// The acknowledgements kept in the general preferences, as the application keeps them.
class PrefsHelpSeenStore : public HelpSeenStore {
 public:
  explicit PrefsHelpSeenStore(std::shared_ptr<VelquistUserPrefs> prefs) : prefs_(std::move(prefs)) {}
  bool seen(const std::string& topic) const override {
    try {
      return !prefs_->get_pref_bool(PREF_SECTION, topic, true);
    } catch (const std::exception&) {
      return false;
    }
  }
  void mark_seen(const std::string& topic) override {
    prefs_->init_pref_section(PREF_SECTION);
    prefs_->set_pref(PREF_SECTION, topic, false);
  }

 private:
  std::shared_ptr<VelquistUserPrefs> prefs_;
};

}  // namespace velquist
