/*
 * Converts track records to and from venue JSON, creates new ones and finds the track that best
 * fits a recorded drive. from_dict fills a record and refuses it at the end when short_id, derived
 * from the created text, is not positive. get_closest_track first narrows the tracks by the
 * distance of their finish point, then ranks those left with outline_score.
 */
#include "racecalc/track/track_map.h"

#include "racecalc/util/timeutil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace velquist {

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// A value that is neither null nor a string is kept as JSON text, so to_dict later writes it back
// as a string.
std::optional<std::string> optional_text(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  return json::to_wire(v);
}

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Whole numbers become JSON integers, so 2.0 is written as 2 while 2.5 stays as it is. The limit
// lies just below 2 to the power of 53, up to which a double holds every integer exactly; NaN and
// infinities skip the cast.
Json number_json(double v) {
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15) return static_cast<long long>(v);
  return v;
}

GeoPoint required_point(const Json& entry, const char* list) {
  auto p = GeoPoint::fromPointJson(entry);
  if (!p) throw std::invalid_argument(std::string("TrackMap: empty entry in ") + list);
  return *p;
}

// A missing or null list leaves out untouched. Points are appended, and a bad entry throws with
// the earlier ones already added.
void read_points(const Json& obj, const char* key, std::vector<GeoPoint>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  if (!it->is_array()) throw std::invalid_argument(std::string("TrackMap: ") + key + " is not a list");
  for (const auto& entry : *it) out.push_back(required_point(entry, key));
}

void read_optional_point(const Json& obj, const char* key, std::optional<GeoPoint>& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (auto p = GeoPoint::fromPointJson(*it)) out = *p;
}

Json points_json(const std::vector<GeoPoint>& points) {
  Json out = Json::array();
  for (const auto& p : points) out.push_back(p.toJson());
  return out;
}

double track_radians(double deg) { return deg * std::numbers::pi / 180.0; }

// Mean distance in metres from the recorded points to the candidate's outline, or no value when the
// outline has fewer than two distinct points.
std::optional<double> outline_score(const TrackMap& track, const std::vector<GeoPoint>& points, double mlat,
                                    double mlon) {
  // Needs at least one outline point for order[0] and one recorded point for the final division;
  // get_closest_track makes sure of both.
  const auto& outline = track.map_points;
  double total = 0;
  std::vector<std::pair<double, std::size_t>> order(outline.size());
  for (const auto& p : points) {
    for (std::size_t i = 0; i < outline.size(); ++i) order[i] = {p.dist_pythag(outline[i]), i};
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const GeoPoint& t1 = outline[order[0].second];
    // The next nearest point at another position; duplicates of the nearest never span a line.
    const GeoPoint* t2 = nullptr;
    for (std::size_t k = 1; k < order.size() && !t2; ++k) {
      if (outline[order[k].second] != t1) t2 = &outline[order[k].second];
    }
    if (!t2) return std::nullopt;
    const double ax = mlon * (p.longitude - t1.longitude);
    const double ay = mlat * (p.latitude - t1.latitude);
    const double bx = mlon * (p.longitude - t2->longitude);
    const double by = mlat * (p.latitude - t2->latitude);
    // The cross product over the span is the distance from p to the endless line through both
    // outline points, not just to the stretch between them. With offsets a = (3, 4) and b = (-3,
    // 4) metres the product is 24 and the span 6, so the distance is 4 m.
    const double span = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    // Two positions that differ only in longitude at a pole are no line: take the distance to the nearest.
    total += span > 0 ? std::fabs(bx * ay - by * ax) / span : std::sqrt(ax * ax + ay * ay);
  }
  return total / static_cast<double>(points.size());
}

}  // namespace

