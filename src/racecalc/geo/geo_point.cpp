/*
 * Reads, writes and compares positions, and answers the distance and area questions asked of them.
 * Points come from JSON arrays or "lat,lon" text and go back out with whole numbers kept whole, by
 * means of a flag for each coordinate. Two measures exist side by side: dist_pythag works in
 * metres and serves GeoCircle and, through it, GeoTrigger, while withinCircle compares plain
 * degrees, with meters_to_degrees to turn a distance into such a radius. Region builds its corners
 * through GeoPoint and tests a point against the polygon they form.
 */
#include "racecalc/geo/geo_point.h"

#include "util/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace velquist {

namespace {

constexpr unsigned WHOLE_LAT = 1;
constexpr unsigned WHOLE_LON = 2;

double geo_radians(double deg) { return deg * std::numbers::pi / 180.0; }
double degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

// The bound lies just below 2^53 (about 9.007e15), so each whole number under it is exact in a
// double and fits a long long. isfinite is needed because trunc leaves infinity equal to itself.
bool is_integral(double v) {
  return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15;
}

// Shortest text that reads back to the same double; ".0" marks a real with no fraction.
std::string geo_number_text(double v, bool whole) {
  // The flag alone is not enough: the coordinates are public and may have changed since it was
  // set. A 45 read as whole and later set to 45.5 is written as "45.5".
  if (whole && is_integral(v)) return std::to_string(static_cast<long long>(v));
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  // A 45 without the flag becomes "45.0", while "45.5" and "1e+20" stay as they are.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 'n' covers inf and nan
  return s;
}

Json coordinate_json(double v, bool whole) {
  if (whole && is_integral(v)) return static_cast<long long>(v);
  return v;
}

// A coordinate element: a JSON number (true/false are not coordinates).
double coordinate(const Json& v, const char* which) {
  if (!v.is_number()) throw std::invalid_argument(std::string("GeoPoint: ") + which + " is not a number");
  return v.get<double>();
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

GeoPoint GeoPoint::fromPoint(std::optional<double> lat, std::optional<double> lon) {
  // Checks presence alone: a coordinate of 0 is accepted here, although valid() then answers
  // false.
  if (!lat || !lon) throw std::invalid_argument("Latitude and Longitude must be provided");
  return GeoPoint(*lat, *lon);
}

std::optional<GeoPoint> GeoPoint::fromPointJson(const Json& array) {
  if (array.is_null() || (array.is_array() && array.empty())) return std::nullopt;
  if (!array.is_array()) throw std::invalid_argument("GeoPoint: point is not a [latitude, longitude] array");
  // Must come before fromJson, which accepts a short array and would leave the missing coordinate
  // of this new point at 0. Elements after the second are ignored.
  if (array.size() < 2) throw std::invalid_argument("GeoPoint: point lacks a coordinate");
  GeoPoint p;
  p.fromJson(array);
  return p;
}

GeoPoint GeoPoint::from_string(std::string_view text) {
  // Declared to return a GeoPoint, though it always throws, so that callers can write "return
  // fail(...)".
  auto fail = [&](const std::string& reason) -> GeoPoint {
    throw std::invalid_argument("GeoPoint: Invalid point string specified " + std::string(text) + " " + reason);
  };
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    // Without a further comma the count passed is npos, which takes the rest of the text.
    parts.push_back(std::string(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2) return fail("(missing longitude)");
  double values[2] = {0, 0};
  // Parts after the second are ignored: "45.1, -93.2,200" gives 45.1 and -93.2. The whole-number
  // flags stay unset, so "45,-93" is written back as "45.0,-93.0".
  for (int i = 0; i < 2; ++i) {
    const std::string part = trim(parts[static_cast<std::size_t>(i)]);
    const std::optional<double> value = decimal::parse(part);
    if (!value) return fail("(not a number: '" + part + "')");
    values[i] = *value;
  }
  return GeoPoint(values[0], values[1]);
}

void GeoPoint::fromJson(const Json& array) {
  if (!array.is_array()) throw std::invalid_argument("GeoPoint: point is not a [latitude, longitude] array");
  if (array.size() > 0) {
    latitude = coordinate(array[0], "latitude");
    // The bit is cleared as well as set, because a point may be read into more than once. [45,
    // -93.5] leaves just the latitude bit set, so toJson gives [45, -93.5] and not [45.0, -93.5].
    whole_ = json::is_whole(array[0]) ? (whole_ | WHOLE_LAT) : (whole_ & ~WHOLE_LAT);
  }
  if (array.size() > 1) {
    longitude = coordinate(array[1], "longitude");
    whole_ = json::is_whole(array[1]) ? (whole_ | WHOLE_LON) : (whole_ & ~WHOLE_LON);
  }
}

Json GeoPoint::toJson() const {
  return Json::array({coordinate_json(latitude, whole_ & WHOLE_LAT), coordinate_json(longitude, whole_ & WHOLE_LON)});
}

std::string GeoPoint::to_string() const {
  return geo_number_text(latitude, whole_ & WHOLE_LAT) + "," + geo_number_text(longitude, whole_ & WHOLE_LON);
}

bool GeoPoint::are_geo_points_equal(const std::optional<GeoPoint>& p1, const std::optional<GeoPoint>& p2) {
  if (!p1 && !p2) return true;
  if (!p1 || !p2) return false;
  return *p1 == *p2;
}

double GeoPoint::dist_pythag(const GeoPoint& other) const {
  const double phi1 = geo_radians(latitude);
  const double phi2 = geo_radians(other.latitude);
  const double dphi = phi2 - phi1;
  const double dlambda = geo_radians(other.longitude - longitude);
  // Meridians draw together towards the poles, so the longitude difference is scaled by the cosine
  // of the mean latitude. One degree of longitude is about 111195 m on the equator and half that,
  // about 55597 m, at latitude 60.
  const double x = dlambda * std::cos((phi1 + phi2) / 2);
  return std::sqrt(x * x + dphi * dphi) * EARTH_RADIUS_M;
}

// radius is in degrees, not metres. Comparing squares gives the same answer for a radius of 0 or
// more and spares the square root.
bool GeoPoint::withinCircle(const GeoPoint& point, double radius) const {
  const double dlon = point.longitude - longitude;
  const double dlat = point.latitude - latitude;
  return dlon * dlon + dlat * dlat <= radius * radius;
}

double GeoPoint::meters_to_degrees(double meters, double bearing) const {
  const double d = meters / 1000.0;
  // Due north or south (every search uses 360) the longitude term is exactly 0; so is it where its
  // divisor vanishes (the latitude reached is 0), rather than a division by zero. Rounding leaves a
  // divisor of about 1e-13 km instead of 0 on the equator (cos 90° is not exactly 0 in floating point),
  // which would give some 1e17 degrees: below a micrometre it counts as 0.
  constexpr double DIVISOR_EPSILON_KM = 1e-9;
  // 1000 m along bearing 360 is 1/6371 radian, about 0.00899 degrees.
  if (std::fmod(bearing, 180.0) == 0) return std::fabs(degrees(d / EARTH_RADIUS_KM));
  const double b = geo_radians(bearing);
  const double lat2 = latitude + degrees(d / EARTH_RADIUS_KM * std::cos(b));
  const double divisor = EARTH_RADIUS_KM * std::sin(geo_radians(lat2));
  const double lon2 = std::fabs(divisor) < DIVISOR_EPSILON_KM ? longitude : longitude + degrees(d / divisor * std::sin(b));
  const double dlat = latitude - lat2;
  const double dlon = longitude - lon2;
  return std::sqrt(dlat * dlat + dlon * dlon);
}

bool GeoCircle::is_point_in_geo_circle(const GeoPoint& p) const { return p.dist_pythag(point) <= radius; }

// The boundary counts as inside, so a point exactly on the radius does not trip it. With a default
// circle (centre 0,0 and radius 0) the first point anywhere else trips it.
bool GeoTrigger::update_geo_trigger(const GeoPoint& point) {
  if (tripped) return true;
  if (gc.is_point_in_geo_circle(point)) return false;
  tripped = true;
  return true;
}

void Region::fromJson(const Json& obj) {
  // A value that is not an object leaves the region as it was, without an error.
  if (!obj.is_object()) return;
  json::read_field(obj, "name", name);
  auto it = obj.find("points");
  if (it == obj.end() || it->is_null()) return;
  if (!it->is_array()) throw std::invalid_argument("Region: points is not a list");
  for (const auto& entry : *it) {
    auto p = GeoPoint::fromPointJson(entry);
    // A null or empty entry is refused, not skipped, because a dropped corner would change the
    // shape of the region. Corners are added to those already held, so reading twice into one
    // region keeps both sets.
    if (!p) throw std::invalid_argument("Region: empty corner in " + name);
    points.push_back(*p);
  }
}

Json Region::toJson() const {
  Json pts = Json::array();
  for (const auto& p : points) pts.push_back(p.toJson());
  Json out = Json::object();
  out["name"] = name;
  out["points"] = std::move(pts);
  return out;
}

// Counts the edges crossed by a ray from the point towards greater longitude; an odd number means
// inside. For corners (0,0), (0,10), (10,10), (10,0) and the point (5,5), just the edge at
// longitude 10 is crossed, so the answer is true.
bool Region::withinRegion(const GeoPoint* point) const {
  if (!point || points.empty()) return false;
  const double x = point->longitude;
  const double y = point->latitude;
  const std::size_t n = points.size();
  bool inside = false;
  double p1x = points[0].longitude;
  double p1y = points[0].latitude;
  // Step 0 pairs the first corner with itself, which can never match as both latitudes are equal.
  // Step n wraps round to the first corner and closes the polygon.
  for (std::size_t i = 0; i <= n; ++i) {
    const double p2x = points[i % n].longitude;
    const double p2y = points[i % n].latitude;
    // The lower end is excluded and the upper included, so a ray through a corner shared by a
    // rising and a further rising edge counts once. In the square above, latitude 0 is outside and
    // latitude 10 inside.
    if (y > std::min(p1y, p2y) && y <= std::max(p1y, p2y) && x <= std::max(p1x, p2x)) {
      // p1y != p2y holds here: y lies strictly above the lower corner and at most at the upper one.
      const double xcross = (y - p1y) * (p2x - p1x) / (p2y - p1y) + p1x;
      // On a vertical edge the longitude test above has already decided. On an edge from (0,0) to
      // (10,10) latitude 5 crosses at longitude 5, so a point at longitude 4 flips the state and
      // one at 6 does not.
      if (p1x == p2x || x <= xcross) inside = !inside;
    }
    p1x = p2x;
    p1y = p2y;
  }
  return inside;
}

}  // namespace velquist
