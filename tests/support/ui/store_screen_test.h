// The ground the session screens stand on in tests: the manual frame clock, settings over a temporary
// folder, a real store file in it, the test file browser as the file chooser, and the toasts shown.
#pragma once

#include "datastore/caching_analysis_datastore.h"
#include "settings/system_settings.h"
#include "uix/toast.h"
#include "util/file_chooser.h"

#include "support/fake_file_chooser.h"
#include "support/frame_clock.h"
#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace velquist::test {

inline std::string fixture_log(const std::string& name) {
  return std::string(VELQUIST_FIXTURES_DIR) + "/datalog/" + name;
}

class StoreScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = TempSettings::make(dir);
    ASSERT_TRUE(settings->userPrefs().wait_until_loaded(5.0));
    DataStore::settings = settings.get();
    store.open_db(dir.path().toStdString() + "/datastore.sq3");
    set_file_chooser_service(&chooser);
    toast_connection = QObject::connect(Toast::instance(), &Toast::shown,
                                        [this](const QString& t) { toasts.push_back(t.toStdString()); });
  }
  void TearDown() override {
    QObject::disconnect(toast_connection);
    set_file_chooser_service(nullptr);
    DataStore::settings = nullptr;
    settings->userPrefs().wait_for_saves();
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  CachingAnalysisDatastore store{VELQUIST_SOURCE_DIR};
  FakeBuiltinFileBrowser browser;
  FileChooserService chooser{nullptr, &browser, ChooserPlatform::Desktop};
  std::vector<std::string> toasts;
  QMetaObject::Connection toast_connection;
};

}  // namespace velquist::test
