// Builds defaults/default_mappings.zip, the preset archive unpacked on first start, from the preset files
// in defaults/mappings (<id>.json, reviewed in the source tree) and a preview picture for each, drawn here
// from the short description in defaults/mappings/previews.txt and stored as <id>.png.
//
//   velquist-make-default-mappings <mappings folder> <archive>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Pixel size of each preview. The coordinates in draw() are plain numbers laid out for 160 by 120
// with y growing downwards, so changing either size means laying the pictures out again.
constexpr int W = 160;
constexpr int H = 120;
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
  std::uint8_t r, g, b, a;
};

// A small RGBA canvas with the few shapes the previews need, drawn with 4x4 supersampling at the edges.
class Canvas {
 public:
  // The canvas starts as opaque dark grey. blend() leaves alpha alone, so a finished picture stays
  // opaque.
  Canvas() : px_(static_cast<std::size_t>(W * H), Rgba{21, 21, 21, 255}) {}

  // Fills every pixel whose centre the predicate accepts, blending by coverage.
  template <typename Inside>
  void fill(Rgba c, Inside inside) {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        // Tests 16 points per pixel, at offsets 0.125, 0.375, 0.625 and 0.875 each way. 8 accepted
        // points give a coverage of 0.5. Only pixels of the canvas are visited, so a shape
        // reaching past the edge is clipped.
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
        }
        if (hits) blend(x, y, c, hits / 16.0);
      }
    }
  }
  void rect(double x0, double y0, double x1, double y1, Rgba c) {
    // The right and bottom edges are exclusive, so two rectangles sharing an edge do not both
    // claim a sample on it.
    fill(c, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
  }
  void disc(double cx, double cy, double r, Rgba c) {
    fill(c, [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
  }
  // A ring segment between radii r0 and r1 from angle a0 to a1 (degrees, 0 = right, counter-clockwise).
  void arc(double cx, double cy, double r0, double r1, double a0, double a1, Rgba c) {
    fill(c, [=](double x, double y) {
      // dy is flipped because canvas y grows downwards while the angles run counter-clockwise.
      double dx = x - cx, dy = cy - y;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < r0 || d > r1) return false;
      double a = std::atan2(dy, dx) * 180.0 / kPi;
      // atan2 gives -180 to 180; the shift brings it into the 0 to 360 that a0 and a1 use.
      if (a < 0) a += 360;
      // When a0 is greater than a1 the segment crosses 0 degrees. From 315 to 225, for example, it
      // accepts 315 to 360 and 0 to 225.
      return a0 <= a1 ? (a >= a0 && a <= a1) : (a >= a0 || a <= a1);
    });
  }
  void line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    fill(c, [=](double x, double y) {
      double vx = x1 - x0, vy = y1 - y0;
      double len2 = vx * vx + vy * vy;
      // t is the nearest place on the segment to the sample, clamped to its ends, which gives the
      // line round caps. A zero-length line keeps t at 0 and becomes a dot, with no division by
      // zero.
      double t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0, 1.0) : 0;
      double px = x0 + t * vx - x, py = y0 + t * vy - y;
      return px * px + py * py <= width * width / 4;
    });
  }

  QByteArray png() const {
    QByteArray raw;
    // Each row takes one filter byte and four bytes per pixel: 120 * 641 = 76920 bytes.
    raw.reserve(H * (W * 4 + 1));
    for (int y = 0; y < H; ++y) {
      raw.append('\0');  // no filter
      for (int x = 0; x < W; ++x) {
        const Rgba& p = px_[static_cast<std::size_t>(y * W + x)];
        raw.append(static_cast<char>(p.r)).append(static_cast<char>(p.g)).append(static_cast<char>(p.b)).append(static_cast<char>(p.a));
      }
    }
    QByteArray zlib = qCompress(raw, 9).mid(4);  // qCompress prefixes the length to a zlib stream
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    append_u32(ihdr, W);
    append_u32(ihdr, H);
    // After the bit depth and the colour type (6 is RGBA) come compression, filter and interlace,
    // all 0. With the two sizes this makes the 13 bytes an IHDR must have.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));  // 8-bit RGBA
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
  }

 private:
  // Mixes c over the pixel, weighted by coverage times the alpha of c. Half coverage of an opaque
  // 222 over 21 gives 121.5, stored as 122.
  void blend(int x, int y, Rgba c, double coverage) {
    Rgba& p = px_[static_cast<std::size_t>(y * W + x)];
    double a = coverage * c.a / 255.0;
    p.r = static_cast<std::uint8_t>(std::lround(p.r * (1 - a) + c.r * a));
    p.g = static_cast<std::uint8_t>(std::lround(p.g * (1 - a) + c.g * a));
    p.b = static_cast<std::uint8_t>(std::lround(p.b * (1 - a) + c.b * a));
  }
  static void append_u32(QByteArray& b, std::uint32_t v) {
    // PNG numbers are stored high byte first: 160 becomes 00 00 00 A0.
    for (int s = 24; s >= 0; s -= 8) b.append(static_cast<char>((v >> s) & 0xFF));
  }
  // The CRC-32 that PNG requires, worked a byte at a time from a table built on the first call.
  static std::uint32_t crc32(const QByteArray& data) {
    static const auto table = [] {
      std::array<std::uint32_t, 256> t{};
      for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
      }
      return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  }
  // The length counts the data alone, while the CRC covers the type and the data. `type` must have
  // at least four characters, since exactly four are read.
  static void chunk(QByteArray& out, const char* type, const QByteArray& data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    QByteArray body(type, 4);
    body += data;
    out += body;
    append_u32(out, crc32(body));
  }

  std::vector<Rgba> px_;
};

