#pragma once
// The process-wide message dispatcher: everything the logger sends, and everything the cloud link
// receives, is handed to the listeners registered for the message's name.
#include "util/json.h"
#include "util/listeners.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velquist {

// Whatever delivered a message: the logger client or the cloud link. Listeners answer a message by
// calling send_api_msg of its source.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  virtual bool send_api_msg(const Json& msg) = 0;
};

using MessageListener = std::function<void(const Json& msg, MessageSource* source)>;

class ApiDispatcher {
 public:
  ApiDispatcher() = default;  // tests make their own; the application uses get_instance()
  ApiDispatcher(const ApiDispatcher&) = delete;
  ApiDispatcher& operator=(const ApiDispatcher&) = delete;

  static ApiDispatcher& get_instance();

  // A fresh listener id, for callers that register one listener under several names.
  ListenerHandle new_listener_id();
  // Registers the callback for the name under a fresh id and returns it.
  ListenerHandle add_listener(const std::string& msg_name, MessageListener callback);
  // Registers the callback for the name under the given id; an id already held for that name is kept
  // once (the call is then ignored).
  void add_listener(const std::string& msg_name, ListenerHandle id, MessageListener callback);
  // Removes the id from the name; an unknown name or id is ignored. A dispatch already under way on
  // another thread still calls it; the removal returns once such dispatches have ended, so the listener's
  // owner may go right after.
  void remove_listener(const std::string& msg_name, ListenerHandle id);

  // Delivers the message to the listeners of its first top-level key that has any, on the caller's
  // thread. A listener's exception is logged and the others are still called.
  void dispatch_msg(const Json& msg_json, MessageSource* source);

  std::size_t listener_count(const std::string& msg_name) const;

 private:
  using Entry = std::pair<ListenerHandle, MessageListener>;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Entry>, std::less<>> msg_listeners_;
  // The dispatches under way: their thread and the copy of the listeners they call.
  std::vector<std::pair<std::thread::id, const std::vector<Entry>*>> in_flight_;
  std::condition_variable dispatch_ended_;
  std::atomic<ListenerHandle> next_id_{0};
};

}  // namespace velquist
