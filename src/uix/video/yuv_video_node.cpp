/*
 * Draws a planar video frame as one textured rectangle, with a material holding one texture per
 * plane and a shader that receives the matrix, the opacity and those textures. set_frame()
 * replaces the textures and set_rects() the geometry; each marks only its own part dirty. The
 * renderer then calls the shader's update methods while preparing a draw.
 */
#include "uix/video/yuv_video_node.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTexture>

namespace velquist {

namespace {

class YuvMaterial : public QSGMaterial {
 public:
  YuvMaterial() { setFlag(Blending, false); }
  QSGMaterialType* type() const override {
    // One static object for all instances, because the scene graph identifies materials that can
    // share a shader by this address.
    static QSGMaterialType t;
    return &t;
  }
  QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
  // Zero tells the renderer that two materials draw alike, which here requires the same three
  // textures. Otherwise the pointer order gives a stable sort.
  int compare(const QSGMaterial* other) const override {
    const auto* o = static_cast<const YuvMaterial*>(other);
    for (int i = 0; i < 3; ++i) {
      if (planes[i].get() != o->planes[i].get()) return planes[i].get() < o->planes[i].get() ? -1 : 1;
    }
    return 0;
  }
  std::unique_ptr<QSGTexture> planes[3];
};

class YuvShader : public QSGMaterialShader {
 public:
  YuvShader() {
    setShaderFileName(VertexStage, QStringLiteral(":/velquist/video/shaders/yuv.vert.qsb"));
    setShaderFileName(FragmentStage, QStringLiteral(":/velquist/video/shaders/yuv.frag.qsb"));
  }
  bool updateUniformData(RenderState& state, QSGMaterial*, QSGMaterial*) override {
    QByteArray* buf = state.uniformData();
    bool changed = false;
    if (state.isMatrixDirty()) {
      const QMatrix4x4 m = state.combinedMatrix();
      // A 4x4 float matrix fills bytes 0 to 63 and the opacity follows at 64; the shaders' uniform
      // block has to match this layout.
      memcpy(buf->data(), m.constData(), 64);
      changed = true;
    }
    if (state.isOpacityDirty()) {
      const float opacity = state.opacity();
      memcpy(buf->data() + 64, &opacity, 4);
      changed = true;
    }
    return changed;
  }
  void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* mat,
                          QSGMaterial*) override {
    if (binding < 1 || binding > 3) return;
    QSGTexture* t = static_cast<YuvMaterial*>(mat)->planes[binding - 1].get();
    // Queues any pending upload of the texture before the draw samples it. Bindings 1 to 3 stand
    // for planes 0 to 2.
    if (t) t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    *texture = t;
  }
};

QSGMaterialShader* YuvMaterial::createShader(QSGRendererInterface::RenderMode) const { return new YuvShader; }

}  // namespace

YuvVideoNode::YuvVideoNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4) {
  // The geometry is a member, so unlike the material it is not flagged as owned; the node would
  // otherwise delete it.
  setGeometry(&geometry_);
  setMaterial(new YuvMaterial);
  setFlag(OwnsMaterial, true);
}

void YuvVideoNode::set_frame(QQuickWindow* window, const video::VideoFrame& frame) {
  if (frame.format != video::PixelFormat::yuv420p) return;
  // A frame with a missing plane is not shown; the previous picture stays.
  for (const auto& p : frame.planes)
    if (p.empty()) return;
  auto* mat = static_cast<YuvMaterial*>(material());
  // Both chroma planes have half the width and height: a 1280x720 frame has two of 640x360.
  const int w[3] = {frame.width, frame.width / 2, frame.width / 2};
  const int h[3] = {frame.height, frame.height / 2, frame.height / 2};
  for (int i = 0; i < 3; ++i) {
    // Wraps the plane without copying; linesize is passed because rows may be padded beyond the
    // visible width.
    QImage plane(frame.planes[i].data(), w[i], h[i], frame.linesize[i], QImage::Format_Grayscale8);
    // The texture keeps its own copy: the frame may go before the upload.
    QSGTexture* t = window->createTextureFromImage(plane.copy());
    t->setFiltering(QSGTexture::Linear);
    mat->planes[i].reset(t);
  }
  markDirty(DirtyMaterial);
}

void YuvVideoNode::set_rects(const QRectF& target, const QRectF& source, QSizeF frame_size) {
  // Converts frame pixels to texture coordinates from 0 to 1: x = 160 in a 1280 wide frame becomes
  // 0.125. The same values suit all three planes despite their different sizes. frame_size must
  // not be zero in either direction.
  const QRectF tex(source.x() / frame_size.width(), source.y() / frame_size.height(),
                   source.width() / frame_size.width(), source.height() / frame_size.height());
  QSGGeometry::updateTexturedRectGeometry(&geometry_, target, tex);
  markDirty(DirtyGeometry);
}

}  // namespace velquist
