/*
 * Turns qtkeychain's asynchronous jobs into blocking calls. set, get and remove each pass run a
 * function that makes the job; run queues it to context_, an object living on the store's own
 * thread, and waits on a future that the job's finished signal fulfils. The caller needs no
 * running event loop, as the job is made, started and answered on the store's thread. Each caller
 * then decides which errors in the Outcome count as failures.
 */
#include "settings/qt_key_store.h"

#include "util/sync.h"

#include <qt6keychain/keychain.h>

#include <QMetaObject>
#include <QObject>

#include <future>

namespace velquist {

// The result is copied out of the job in its finished handler, because the job deletes itself
// afterwards.
struct QtKeychainStore::Outcome {
  QKeychain::Error error = QKeychain::NoError;
  QString error_string;
  QString text;
};

QtKeychainStore::QtKeychainStore(double timeout_seconds) : timeout_(timeout_seconds) {
  thread_.setObjectName("KeyStore");
  // Created without a parent, since Qt refuses to move an object that has one to another thread.
  context_ = new QObject;
  context_->moveToThread(&thread_);
  // The object belongs to the store's thread, so its deletion is tied to the end of that thread
  // instead of being done by the destructor.
  QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
  thread_.start();
}

QtKeychainStore::~QtKeychainStore() {
  thread_.quit();
  // Destroying a QThread that is still running aborts the program, so the destructor waits for its
  // end.
  thread_.wait();
}

QtKeychainStore::Outcome QtKeychainStore::run(const std::string& what, std::function<QKeychain::Job*()> make_job) {
  // Shared with the queued function, because after a time-out the job may still finish when run
  // has long returned.
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  QObject* context = context_;
  bool queued = QMetaObject::invokeMethod(
      context,
      [context, promise, make_job = std::move(make_job)] {
        QKeychain::Job* job = make_job();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        // Some backends announce the end of a job more than once; the first answer counts.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(job, &QKeychain::Job::finished, context, [promise, answered](QKeychain::Job* j) {
          // Fulfilling a promise a second time would throw inside the signal handler.
          if (*answered) return;
          *answered = true;
          Outcome out;
          out.error = j->error();
          out.error_string = j->errorString();
          // Only a read job carries a text; for a write or a removal it stays empty.
          if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) out.text = read->textData();
          promise->set_value(std::move(out));
        });
        job->start();
      },
      Qt::QueuedConnection);
  if (!queued) throw KeyStoreError("key store unavailable: " + what);
  // The time-out ends the wait, not the job: a write reported as failed here may still reach the
  // store later.
  if (future.wait_for(to_duration(timeout_)) != std::future_status::ready) {
    throw KeyStoreError("key store did not answer: " + what);
  }
  return future.get();
}

void QtKeychainStore::set(const std::string& service, const std::string& key, const std::string& value) {
  auto s = QString::fromStdString(service), k = QString::fromStdString(key), v = QString::fromStdString(value);
  // The function holds its own copies of the strings, as it runs on another thread and possibly
  // after this call has given up.
  Outcome out = run("write " + key, [s, k, v] {
    auto* job = new QKeychain::WritePasswordJob(s);
    job->setKey(k);
    job->setTextData(v);
    return job;
  });
  if (out.error != QKeychain::NoError) {
    throw KeyStoreError("could not write " + key + ": " + out.error_string.toStdString());
  }
}

std::optional<std::string> QtKeychainStore::get(const std::string& service, const std::string& key) {
  auto s = QString::fromStdString(service), k = QString::fromStdString(key);
  Outcome out = run("read " + key, [s, k] {
    auto* job = new QKeychain::ReadPasswordJob(s);
    job->setKey(k);
    return job;
  });
  if (out.error == QKeychain::EntryNotFound) return std::nullopt;
  if (out.error != QKeychain::NoError) {
    throw KeyStoreError("could not read " + key + ": " + out.error_string.toStdString());
  }
  return out.text.toStdString();
}

void QtKeychainStore::remove(const std::string& service, const std::string& key) {
  auto s = QString::fromStdString(service), k = QString::fromStdString(key);
  Outcome out = run("remove " + key, [s, k] {
    auto* job = new QKeychain::DeletePasswordJob(s);
    job->setKey(k);
    return job;
  });
  if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound) {
    throw KeyStoreError("could not remove " + key + ": " + out.error_string.toStdString());
  }
}

std::shared_ptr<KeyStore> make_platform_key_store(double timeout_seconds) {
  return std::make_shared<QtKeychainStore>(timeout_seconds);
}

}  // namespace velquist
