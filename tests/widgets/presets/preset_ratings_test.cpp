// Rating and reporting a cloud preset against the fake cloud server: what is sent, the toasts, and the
// success signal once per accepted request only.
#include "widgets/presets/preset_ratings.h"

#include "support/fake_cloud_server.h"
#include "support/wait.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace preset_ratings_test {

// Setup shared by both tests: a fake server that accepts "tok-r", the application registered under
// that server's address, and ratings whose toast callback appends to toasts. Declaration order
// matters: toasts is built before ratings and destroyed after it, so the callback has a live list
// for as long as ratings exists.
struct RatingsFixture {
  RatingsFixture() {
    server.accept_token("tok-r");
    vantri::register_vantri_application("app", "secret", server.base_url());
  }
  // No member holds the registration, so it is undone here; a destructor body runs before the
  // members go, so the server still exists at this point.
  ~RatingsFixture() { vantri::unregister_vantri_application(); }
  FakeCloudServer server;
  QStringList toasts;
  PresetRatings ratings{std::make_shared<vantri::VantriAPI>(vantri::VantriToken("tok-r", "Bearer", 1)),
                        [this](const QString& t) { toasts << t; }};
};

TEST(PresetRatings, RatingAndReportAreSentAndAnsweredOnce) {
  RatingsFixture f;
  // The accepted answer is a redirect to the new rating, not a plain 200, and it has to count as
  // success.
  f.server.script("POST", "/api/v1/presets/42/ratings", FakeCloudServer::Reply::redirect(f.server.base_url() + "/api/v1/ratings/7"));
  QSignalSpy rated(&f.ratings, &PresetRatings::rated);
  QSignalSpy reported(&f.ratings, &PresetRatings::reported);
  const int r = f.ratings.rate("presets", "42", 4);
  ASSERT_TRUE(wait_until([&] { return rated.count() == 1; }, 10s, "rated"));
  EXPECT_EQ(rated.at(0).at(0).toInt(), r);
  EXPECT_EQ(f.toasts, QStringList{"Rating submitted"});
  auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The body is form-encoded: %5B and %5D are the square brackets, so this looks for
  // rating[rating]=4.
  EXPECT_NE(requests[0].body.find("rating%5Brating%5D=4"), std::string::npos) << requests[0].body;
  EXPECT_EQ(requests[0].body.find("report"), std::string::npos);

  f.server.clear_requests();
  f.ratings.report("presets", "42");
  ASSERT_TRUE(wait_until([&] { return reported.count() == 1; }, 10s, "reported"));
  requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // A report is sent as a rating of 0 with the report flag set to 1.
  EXPECT_NE(requests[0].body.find("rating%5Brating%5D=0"), std::string::npos) << requests[0].body;
  EXPECT_NE(requests[0].body.find("rating%5Breport%5D=1"), std::string::npos) << requests[0].body;
  EXPECT_EQ(f.toasts.last(), "Reported - Thank you for your attention");
  EXPECT_EQ(rated.count(), 1);
}

TEST(PresetRatings, FailuresToastTheirTypeAndCallNothing) {
  RatingsFixture f;
  f.server.script("POST", "/api/v1/presets/9/ratings", FakeCloudServer::Reply::json(422, {{"errors", "no"}}));
  QSignalSpy rated(&f.ratings, &PresetRatings::rated);
  f.ratings.rate("presets", "9", 5);
  // No success signal comes after a failure, so the toast is the only sign that the answer has
  // arrived.
  ASSERT_TRUE(wait_until([&] { return !f.toasts.isEmpty(); }, 10s, "answer"));
  EXPECT_EQ(f.toasts, QStringList{"Rating failed: failure"});
  // An answered 422 is toasted as "failure", a refused request as "error".
  f.server.refuse();
  f.ratings.report("presets", "9");
  ASSERT_TRUE(wait_until([&] { return f.toasts.size() == 2; }, 10s, "answer"));
  EXPECT_EQ(f.toasts.last(), "Report failed: error");
  EXPECT_EQ(rated.count(), 0);
}

}  // namespace preset_ratings_test
