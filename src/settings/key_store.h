#pragma once
// The platform's secret store: text values kept by service name and key. The cloud login lives here.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velquist {

class KeyStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Calls block until the store answers and may come from any thread. A failure of the store throws
// KeyStoreError; a key that was never set reads as no value.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual void set(const std::string& service, const std::string& key, const std::string& value) = 0;
  virtual std::optional<std::string> get(const std::string& service, const std::string& key) = 0;
  // Removing a key that is not there is not an error.
  virtual void remove(const std::string& service, const std::string& key) = 0;
};

// How long one key-store call may take before it counts as failed (a locked or absent secret service can
// leave a request unanswered).
inline constexpr double KEY_STORE_TIMEOUT = 10.0;

// The key store of this platform: the system's secret service, never a plain-text file.
std::shared_ptr<KeyStore> make_platform_key_store(double timeout_seconds = KEY_STORE_TIMEOUT);

}  // namespace velquist
