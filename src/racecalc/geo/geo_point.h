#pragma once
// Positions and target areas: GeoPoint (the position type of the whole system), GeoCircle and GeoTrigger
// (the lap timer's targets) and Region (a named polygon that groups tracks).
//
// A coordinate of exactly 0 means "not set": a point is valid only when both coordinates are non-zero.
#include "util/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

class GeoPoint {
 public:
  static constexpr double EARTH_RADIUS_KM = 6371;
  static constexpr double EARTH_RADIUS_M = 6371000;

  GeoPoint() = default;
  GeoPoint(double lat, double lon) : latitude(lat), longitude(lon) {}

  double latitude = 0;
  double longitude = 0;

  // Fails with std::invalid_argument "Latitude and Longitude must be provided" when either is missing.
  static GeoPoint fromPoint(std::optional<double> latitude, std::optional<double> longitude);
  // A new point from [lat, lon]; no value for a missing (null) or empty array. Throws
  // std::invalid_argument when the entry is not an array of numbers or lacks a coordinate.
  static std::optional<GeoPoint> fromPointJson(const Json& array);
  // Reads the text form "lat,lon"; throws std::invalid_argument
  // "GeoPoint: Invalid point string specified <text> <reason>" on a malformed text.
  static GeoPoint from_string(std::string_view text);

  // Sets the point in place from [lat, lon]; missing elements leave their coordinate unchanged. Throws
  // std::invalid_argument when the value is not an array or an element present is not a number.
  void fromJson(const Json& array);
  // [lat, lon]; a coordinate read as a whole number is written back as one.
  Json toJson() const;
  // "lat,lon" with each number in the shortest form that reads back exactly.
  std::string to_string() const;

  bool valid() const { return latitude != 0 && longitude != 0; }
  static bool is_valid(const GeoPoint* point) { return point && point->valid(); }
  static bool is_valid(const std::optional<GeoPoint>& point) { return point && point->valid(); }
  // True when both are absent or both are present and equal.
  static bool are_geo_points_equal(const std::optional<GeoPoint>& p1, const std::optional<GeoPoint>& p2);

  // Distance in metres by the equirectangular approximation.
  double dist_pythag(const GeoPoint& other) const;
  // Whether point lies within radius degrees of this point on the latitude/longitude plane (boundary in).
  bool withinCircle(const GeoPoint& point, double radius) const;
  // A distance in metres as a planar radius in degrees, measured from this point along the bearing.
  // Along a meridian (bearing a multiple of 180, such as the 360 of every search) it is degrees(m / R);
  // where the longitude term would divide by zero it is left out.
  double meters_to_degrees(double meters, double bearing) const;

  // Exact comparison of both coordinates.
  bool operator==(const GeoPoint& o) const { return latitude == o.latitude && longitude == o.longitude; }
  bool operator!=(const GeoPoint& o) const { return !(*this == o); }

 private:
  // Which coordinates came from the logger or a file as whole numbers, so that they are written back as
  // whole numbers: bit 0 latitude, bit 1 longitude.
  unsigned whole_ = 0;
};

class GeoCircle {
 public:
  GeoCircle() = default;
  GeoCircle(GeoPoint centre, double radius_m) : point(centre), radius(radius_m) {}

  GeoPoint point;
  double radius = 0;  // metres

  // dist_pythag from the point to the centre <= radius, boundary included.
  bool is_point_in_geo_circle(const GeoPoint& p) const;
  bool is_valid_geo_circle() const { return point.valid() && radius > 0; }
};

// A one-way latch on a circle: it arms only after the vehicle has left the area once.
class GeoTrigger {
 public:
  GeoTrigger() = default;
  explicit GeoTrigger(GeoCircle circle) : gc(circle) {}

  GeoCircle gc;
  bool tripped = false;

  // Already tripped: true. Point inside the circle: false. Otherwise trips and answers true.
  bool update_geo_trigger(const GeoPoint& point);
  void reset_geo_trigger() { tripped = false; }
  void geo_trigger_trip() { tripped = true; }
  bool is_geo_trigger_tripped() const { return tripped; }
};

class Region {
 public:
  std::string name;
  std::vector<GeoPoint> points;  // corners; latitude as y, longitude as x; the last joins the first

  // "name" replaces the name when present; each entry of "points" is appended as a point. Throws
  // std::invalid_argument on an entry that is not a [lat, lon] pair.
  void fromJson(const Json& obj);
  Json toJson() const;
  // Even-odd test; false for an absent point and for a region without corners.
  bool withinRegion(const GeoPoint* point) const;
  bool withinRegion(const std::optional<GeoPoint>& point) const { return withinRegion(point ? &*point : nullptr); }
  bool withinRegion(const GeoPoint& point) const { return withinRegion(&point); }
};

}  // namespace velquist
