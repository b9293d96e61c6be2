#pragma once
// Records what the application's controllers show the user, as lines ("status: ...", "alert: ...",
// "activity: ...", "ended: <activity>[ -> <outcome>]", "telemetry: <state>", "toast: ...", "toast <key>: ...",
// "withdrawn: <key>", "popup <title>: <message>", "withdrawn popup: <key>", "confirm <title>: <message>"), from any thread.
#include "views/app/app_notices.h"

#include <algorithm>
#include <functional>
#include <map>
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
  // Recorded as "popup <title>: <message>" as any popup, and kept as the key's popup shown until replaced or
  // withdrawn ("withdrawn popup: <key>" when one was shown).
  void state_popup(const std::string& key, const std::string& title, const std::string& message) override {
    add("popup " + title + ": " + message);
    std::lock_guard lock(mutex_);
    state_popups_[key] = title + ": " + message;
  }
  void withdraw_popup(const std::string& key) override {
    bool shown = false;
    {
      std::lock_guard lock(mutex_);
      shown = state_popups_.erase(key) > 0;
    }
    if (shown) add("withdrawn popup: " + key);
  }
  // The popups of states shown now, "<title>: <message>" by key.
  std::map<std::string, std::string> state_popups() const {
    std::lock_guard lock(mutex_);
    return state_popups_;
  }
  // Recorded as "confirm <title>: <message>"; the test answers with answer_confirm.
  void confirm_popup(const std::string& title, const std::string& message, const std::string& confirm,
                     std::function<void(bool)> answer) override {
    (void)confirm;
    add("confirm " + title + ": " + message);
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // Answers the oldest question not yet answered; false when none is open.
  bool answer_confirm(bool yes) {
    std::function<void(bool)> answer;
    {
      std::lock_guard lock(mutex_);
      if (answers_.empty()) return false;
      answer = std::move(answers_.front());
      answers_.erase(answers_.begin());
    }
    if (answer) answer(yes);
    return true;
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
  std::vector<std::function<void(bool)>> answers_;
  std::map<std::string, std::string> state_popups_;
};

}  // namespace velquist::test
