/*
 * Sends ratings and reports through one shared path. rate() and report() prepare the value, and
 * send() numbers the request, calls the ratings resource and answers with a toast, followed on
 * success by the matching signal. The callbacks watch alive_ through a weak pointer, so an answer
 * that comes after this object is gone does not touch it.
 */
#include "widgets/presets/preset_ratings.h"

#include "uix/toast.h"
#include "util/log.h"
#include "vantri_api/vantri_api.h"

#include <cmath>

namespace velquist {

PresetRatings::PresetRatings(std::shared_ptr<vantri::VantriAPI> vantri, Toaster toast, QObject* parent)
    : QObject(parent), vantri_(std::move(vantri)), toast_(std::move(toast)) {
  // Filled in once here, so the rest of the class can call toast_ without testing it.
  if (!toast_) toast_ = [](const QString& text) { Toast::instance()->show(text); };
}

int PresetRatings::rate(const QString& rateable_type, const QString& rateable_id, double rating) {
  // Whole ratings are sent as JSON integers: 4.0 becomes 4, while 3.5 stays 3.5.
  const Json value = rating == std::floor(rating) ? Json(static_cast<long long>(rating)) : Json(rating);
  return send(rateable_type, rateable_id, value, false);
}

int PresetRatings::report(const QString& rateable_type, const QString& rateable_id) {
  return send(rateable_type, rateable_id, Json(0), true);
}

int PresetRatings::send(const QString& rateable_type, const QString& rateable_id, const Json& rating, bool report) {
  const QString failed = report ? QStringLiteral("Report failed: ") : QStringLiteral("Rating failed: ");
  // Counted before the API check, so a request that cannot be sent still gets its own number; the
  // first is 1.
  const int request = ++next_request_;
  if (!vantri_) {
    toast_(failed + "error");
    return request;
  }
  std::weak_ptr<bool> alive = alive_;
  auto on_created = [this, alive, report, request](const vantri::VantriRedirect&) {
    if (alive.expired()) return;
    if (report) {
      toast_(QStringLiteral("Reported - Thank you for your attention"));
      emit reported(request);
    } else {
      toast_(QStringLiteral("Rating submitted"));
      emit rated(request);
    }
  };
  vantri::RequestCallbacks callbacks;
  callbacks.failure_callback = [this, alive, failed](const std::string& type, const vantri::VantriResult&,
                                                     const vantri::RequestContext&) {
    // Uses only captured values, so the failure is logged even when the object no longer exists;
    // the toast needs the object.
    vlog::error("{}{}", failed.toStdString(), type);
    if (!alive.expired()) toast_(failed + QString::fromStdString(type));
  };
  // Text that parses as a whole number is sent as one: "42" becomes 42, while "a42" stays a
  // string.
  const Json id = [&] {
    bool ok = false;
    const long long n = rateable_id.toLongLong(&ok);
    return ok ? Json(n) : Json(rateable_id.toStdString());
  }();
  vantri_->ratings.create(rateable_type.toStdString(), id, rating,
                          report ? std::optional<Json>(Json(1)) : std::nullopt, std::move(on_created),
                          std::move(callbacks));
  return request;
}

}  // namespace velquist
