#pragma once
// What the platform services need of the system settings: the user data folder (on Android the
// application's external files folder). The system settings implement it; tests give a temporary folder.
#include <filesystem>

namespace velquist {

class DataDirProvider {
 public:
  virtual ~DataDirProvider() = default;
  virtual std::filesystem::path get_default_data_dir() const = 0;
};

}  // namespace velquist
