#pragma once
// Sending a rating or a report of a cloud preset (the rating and report dialogs' answers): the ratings
// resource of the user's cloud facade, answered by a redirect to the new rating. Success and failure are
// told with a toast (and a failure logged); the dialogs' callbacks run only on success, once.
// RatingDialogs.qml builds the two dialogs over it. GUI thread only.
#include "util/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace velquist {

namespace vantri {
class VantriAPI;
}

class PresetRatings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preset views")

 public:
  using Toaster = std::function<void(const QString&)>;
  // `toast` defaults to the application's toasts.
  explicit PresetRatings(std::shared_ptr<vantri::VantriAPI> vantri = {}, Toaster toast = {}, QObject* parent = nullptr);
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) { vantri_ = std::move(vantri); }

  // "RATE": sends the rating. Success: "Rating submitted", then rated(). Failure: "Rating failed: <type>".
  // Returns the request's number, which the signal carries.
  Q_INVOKABLE int rate(const QString& rateable_type, const QString& rateable_id, double rating);
  // "YES, CONTINUE REPORTING": sends rating 0 with the report flag. Success: "Reported - Thank you for your
  // attention", then reported(). Failure: "Report failed: <type>".
  Q_INVOKABLE int report(const QString& rateable_type, const QString& rateable_id);

 signals:
  void rated(int request);
  void reported(int request);

 private:
  int send(const QString& rateable_type, const QString& rateable_id, const Json& rating, bool report);
  int next_request_ = 0;
  std::shared_ptr<vantri::VantriAPI> vantri_;
  Toaster toast_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velquist
