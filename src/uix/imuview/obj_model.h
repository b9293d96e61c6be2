#pragma once
// A reader of Wavefront OBJ models: the objects of a file as flat triangle lists with normals. Faces are
// split into triangles as fans; objects start at "o" or "g" lines; faces without normals get the normal of
// their plane. Texture coordinates and materials are not used by the views that show these models.
#include <QString>
#include <QVector3D>
#include <vector>

namespace velquist {

struct ObjObject {
  QString name;
  // Three vertices per triangle, each with its normal.
  std::vector<QVector3D> positions;
  std::vector<QVector3D> normals;
};

struct ObjModel {
  std::vector<ObjObject> objects;
  QString error;  // empty when the file was read
  bool ok() const { return error.isEmpty(); }
};

ObjModel read_obj_text(const QByteArray& text);
ObjModel read_obj_file(const QString& path);

}  // namespace velquist
