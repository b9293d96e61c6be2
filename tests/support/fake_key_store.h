/*
 * Serves the KeyStore calls from a map behind a mutex, while two flags let a test make reads or
 * writes throw instead.
 */
#pragma once
// An in-memory key store for tests: values by service name and key, with switchable failures.
#include "settings/key_store.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace velquist::test {

class FakeKeyStore : public KeyStore {
 public:
  void set(const std::string& service, const std::string& key, const std::string& value) override {
    // Refused before anything changes: neither the write count nor the stored values move.
    if (fail_writes) throw KeyStoreError("fake key store: write refused");
    ++writes;
    std::lock_guard lock(mutex_);
    values_[{service, key}] = value;
  }
  std::optional<std::string> get(const std::string& service, const std::string& key) override {
    if (fail_reads) throw KeyStoreError("fake key store: read refused");
    std::lock_guard lock(mutex_);
    auto it = values_.find({service, key});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void remove(const std::string& service, const std::string& key) override {
    // Removal fails with the same switch as writing but isn't counted in writes; erasing an absent
    // key does nothing.
    if (fail_writes) throw KeyStoreError("fake key store: remove refused");
    std::lock_guard lock(mutex_);
    values_.erase({service, key});
  }

  // Atomic because they are read outside the mutex.
  std::atomic<bool> fail_reads{false};
  std::atomic<bool> fail_writes{false};
  std::atomic<int> writes{0};  // values set

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace velquist::test
