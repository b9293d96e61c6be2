#pragma once
// Which first-use help topics the user has acknowledged ("GOT IT"). The application backs this with the
// general preferences: section "help", one option per help key, stored as "False" once acknowledged
// (seen(topic) == !get_pref_bool("help", topic, true); mark_seen(topic) == set_pref("help", topic, false)).
// Until then, and in tests, the in-memory store serves.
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

}  // namespace velquist