Rgba shade(const std::array<double, 3>& c, double f = 1.0, std::uint8_t a = 255) {
  // Clamping comes after scaling, so a factor above 1 saturates instead of wrapping round. The
  // result is cut, not rounded: 0.5 gives 127.
  auto ch = [f](double v) { return static_cast<std::uint8_t>(std::clamp(v * f, 0.0, 1.0) * 255); };
  return Rgba{ch(c[0]), ch(c[1]), ch(c[2]), a};
}

// An angle of a dial (degrees clockwise from 12 o'clock) as the canvas's arcs take it (counter-clockwise
// from 3 o'clock, 0 to 360).
double canvas_angle(double clockwise_from_top) {
  // fmod keeps the sign of its input, so a negative result is moved up one turn. A dial angle of
  // -135 becomes 225, and 135 becomes -45 and then 315.
  double a = std::fmod(90.0 - clockwise_from_top, 360.0);
  return a < 0 ? a + 360 : a;
}

// A needle dial sweeping clockwise from `start` to `end` (degrees from 12 o'clock, as a look holds them),
// `value` (0 to 1) of it lit in c, ticks, the needle and its hub.
void needle_dial(Canvas& cv, double cx, double cy, double r, const std::array<double, 3>& c, double value,
                 double start = -135, double end = 135, Rgba ticks = Rgba{222, 222, 222, 255},
                 Rgba needle = Rgba{255, 70, 30, 255}) {
  const double span = std::min(360.0, std::fabs(end - start));
  auto sweep = [&](double from, double to, Rgba colour) {
    // Both ends of a full turn map to the same canvas angle, which arc() would take as an empty
    // segment, so it is passed as 0 to 360. Otherwise the ends are swapped, because clockwise from
    // `from` to `to` is counter-clockwise from `to` to `from`.
    if (to - from >= 360) {
      cv.arc(cx, cy, r - 6, r, 0, 360, colour);
    } else {
      cv.arc(cx, cy, r - 6, r, canvas_angle(to), canvas_angle(from), colour);
    }
  };
  sweep(start, start + span, Rgba{60, 60, 60, 255});
  // Painted over the grey band, so it must come second. With the default sweep and a value of 0.7
  // the lit part ends at -135 + 270 * 0.7 = 54 degrees.
  if (value > 0) sweep(start, start + span * value, shade(c));
  // Eleven ticks mark the tenths, both ends included. The sine is subtracted because canvas y
  // grows downwards.
  for (int i = 0; i <= 10; ++i) {
    double a = canvas_angle(start + span * i / 10.0) * kPi / 180;
    cv.line(cx + std::cos(a) * (r - 14), cy - std::sin(a) * (r - 14), cx + std::cos(a) * (r - 9), cy - std::sin(a) * (r - 9), 2, ticks);
  }
  double a = canvas_angle(start + span * value) * kPi / 180;
  cv.line(cx, cy, cx + std::cos(a) * (r - 10), cy - std::sin(a) * (r - 10), 3, needle);
  cv.disc(cx, cy, 5, ticks);
}

// A colour of a look: four numbers 0 to 1; the fallback when the look has none.
Rgba look_color(const nlohmann::json& look, const char* key, Rgba fallback) {
  const auto it = look.find(key);
  // Fewer than three entries count as no colour. A fourth number is not read, and the result is
  // opaque. An entry that is not a number makes get() throw, which ends the run.
  if (it == look.end() || !it->is_array() || it->size() < 3) return fallback;
  auto ch = [](const nlohmann::json& v) { return static_cast<std::uint8_t>(std::clamp(v.get<double>(), 0.0, 1.0) * 255); };
  return Rgba{ch((*it)[0]), ch((*it)[1]), ch((*it)[2]), 255};
}

