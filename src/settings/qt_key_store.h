#pragma once
// KeyStore over the platform secret services (Secret Service / KWallet, Keychain, Credential Manager,
// Android Keystore) through qtkeychain. Its plain-text fallback is always off: where no secret service
// exists every call fails instead of writing the value to a settings file.
#include "settings/key_store.h"

#include <QThread>

#include <functional>

class QObject;
namespace QKeychain {
class Job;
}

namespace velquist {

class QtKeychainStore : public KeyStore {
 public:
  explicit QtKeychainStore(double timeout_seconds = KEY_STORE_TIMEOUT);
  ~QtKeychainStore() override;
  QtKeychainStore(const QtKeychainStore&) = delete;
  QtKeychainStore& operator=(const QtKeychainStore&) = delete;

  void set(const std::string& service, const std::string& key, const std::string& value) override;
  std::optional<std::string> get(const std::string& service, const std::string& key) override;
  void remove(const std::string& service, const std::string& key) override;

  struct Outcome;

 private:
  // Runs one job on the store's own thread and waits for it, at most the time-out.
  Outcome run(const std::string& what, std::function<QKeychain::Job*()> make_job);

  // qtkeychain jobs are QObjects driven by an event loop; one thread of their own lets callers on any
  // thread (the GUI thread included) wait for an answer.
  QThread thread_;
  QObject* context_ = nullptr;
  double timeout_;
};

}  // namespace velquist
