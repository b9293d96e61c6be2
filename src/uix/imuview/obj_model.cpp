/*
 * Turns OBJ text into triangle lists in one pass over its lines. Vertices and normals collect in
 * lists for the whole file, since face indices count across objects, while the triangles go to the
 * current object until the next one starts. The first bad vertex or face ends the reading with an
 * error and no objects, so a caller gets a whole model or none.
 */
#include "uix/imuview/obj_model.h"

#include <QFile>
#include <QList>
#include <cmath>

namespace velquist {

namespace {

// Models are small; a file far larger than any car model is refused rather than read into memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Rejects infinities and NaN too, which would spoil the bounds and normals computed later.
bool parse_float(const QByteArray& t, float& out) {
  bool ok = false;
  out = t.toFloat(&ok);
  return ok && std::isfinite(out);
}

// "7", "7/2", "7//3", "7/2/3"; negative indices count from the end. Returns false on a bad reference.
bool parse_ref(const QByteArray& t, int nv, int nn, int& v, int& n) {
  // "7//3" splits into "7", "" and "3", giving v = 6 and n = 2. With four vertices, "-1" gives 4 -
  // 1 = 3; zero is refused.
  const QList<QByteArray> parts = t.split('/');
  auto index = [](const QByteArray& s, int count, int& out) {
    bool ok = false;
    const int i = s.toInt(&ok);
    if (!ok || i == 0) return false;
    out = i > 0 ? i - 1 : count + i;
    return out >= 0 && out < count;
  };
  if (!index(parts[0], nv, v)) return false;
  // Stays -1 when the reference names no normal, which tells the caller to use that of the plane.
  n = -1;
  if (parts.size() >= 3 && !parts[2].isEmpty() && !index(parts[2], nn, n)) return false;
  return true;
}

}  // namespace

ObjModel read_obj_text(const QByteArray& text) {
  ObjModel model;
  std::vector<QVector3D> vs, ns;
  ObjObject current;
  auto finish = [&] {
    // An object without faces is dropped, so a "g" line right after an "o" line replaces its name.
    if (!current.positions.empty()) model.objects.push_back(std::move(current));
    current = ObjObject{};
  };
  int line_no = 0;
  for (const QByteArray& raw : text.split('\n')) {
    ++line_no;
    const QByteArray line = raw.simplified();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> t = line.split(' ');
    const QByteArray& key = t[0];
    auto fail = [&](const char* what) {
      model.objects.clear();
      model.error = QStringLiteral("line %1: %2").arg(line_no).arg(QLatin1String(what));
    };
    if (key == "v" || key == "vn") {
      float x, y, z;
      if (t.size() < 4 || !parse_float(t[1], x) || !parse_float(t[2], y) || !parse_float(t[3], z)) {
        fail("bad coordinates");
        return model;
      }
      (key == "v" ? vs : ns).emplace_back(x, y, z);
    } else if (key == "f") {
      if (t.size() < 4) {
        fail("a face needs three vertices");
        return model;
      }
      std::vector<std::pair<int, int>> refs;
      for (int i = 1; i < t.size(); ++i) {
        int v, n;
        if (!parse_ref(t[i], static_cast<int>(vs.size()), static_cast<int>(ns.size()), v, n)) {
          fail("a face refers to a vertex that does not exist");
          return model;
        }
        refs.emplace_back(v, n);
      }
      // A face of vertices 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3, which keeps its winding.
      for (std::size_t i = 1; i + 1 < refs.size(); ++i) {
        const std::pair<int, int> tri[3] = {refs[0], refs[i], refs[i + 1]};
        const QVector3D a = vs[tri[0].first], b = vs[tri[1].first], c = vs[tri[2].first];
        // The order of the vertices decides which way this normal points; a triangle without area
        // gets a zero vector.
        const QVector3D flat = QVector3D::crossProduct(b - a, c - a).normalized();
        for (const auto& [v, n] : tri) {
          current.positions.push_back(vs[v]);
          current.normals.push_back(n >= 0 ? ns[n].normalized() : flat);
        }
      }
    } else if (key == "o" || key == "g") {
      finish();
      current.name = QString::fromUtf8(line.mid(2));
    }
    // vt, usemtl, mtllib, s and other statements carry nothing these views use.
  }
  finish();
  if (model.objects.empty()) model.error = QStringLiteral("no faces");
  return model;
}

ObjModel read_obj_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ObjModel m;
    m.error = f.errorString();
    return m;
  }
  // Checked before readAll, which would take the whole file into memory.
  if (f.size() > kMaxFileSize) {
    ObjModel m;
    m.error = QStringLiteral("file too large");
    return m;
  }
  return read_obj_text(f.readAll());
}

}  // namespace velquist
