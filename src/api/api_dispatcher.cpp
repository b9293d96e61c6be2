/*
 * Keeps listeners by message name and delivers a JSON message to those of one of its keys. A
 * dispatch copies the list under the mutex, records the copy in in_flight_ and calls the listeners
 * unlocked. remove_listener uses that record to wait until no other thread's copy still holds the
 * removed id.
 */
#include "api/api_dispatcher.h"

#include "util/log.h"

#include <algorithm>

namespace velquist {

ApiDispatcher& ApiDispatcher::get_instance() {
  static ApiDispatcher instance;
  return instance;
}

// Ids start at 1 and come from one counter for all names, so the same id can be registered under
// several of them.
ListenerHandle ApiDispatcher::new_listener_id() { return ++next_id_; }

ListenerHandle ApiDispatcher::add_listener(const std::string& msg_name, MessageListener callback) {
  ListenerHandle id = new_listener_id();
  add_listener(msg_name, id, std::move(callback));
  return id;
}

void ApiDispatcher::add_listener(const std::string& msg_name, ListenerHandle id, MessageListener callback) {
  std::lock_guard lock(mutex_);
  auto& entries = msg_listeners_[msg_name];
  bool held = std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.first == id; });
  if (!held) entries.emplace_back(id, std::move(callback));
}

void ApiDispatcher::remove_listener(const std::string& msg_name, ListenerHandle id) {
  std::unique_lock lock(mutex_);
  auto it = msg_listeners_.find(msg_name);
  if (it == msg_listeners_.end()) return;
  std::erase_if(it->second, [id](const Entry& e) { return e.first == id; });
  if (it->second.empty()) msg_listeners_.erase(it);
  // The owner usually goes right after this: dispatches on other threads that may still call the
  // listener end first. One on this thread (a listener removing another) is not waited for.
  const auto self = std::this_thread::get_id();
  // The wait releases mutex_, which the other dispatch needs to take its record off. The caller
  // must hold no lock that the listener itself takes, or neither thread can go on.
  dispatch_ended_.wait(lock, [&] {
    return std::none_of(in_flight_.begin(), in_flight_.end(), [&](const auto& d) {
      return d.first != self &&
             std::any_of(d.second->begin(), d.second->end(), [id](const Entry& e) { return e.first == id; });
    });
  });
}

std::size_t ApiDispatcher::listener_count(const std::string& msg_name) const {
  std::lock_guard lock(mutex_);
  auto it = msg_listeners_.find(msg_name);
  return it == msg_listeners_.end() ? 0 : it->second.size();
}

void ApiDispatcher::dispatch_msg(const Json& msg_json, MessageSource* source) {
  if (!msg_json.is_object()) return;
  for (auto item = msg_json.begin(); item != msg_json.end(); ++item) {
    const std::string& name = item.key();
    vlog::debug("ApiDispatcher: processing message: {}", vlog::escape_controls(name));
    std::vector<Entry> listeners;
    const std::pair<std::thread::id, const std::vector<Entry>*> dispatch{std::this_thread::get_id(), &listeners};
    {
      // Listeners run from a copy, without the lock, so they may register and remove freely.
      std::lock_guard lock(mutex_);
      auto it = msg_listeners_.find(name);
      if (it == msg_listeners_.end() || it->second.empty()) continue;
      listeners = it->second;
      // Copy and record are made under one lock, so a removal either comes before the copy or
      // finds it here.
      in_flight_.push_back(dispatch);
    }
    for (auto& [id, listener] : listeners) {
      try {
        // The listener gets the whole message, not just the value under its name.
        listener(msg_json, source);
      } catch (...) {
        vlog::error("ApiDispatcher: Message Listener Exception for {}", vlog::outside_text(json::to_wire(msg_json)));
        vlog::log_exception(spdlog::level::err, "ApiDispatcher: ");
      }
    }
    {
      std::lock_guard lock(mutex_);
      // The address of the local copy tells this dispatch from an outer one on the same thread,
      // when a listener dispatches in turn.
      in_flight_.erase(std::find(in_flight_.begin(), in_flight_.end(), dispatch));
    }
    dispatch_ended_.notify_all();
    // Later keys are not looked at: if "a" has no listener but "b" and "c" do, only those of "b"
    // are called.
    return;
  }
}

}  // namespace velquist
