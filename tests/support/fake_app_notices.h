#pragma once
// Records what the application's controllers show the user, as lines ("status: ...", "alert: ...",
// "activity: ...", "ended: <activity>[ -> <outcome>]", "telemetry: <state>", "toast: ...", "toast <key>: ...",
// "withdrawn: <key>", "popup <title>: <message>"), from any thread.
#include "views/app/app_notices.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace velquist::test {

class FakeAppNotices : public AppNotices {
 public:
  void showStatus(const std::string& text, bool alert) override { add((alert ? "alert: " : "status: ") + text); }
  void showActivity(const std::string& text) override { add("activity: " + text); }
  void endActivity(const std::string& activity, const std::string& outcome) override {
    add("ended: " + activity + (outcome.empty() ? "" : " -> " + outcome));
  }
  void showTelemetryState(int state) override { add("telemetry: " + std::to_string(state)); }
  void toast(const std::string& text) override { add("toast: " + text); }
  void state_toast(const std::string& key, const std::string& text) override { add("toast " + key + ": " + text); }
  void withdraw_toast(const std::string& key) override { add("withdrawn: " + key); }
  void ok_popup(const std::string& title, const std::string& message) override {
    add("popup " + title + ": " + message);
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace velquist::test