std::string new_time_uuid_hex() {
  using namespace std::chrono;
  // 100-nanosecond intervals since 1582-10-15, the start of the Gregorian calendar.
  constexpr unsigned long long GREGORIAN_OFFSET = 0x01B21DD213814000ULL;
  const auto now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  const unsigned long long ts = static_cast<unsigned long long>(now / 100) + GREGORIAN_OFFSET;
  std::random_device rd;
  const unsigned clock_seq = rd() & 0x3FFF;
  const unsigned long long node = ((static_cast<unsigned long long>(rd()) << 32) | rd()) & 0xFFFFFFFFFFFFULL;
  char buf[33];
  // The fields are 8, 4, 4, 2, 2 and 12 digits, which with the terminator fill the 33 bytes.
  // 0x1000 sets the version digit to 1, and 0x80 sets the variant, making the 17th digit 8, 9, a
  // or b.
  std::snprintf(buf, sizeof buf, "%08llx%04llx%04llx%02x%02x%012llx", ts & 0xFFFFFFFFULL, (ts >> 32) & 0xFFFFULL,
                ((ts >> 48) & 0x0FFFULL) | 0x1000ULL, ((clock_seq >> 8) & 0x3F) | 0x80, clock_seq & 0xFF,
                node | 0x010000000000ULL);  // multicast bit: a random node, not a hardware address
  return std::string(buf, 32);
}

TrackMap TrackMap::create_new() {
  using namespace std::chrono;
  TrackMap t;
  t.track_id = new_time_uuid_hex();
  const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const long long secs = us / 1000000;
  const long long frac = us % 1000000;
  std::string text = timeutil::epoch_to_time(static_cast<double>(secs));
  text.pop_back();  // no zone letter
  // The zero padding keeps the value right: 250 microseconds become .000250, whereas .250 would
  // mean a quarter of a second.
  if (frac != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%06lld", frac);
    text += buf;
  }
  t.created = text;
  return t;
}

