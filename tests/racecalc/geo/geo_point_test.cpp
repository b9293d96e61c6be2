/*
 * Pins down the geometry of points, circles, triggers and polygon regions, and how points and
 * regions read from and write to text and JSON. A point is the base of the rest: a circle measures
 * its distance from a centre, a trigger follows successive points against a circle, and a region
 * tests a point against its corners. Several expectations sit exactly on an edge, so a changed
 * comparison or rounding shows at once. Some tests reuse one object from step to step, and there
 * the order of the calls is part of the test.
 */
#include "racecalc/geo/geo_point.h"

#include "support/comma_locale.h"
#include "support/json_text.h"
#include "util/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velquist {
namespace {

using test::J;

// Zero in either coordinate means not set, so a point exactly on the equator or the prime meridian
// counts as invalid too. Two absent points are equal, an absent and a present one are not.
TEST(GeoPoint, ValidityNeedsBothCoordinatesNonZero) {
  EXPECT_FALSE(GeoPoint(0, 0).valid());
  EXPECT_FALSE(GeoPoint(45, 0).valid());
  EXPECT_FALSE(GeoPoint(0, 7).valid());
  EXPECT_TRUE(GeoPoint(-33.9, 151.2).valid());
  // The cast picks the pointer overload; the next line covers the optional one.
  EXPECT_FALSE(GeoPoint::is_valid(static_cast<const GeoPoint*>(nullptr)));
  EXPECT_FALSE(GeoPoint::is_valid(std::optional<GeoPoint>()));
  EXPECT_TRUE(GeoPoint::are_geo_points_equal(std::nullopt, std::nullopt));
  EXPECT_FALSE(GeoPoint::are_geo_points_equal(GeoPoint(1, 2), std::nullopt));
  EXPECT_TRUE(GeoPoint::are_geo_points_equal(GeoPoint(1, 2), GeoPoint(1, 2)));
}

TEST(GeoPoint, ConstructionFromPartsAndText) {
  EXPECT_EQ(GeoPoint::fromPoint(45.5, -93.25), GeoPoint(45.5, -93.25));
  // Caught by hand and not with EXPECT_THROW, because the message is checked as well.
  try {
    GeoPoint::fromPoint(std::nullopt, 1.0);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Latitude and Longitude must be provided");
  }

  EXPECT_EQ(GeoPoint::from_string("45.1,-93.2").to_string(), "45.1,-93.2");
  EXPECT_EQ(GeoPoint(45, -93).to_string(), "45.0,-93.0");
  // The text carries enough digits to read back as the same double, which is why 0.1 + 0.2 does
  // not come out as 0.3.
  EXPECT_EQ(GeoPoint(0.1 + 0.2, 1e-7).to_string(), "0.30000000000000004,1e-07");
  for (const char* bad : {"45.1", "45.1,abc", ",-93.2", ""}) {
    try {
      GeoPoint::from_string(bad);
      FAIL() << bad;
    } catch (const std::invalid_argument& e) {
      // rfind from position 0 is a prefix test: the message must start with the fixed text and the
      // bad input, and what follows is left open.
      EXPECT_EQ(std::string(e.what()).rfind("GeoPoint: Invalid point string specified " + std::string(bad) + " ", 0),
                0u)
          << e.what();
    }
  }
}

// A location typed or stored as text reads with its point also where the user's locale writes a comma.
TEST(GeoPoint, TextReadsUnderADecimalCommaLocale) {
  test::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << comma.why_not();
  // The comma between the coordinates must stay a separator here, and the space after it is
  // accepted. Writing leaves the space out.
  EXPECT_EQ(GeoPoint::from_string("45.5, -122.25"), GeoPoint(45.5, -122.25));
  EXPECT_EQ(GeoPoint(45.5, -122.25).to_string(), "45.5,-122.25");
}

TEST(GeoPoint, JsonKeepsWholeNumbersApartAndReadsPartially) {
  GeoPoint p;
  // A whole number stays one: 45 is written back as 45 and 45.0 as 45.0. The same point is read
  // into again below, so each step starts from the values of the one before.
  p.fromJson(J("[45, -93]"));
  EXPECT_EQ(json::to_wire(p.toJson()), "[45,-93]");
  p.fromJson(J("[45.0, -93.5]"));
  EXPECT_EQ(json::to_wire(p.toJson()), "[45.0,-93.5]");
  p.fromJson(J("[46.25]"));  // longitude unchanged
  EXPECT_EQ(p, GeoPoint(46.25, -93.5));
  p.fromJson(J("[]"));
  EXPECT_EQ(p, GeoPoint(46.25, -93.5));
  EXPECT_EQ(json::to_wire(GeoPoint().toJson()), "[0.0,0.0]");

  EXPECT_THROW(p.fromJson(J(R"("45,-93")")), std::invalid_argument);
  EXPECT_THROW(p.fromJson(J("[45, null]")), std::invalid_argument);
  // Null and an empty array mean no point, but half a point is an error here, although fromJson()
  // takes it and keeps the old longitude.
  EXPECT_FALSE(GeoPoint::fromPointJson(J("null")).has_value());
  EXPECT_FALSE(GeoPoint::fromPointJson(J("[]")).has_value());
  EXPECT_THROW(GeoPoint::fromPointJson(J("[45.1]")), std::invalid_argument);
}

TEST(GeoPoint, Distances) {
  // One degree of latitude, and one of longitude at 45 degrees, on the 6371 km sphere.
  EXPECT_NEAR(GeoPoint(45, -93).dist_pythag(GeoPoint(46, -93)), 111194.93, 0.01);
  // A degree of longitude shrinks with the cosine of the latitude, here to about 78627 m.
  EXPECT_NEAR(GeoPoint(45, -93).dist_pythag(GeoPoint(45, -92)), 111194.93 * std::cos(45 * M_PI / 180), 0.01);
  EXPECT_DOUBLE_EQ(GeoPoint(45, -93).dist_pythag(GeoPoint(45, -93)), 0);
  // Bearing 360: the longitude term vanishes, degrees(m / R) wherever the point is.
  EXPECT_NEAR(GeoPoint(45, -93).meters_to_degrees(10000, 360), 0.0899322, 1e-7);
  EXPECT_NEAR(GeoPoint(-33.9, 151.2).meters_to_degrees(10000, 360), 0.0899322, 1e-7);
  // Due east the longitude term is divided by the sine of the latitude reached.
  EXPECT_NEAR(GeoPoint(60, 10).meters_to_degrees(10000, 90), 0.0899322 / std::sin(60 * M_PI / 180), 1e-6);
  // Along a meridian the result is exact wherever the point lies, the equator included; where the
  // longitude divisor vanishes only the latitude term is left, never a division by zero.
  for (double bearing : {0.0, 180.0, 360.0, 720.0}) {
    // 10 km over 6371 km is an angle in radians, turned into degrees: about 0.0899.
    EXPECT_DOUBLE_EQ(GeoPoint(0, 7).meters_to_degrees(10000, bearing), 10.0 / 6371 * 180 / M_PI) << bearing;
  }
  EXPECT_EQ(GeoPoint(0, 7).meters_to_degrees(0, 90), 0) << "no 0 / 0 on the equator";
  // Across the equator the divisor is not exactly 0 but a rounding remainder: it counts as 0 too.
  for (double bearing : {90.0, 270.0, 450.0, -90.0}) {
    const double r = GeoPoint(0, 7).meters_to_degrees(10000, bearing);
    EXPECT_TRUE(std::isfinite(r)) << bearing;
    EXPECT_LT(r, 1e-9) << bearing;
  }
}

TEST(GeoPoint, CircleBoundariesAreInside) {
  const GeoPoint centre(10, 20);
  // Differences of 3 and 4 give exactly 5, so this circle works on plain degrees, and a point on
  // its edge is inside.
  EXPECT_TRUE(centre.withinCircle(GeoPoint(13, 24), 5));
  EXPECT_FALSE(centre.withinCircle(GeoPoint(13, 24), 4.999999));

  const GeoPoint c(45.1, -93.1);
  const GeoPoint p(45.1005, -93.1007);
  const double d = p.dist_pythag(c);
  EXPECT_TRUE(GeoCircle(c, d).is_point_in_geo_circle(p));
  // The largest double below the measured distance: the smallest possible step inwards already
  // leaves the point outside.
  EXPECT_FALSE(GeoCircle(c, std::nextafter(d, 0.0)).is_point_in_geo_circle(p));
  EXPECT_TRUE(GeoCircle(c, 1).is_valid_geo_circle());
  EXPECT_FALSE(GeoCircle(c, 0).is_valid_geo_circle());
  // A circle is no more valid than its centre, and a latitude of 0 makes that invalid.
  EXPECT_FALSE(GeoCircle(GeoPoint(0, -93.1), 10).is_valid_geo_circle());
}

TEST(GeoTrigger, ArmsOnlyAfterLeavingTheCircle) {
  // The radius is in metres: the inside point lies under 2 m from the centre, the outside one
  // about 11 km north.
  GeoTrigger t(GeoCircle(GeoPoint(45.1, -93.1), 20));
  const GeoPoint inside(45.10001, -93.10001);
  const GeoPoint outside(45.2, -93.1);
  EXPECT_FALSE(t.update_geo_trigger(inside));
  EXPECT_FALSE(t.update_geo_trigger(inside));
  EXPECT_FALSE(t.is_geo_trigger_tripped());
  EXPECT_TRUE(t.update_geo_trigger(outside));
  EXPECT_TRUE(t.is_geo_trigger_tripped());
  // Once tripped by the point outside, the trigger stays so back inside the circle until it is
  // reset.
  EXPECT_TRUE(t.update_geo_trigger(inside));
  t.reset_geo_trigger();
  EXPECT_FALSE(t.update_geo_trigger(inside));
  // Tripping by hand has the same lasting effect as leaving the circle.
  t.geo_trigger_trip();
  EXPECT_TRUE(t.update_geo_trigger(inside));
}

TEST(Region, EvenOddPolygonTest) {
  Region r;
  r.fromJson(J(R"({"name": "Square", "points": [[0, 0], [0, 10], [10, 10], [10, 0]]})"));
  EXPECT_EQ(r.name, "Square");
  EXPECT_TRUE(r.withinRegion(GeoPoint(5, 5)));
  EXPECT_FALSE(r.withinRegion(GeoPoint(15, 5)));
  EXPECT_FALSE(r.withinRegion(GeoPoint(5, 15)));
  EXPECT_FALSE(r.withinRegion(static_cast<const GeoPoint*>(nullptr)));
  // The corners come back in the order and number form they were read in, 0 and not 0.0.
  EXPECT_EQ(json::to_wire(r.toJson()), R"({"name":"Square","points":[[0,0],[0,10],[10,10],[10,0]]})");

  Region concave;  // an L shape: the notch is outside
  concave.fromJson(J(R"({"points": [[0, 0], [10, 0], [10, 4], [4, 4], [4, 10], [0, 10]]})"));
  EXPECT_TRUE(concave.withinRegion(GeoPoint(2, 8)));
  // The point lies within the outer bounds of the shape, so a plain check of the minimum and
  // maximum would wrongly accept it.
  EXPECT_FALSE(concave.withinRegion(GeoPoint(8, 8)));

  // A region without corners contains nothing.
  EXPECT_FALSE(Region().withinRegion(GeoPoint(5, 5)));
  Region bad;
  EXPECT_THROW(bad.fromJson(J(R"({"points": [[1, 2], null]})")), std::invalid_argument);
}

}  // namespace
}  // namespace velquist
