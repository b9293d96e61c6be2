// The platform key store never keeps a secret in a plain-text file: where no secret service answers, a
// write fails and a read finds nothing, and no file under the user's folders holds the value.
#include "settings/qt_key_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace velquist;

namespace {

constexpr double kStoreTimeout = 5.0;

bool tree_contains(const QString& dir, const QByteArray& needle) {
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) return true;
  }
  return false;
}

// A private session bus with no secret service on it, when the machine has a bus daemon. Together with a
// desktop that names the KDE wallet, it is the case in which a plain-text fallback would write the value
// to a settings file. Stopped with the test.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) return;
    process_.start(daemon, {"--session", "--nofork", "--print-address=1"});
    if (!process_.waitForStarted(kBusStartMs) || !process_.waitForReadyRead(kBusStartMs)) return;
    address_ = process_.readLine().trimmed();
    if (!address_.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
  }
  ~PrivateSessionBus() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kBusStartMs);
    }
  }
  bool running() const { return !address_.isEmpty(); }

 private:
  static constexpr int kBusStartMs = 5000;
  QProcess process_;
  QByteArray address_;
};

TEST(QtKeychainStore, NeverFallsBackToPlainText) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  qputenv("XDG_CURRENT_DESKTOP", "KDE");
  qputenv("KDE_SESSION_VERSION", "5");
  PrivateSessionBus bus;
  std::printf("private session bus: %s\n", bus.running() ? "yes" : "no");
  // Every settings and data folder points into the temporary home, where a plain-text fallback would land.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  QCoreApplication::setOrganizationName("velquist-test");

  const std::string service = "tavrin.KeyStoreTest";
  const std::string secret = "s3cret-token-7f1e";
  QtKeychainStore store(kStoreTimeout);
  bool written = true;
  try {
    store.set(service, "token", secret);
  } catch (const KeyStoreError& e) {
    written = false;
    std::printf("key store write failed: %s\n", e.what());
  }
  EXPECT_FALSE(tree_contains(home.path(), QByteArray::fromStdString(secret))) << "the value was written in plain text";
  if (bus.running()) {
    // Nothing on the private bus keeps secrets, so a write that "worked" went to a file.
    EXPECT_FALSE(written);
  }
  if (written) {
    store.remove(service, "token");
  } else {
    std::optional<std::string> read;
    try {
      read = store.get(service, "token");
    } catch (const KeyStoreError&) {
    }
    EXPECT_NE(read, secret);
  }
}

}  // namespace