long long TrackMap::short_id() const {
  if (!created) return 0;
  try {
    return timeutil::time_to_epoch(*created);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string TrackMap::full_name() const {
  if (blank(configuration)) return name + " ";
  return name + " (" + configuration + ")";
}

std::optional<GeoPoint> TrackMap::centerpoint() const {
  if (map_points.empty()) return std::nullopt;
  return map_points.front();
}

// The start/finish point is returned unchecked, so the result can still be empty or invalid;
// LapTimer tests it with valid().
std::optional<GeoPoint> TrackMap::get_finish_point() const {
  return GeoPoint::is_valid(finish_point) ? finish_point : start_finish_point;
}

// LapTimer counts sectors from 0 and relies on the fallback: with two sector points, index 2 gives
// the finish, which ends the last sector.
std::optional<GeoPoint> TrackMap::get_sector_point(int index) const {
  const std::size_t i = index < 0 ? 0 : static_cast<std::size_t>(index);
  if (i >= sector_points.size() || !sector_points[i].valid()) return get_finish_point();
  return sector_points[i];
}

void TrackMap::from_dict(const Json& obj) {
  if (!obj.is_object()) throw std::invalid_argument("TrackMap: venue is not an object");
  auto get = [&](const char* key) -> const Json* {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  };
  // A missing id or URI clears the field, while the other fields keep their present value when
  // their key is missing.
  const Json* v = get("id");
  track_id = v ? optional_text(*v) : std::nullopt;
  v = get("URI");
  URI = v ? optional_text(*v) : std::nullopt;
  if ((v = get("name")) && v->is_string()) name = v->get<std::string>();
  if ((v = get("configuration")) && (v->is_string() || v->is_null())) {
    configuration = v->is_string() ? v->get<std::string>() : std::string();
  }
  if ((v = get("country_code"))) country_code = optional_text(*v);
  if ((v = get("created"))) created = optional_text(*v);
  if ((v = get("updated"))) updated = optional_text(*v);
  if ((v = get("length")) && v->is_number()) {
    length = v->get<double>();
    length_real_ = json::is_real(*v);
  }
  // Non-boolean values count as true when they are non-zero or non-empty, so even the string
  // "false" gives true; null gives false.
  if ((v = get("custom"))) {
    custom = v->is_boolean() ? v->get<bool>()
             : v->is_number() ? v->get<double>() != 0
             : v->is_string() ? !v->get<std::string>().empty()
             : (v->is_array() || v->is_object()) ? !v->empty()
                                                 : false;
  }
  read_optional_point(obj, "start_finish", start_finish_point);
  read_optional_point(obj, "finish", finish_point);
  read_points(obj, "track_map_array", map_points);
  read_points(obj, "sector_points", sector_points);
  // A creation time at or before the start of 1970 is refused just like a missing or unreadable
  // one.
  if (short_id() <= 0) throw TrackMapWarning("Could not parse trackMap: short_id is invalid");
}

Json TrackMap::to_dict() const {
  Json out = Json::object();
  out["id"] = optional_json(track_id);
  out["URI"] = optional_json(URI);
  out["name"] = name;
  out["configuration"] = configuration;
  out["country_code"] = optional_json(country_code);
  out["created"] = optional_json(created);
  out["updated"] = optional_json(updated);
  // A length read as 2 is held as a double, and number_json turns it back into 2; one read as 2.0
  // skips that step and stays real.
  out["length"] = length_real_ ? Json(length) : number_json(length);
  out["custom"] = custom;
  if (start_finish_point) out["start_finish"] = start_finish_point->toJson();
  if (finish_point) out["finish"] = finish_point->toJson();
  out["track_map_array"] = points_json(map_points);
  out["sector_points"] = points_json(sector_points);
  return out;
}

std::string TrackMap::to_string() const {
  return name + " " + configuration + ": (" + track_id.value_or("None") + ")";
}

const TrackMap* TrackMap::get_closest_track(const std::vector<const TrackMap*>& tracks,
                                            const std::vector<GeoPoint>& points, double max_dist) {
  if (points.empty()) return nullptr;
  double lat_sum = 0, lon_sum = 0;
  for (const auto& p : points) {
    lat_sum += p.latitude;
    lon_sum += p.longitude;
  }
  const GeoPoint centre(lat_sum / static_cast<double>(points.size()), lon_sum / static_cast<double>(points.size()));

  std::vector<const TrackMap*> candidates;
  for (const TrackMap* t : tracks) {
    if (!t || t->map_points.empty()) continue;
    const auto finish = t->get_finish_point();
    if (finish && finish->dist_pythag(centre) < max_dist) candidates.push_back(t);
  }
  if (candidates.empty()) return nullptr;
  // A single candidate wins without its outline being scored, so it may lie further from the
  // points than max_dist.
  if (candidates.size() == 1) return candidates.front();

  const double phi = track_radians(centre.latitude);
  // Metres per degree of latitude and longitude at the centre, used for all points and candidates.
  // At the equator they are about 110574 and 111319; at 60 degrees a degree of longitude shrinks
  // to about 55800 m.
  const double mlat = M_PER_DEGREE_EQ - 559.822 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
  const double mlon = 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi);

  const TrackMap* best = nullptr;
  // Starting at max_dist means an outline must average less than that to be chosen, so the result
  // can be null despite several candidates. On equal scores the earlier track stays.
  double best_score = max_dist;
  for (const TrackMap* t : candidates) {
    const auto score = outline_score(*t, points, mlat, mlon);
    if (score && *score < best_score) {
      best_score = *score;
      best = t;
    }
  }
  return best;
}

// The result points into tracks, so the vector must outlive it and must not reallocate meanwhile.
const TrackMap* TrackMap::get_closest_track(const std::vector<TrackMap>& tracks, const std::vector<GeoPoint>& points,
                                            double max_dist) {
  std::vector<const TrackMap*> ptrs;
  ptrs.reserve(tracks.size());
  for (const auto& t : tracks) ptrs.push_back(&t);
  return get_closest_track(ptrs, points, max_dist);
}

}  // namespace velquist