// The preview picture of a preset; `look` is its mapping (an analog gauge look's preview draws that look:
// its sweep, its colours).
void draw(Canvas& cv, const std::string& picture, const std::array<double, 3>& c, const nlohmann::json& look) {
  const Rgba light{222, 222, 222, 255};
  const Rgba mid{96, 96, 96, 255};
  if (picture == "config") {  // a logger with its status lights and cable
    cv.rect(30, 30, 130, 90, shade(c, 0.45));
    cv.rect(34, 34, 126, 86, Rgba{40, 40, 40, 255});
    for (int i = 0; i < 3; ++i) cv.disc(50 + 14 * i, 46, 4, i == 0 ? shade(c) : Rgba{0, 200, 90, 255});
    cv.rect(48, 62, 112, 66, mid);
    cv.rect(48, 72, 96, 76, mid);
    cv.line(130, 60, 152, 60, 5, mid);
  } else if (picture == "analog") {  // a sender and its voltage curve
    cv.line(20, 100, 140, 100, 2, mid);
    cv.line(20, 100, 20, 20, 2, mid);
    for (int i = 0; i < 40; ++i) {
      double x0 = 20 + i * 3, x1 = x0 + 3;
      // Height of the curve at x: 100 at x = 20, rising to 30 at x = 140. The dots below repeat
      // this formula to sit on the curve, so change both together.
      auto f = [](double x) { return 100 - 70 * std::pow((x - 20) / 120.0, 1.6); };
      cv.line(x0, f(x0), x1, f(x1), 3, shade(c));
    }
    for (double x : {44.0, 68.0, 92.0, 116.0, 140.0}) cv.disc(x, 100 - 70 * std::pow((x - 20) / 120.0, 1.6), 4, light);
  } else if (picture == "can") {  // two bus wires with nodes
    cv.line(10, 50, 150, 50, 3, shade(c));
    cv.line(10, 70, 150, 70, 3, shade(c, 0.6));
    for (int i = 0; i < 4; ++i) {
      double x = 28 + 35 * i;
      cv.line(x, 50, x, 30, 2, mid);
      cv.rect(x - 10, 16, x + 10, 32, Rgba{50, 50, 50, 255});
      cv.disc(x, 24, 3, light);
    }
  } else if (picture == "obd2") {  // the diagnostic connector
    cv.fill(shade(c, 0.5), [](double x, double y) {
      if (y < 38 || y > 82) return false;
      // The sides slope inwards by up to 10 pixels: x runs from 30 to 130 at the top and from 40
      // to 120 at the bottom.
      double inset = (y - 38) / 44 * 10;
      return x > 30 + inset && x < 130 - inset;
    });
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < 8; ++i) cv.disc(42 + 11 * i + row * 1.5, 52 + 16 * row, 3, light);
    }
  } else if (picture == "script") {  // lines of code
    const int widths[] = {90, 60, 110, 70, 50, 100, 80};
    for (int i = 0; i < 7; ++i) {
      double indent = (i == 2 || i == 3 || i == 4) ? 14 : 0;
      cv.rect(20 + indent, 18 + 13 * i, 20 + indent + widths[i], 24 + 13 * i, i % 3 == 0 ? shade(c) : mid);
    }
  } else if (picture == "analog_gauge") {
    // A missing angle takes its default, and the smaller one becomes the start because
    // needle_dial() sweeps upwards from it. The defaults put the needle at 270 * 0.7 = 189
    // degrees.
    const double start = look.value("angle_start", 0.0), end = look.value("angle_end", 270.0);
    cv.disc(80, 62, 50, look_color(look, "background_color", Rgba{30, 30, 30, 255}));
    needle_dial(cv, 80, 62, 46, c, 0.7, std::min(start, end), std::max(start, end),
                look_color(look, "major_ticks_color", Rgba{222, 222, 222, 255}),
                look_color(look, "needle_color", Rgba{255, 70, 30, 255}));
  } else if (picture == "digital_gauge") {  // three seven-segment digits
    cv.rect(20, 28, 140, 92, Rgba{10, 10, 10, 255});
    auto seg = [&](double x, double y, bool horizontal) {
      if (horizontal) {
        cv.rect(x, y, x + 22, y + 5, shade(c));
      } else {
        cv.rect(x, y, x + 5, y + 22, shade(c));
      }
    };
    for (int d = 0; d < 3; ++d) {
      double x = 34 + 36 * d;
      seg(x + 3, 36, true);
      seg(x + 3, 58, true);
      seg(x + 3, 80, true);
      seg(x, 39, false);
      seg(x + 25, 61, false);
      // With the five segments above, the two conditions make the digits read 8, 5 and 9.
      if (d != 1) seg(x + 25, 39, false);
      if (d == 0) seg(x, 61, false);
    }
  } else if (picture == "linear_gauge") {
    cv.rect(20, 50, 140, 70, Rgba{40, 40, 40, 255});
    // Filled to 70 percent: (104 - 20) / 120 = 0.7. The ticks below are 12 pixels apart, one per
    // tenth.
    cv.rect(20, 50, 104, 70, shade(c));
    for (int i = 0; i <= 10; ++i) cv.rect(20 + 12 * i - 1, 74, 20 + 12 * i + 1, 80, light);
  } else if (picture == "dash") {  // a page of gauge cells
    cv.rect(6, 6, 154, 114, Rgba{30, 30, 30, 255});
    needle_dial(cv, 42, 58, 32, c, 0.6);
    for (int i = 0; i < 3; ++i) {
      cv.rect(84, 14 + 32 * i, 148, 40 + 32 * i, Rgba{45, 45, 45, 255});
      cv.rect(92, 22 + 32 * i, 92 + 20 + 12 * i, 32 + 32 * i, i == 1 ? Rgba{0, 200, 90, 255} : light);
    }
  } else if (picture == "analysis") {  // a trace over a track outline
    cv.arc(50, 60, 26, 30, 0, 360, mid);
    cv.line(90, 100, 150, 100, 1, mid);
    double prev = 0;
    for (int i = 0; i <= 30; ++i) {
      double x = 90 + 2 * i;
      double y = 60 + 25 * std::sin(i / 4.0) * std::cos(i / 9.0);
      // The first point has no predecessor, so it only sets prev.
      if (i) cv.line(x - 2, prev, x, y, 2, shade(c));
      prev = y;
    }
    cv.disc(76, 60, 4, shade(c));
  } else {
    // A misspelt picture name stops the run rather than storing a blank preview.
    throw std::runtime_error("unknown preview picture " + picture);
  }
}

