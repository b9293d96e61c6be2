#pragma once
// Environment variables set for one scope (a test, a case) and put back as they were, set or not, when it
// ends. Not for tests that run threads reading the environment while it changes.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second ? it->second->c_str() : nullptr);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets the variable, or unsets it when value is null.
  void set(const std::string& name, const char* value) {
    bool seen = false;
    for (const auto& s : saved_) seen = seen || s.first == name;
    if (!seen) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    apply(name, value);
  }
  void set(const std::string& name, const std::string& value) { set(name, value.c_str()); }

 private:
  static void apply(const std::string& name, const char* value) {
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velquist::test
