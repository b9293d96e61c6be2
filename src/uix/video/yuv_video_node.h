#pragma once
// A scene-graph node that draws a yuv420p picture from its three planes, converted to RGB by a fragment
// shader on the graphics processor (the video widget uses it wherever the scene graph runs on a GPU API).
#include <QSGGeometryNode>
#include <memory>

#include "video/video_player.h"

class QQuickWindow;

namespace velquist {

class YuvVideoNode : public QSGGeometryNode {
 public:
  YuvVideoNode();
  // Uploads the planes of a yuv420p frame as three textures.
  void set_frame(QQuickWindow* window, const video::VideoFrame& frame);
  // Where the picture goes and which part of it (in frame pixels) is shown.
  void set_rects(const QRectF& target, const QRectF& source, QSizeF frame_size);

 private:
  QSGGeometry geometry_;
};

}  // namespace velquist