void add(QuaZip& zip, const QString& name, const QByteArray& bytes) {
  QuaZipFile f(&zip);
  QuaZipNewInfo info(name);
  info.dateTime = QDateTime(QDate(2024, 3, 1), QTime(12, 0));  // fixed, so the archive is the same on every build
  if (!f.open(QIODevice::WriteOnly, info)) throw std::runtime_error("cannot add " + name.toStdString());
  f.write(bytes);
  // Ends this entry, which must happen before the next one is opened in the same archive.
  f.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velquist-make-default-mappings <mappings folder> <archive>\n";
    return 2;
  }
  try {
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    std::map<std::string, std::pair<std::string, std::array<double, 3>>> previews;
    {
      std::ifstream in(dir.filePath("previews.txt").toStdString());
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, picture;
        std::array<double, 3> c{};
        // Text after the third number is ignored, and a repeated id replaces the earlier line.
        if (!(fields >> id >> picture >> c[0] >> c[1] >> c[2])) throw std::runtime_error("bad preview line: " + line);
        previews[id] = {picture, c};
      }
    }
    const QString archive = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // The archive is built beside its target and renamed at the end, so a run that fails while
    // building leaves the previous archive in place.
    const QString partial = archive + ".part";
    {
      QuaZip zip(partial);
      if (!zip.open(QuaZip::mdCreate)) throw std::runtime_error("cannot create " + partial.toStdString());
      // Sorting by name fixes the order of the entries, whatever order the file system lists them
      // in.
      QStringList files = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
      for (const QString& file : files) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.toStdString());
        QByteArray bytes = f.readAll();
        auto doc = nlohmann::json::parse(bytes.begin(), bytes.end());  // every preset file must be JSON
        const std::string id = std::to_string(doc.at("id").get<long long>());
        // The file name must be the id exactly as printed: 7.json has to hold id 7, and 07.json is
        // refused.
        if (file.toStdString() != id + ".json") throw std::runtime_error(file.toStdString() + " holds preset " + id);
        add(zip, file, bytes);
        auto preview = previews.find(id);
        if (preview == previews.end()) throw std::runtime_error("no preview for preset " + id);
        Canvas cv;
        // draw() calls value() on the look, which throws on anything but an object, so a preset
        // without a mapping object passes an empty one and gets the defaults.
        draw(cv, preview->second.first, preview->second.second,
             doc.contains("mapping") && doc["mapping"].is_object() ? doc["mapping"] : nlohmann::json::object());
        add(zip, QString::fromStdString(id + ".png"), cv.png());
      }
      zip.close();
      // Closing writes the archive's directory, so the error is checked after it and before the
      // old archive is touched.
      if (zip.getZipError() != 0) throw std::runtime_error("cannot write " + partial.toStdString());
    }
    // QFile::rename does not overwrite an existing file, so the old archive has to go first.
    QFile::remove(archive);
    if (!QFile::rename(partial, archive)) throw std::runtime_error("cannot write " + archive.toStdString());
  } catch (const std::exception& e) {
    std::cerr << "velquist-make-default-mappings: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
