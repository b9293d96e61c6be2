// The gauge background texture (pixel lists, the Base64 PNG and its size cap) and the texture picker in a
// window: its sixteen textures, the dot strip that opens the menu, picking, exporting, a screenshot.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickView>

#include <random>

#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/metrics.h"
#include "uix/ui_input.h"
#include "uix/texture/gauge_texture.h"
#include "uix/texture/texture_picker.h"

using velquist::dp;
using velquist::test::QmlFixture;
namespace in = velquist::test;
namespace tp = velquist::texture_picker;

namespace texture_picker_render_test {

// The PNG inside a stored texture, read by Qt's own decoder.
QImage png_of(const QByteArray& base64) {
  const QByteArray png = QByteArray::fromBase64(base64);
  // A helper that returns a value cannot use ASSERT, so a wrong signature is recorded as a failure
  // and decoding still goes on.
  EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
  // RGBA8888 fixes the byte order in memory as red, green, blue, alpha on every machine, which
  // hex_at relies on.
  return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
}
// Gives a pixel as rrggbbaa in lower case, the form the pixel lists use, so the two compare as
// strings. The image must hold four bytes a pixel in RGBA order, and the arguments are row then
// column, not x then y.
QString hex_at(const QImage& image, int row, int column) {
  const uchar* p = image.constScanLine(row) + 4 * column;
  return QString::asprintf("%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
}

TEST(GaugeTexture, PixelListsGiveSquareTexturesAndThePngShowsTheListTurnedByHalfATurn) {
  for (int n : {4, 25, 100}) {
    QStringList list;
    // Red counts up with i, so no two texels of a list are equal and a misplaced one shows. Texel
    // 40, for example, is 28d718ff: 40, 255 - 40 = 215, and 280 % 256 = 24.
    for (int i = 0; i < n; ++i) list << QString::asprintf("%02x%02x%02xff", i, 255 - i, (i * 7) % 256);
    const QImage texels = velquist::texels_from_pixel_list(list);
    const int side = static_cast<int>(std::lround(std::sqrt(n)));
    ASSERT_EQ(texels.size(), QSize(side, side));
    const QImage png = png_of(velquist::encode_gauge_texture(texels));
    ASSERT_EQ(png.size(), QSize(side, side));
    for (int r = 0; r < side; ++r) {
      // The half turn reverses the list: with n = 4, the PNG's top left pixel is list[3], the one
      // to its right list[2], and the bottom right one list[0].
      for (int c = 0; c < side; ++c) ASSERT_EQ(hex_at(png, r, c), list[n - 1 - (r * side + c)]) << n << " " << r << "," << c;
    }
  }
  // An empty list is refused. The two lists below have a square count of four, so what fails them
  // is their first texel: six digits without alpha, then eight characters of which one is no hex
  // digit.
  EXPECT_THROW(velquist::texels_from_pixel_list({}), std::invalid_argument);
  EXPECT_THROW(velquist::texels_from_pixel_list({"ffffff", "ffffffff", "ffffffff", "ffffffff"}), std::invalid_argument);
  EXPECT_THROW(velquist::texels_from_pixel_list({"fffffffg", "ffffffff", "ffffffff", "ffffffff"}), std::invalid_argument);
}

TEST(GaugeTexture, ExportsAreEightBitRgbaPngsWithTheRowsOfThePicker) {
  // The four-colour example: top row dddddd, 0000cc; bottom row 00bb00, aa0000.
  const QByteArray stored =
      velquist::encode_gauge_texture(velquist::texels_from_pixel_list({"aa0000ff", "00bb00ff", "0000ccff", "ddddddff"}));
  EXPECT_FALSE(stored.contains('\n'));
  const QByteArray png = QByteArray::fromBase64(stored);
  // Bytes 24 and 25 are read below. A PNG starts with an 8-byte signature and a 4-byte chunk
  // length, so the chunk name is at 12, width and height at 16 and 20, then bit depth and colour
  // type.
  ASSERT_GT(png.size(), 26);
  EXPECT_EQ(png.mid(12, 4), "IHDR");
  EXPECT_EQ(static_cast<int>(png[24]), 8) << "bit depth";
  EXPECT_EQ(static_cast<int>(png[25]), 6) << "colour type RGBA";
  const QImage image = png_of(stored);
  EXPECT_EQ(hex_at(image, 0, 0), "ddddddff");
  EXPECT_EQ(hex_at(image, 0, 1), "0000ccff");
  EXPECT_EQ(hex_at(image, 1, 0), "00bb00ff");
  EXPECT_EQ(hex_at(image, 1, 1), "aa0000ff");

  // White, and the vertical band: every row reads 40, 80, ff, 80, 40 in alpha.
  const QImage white = png_of(velquist::encode_gauge_texture(velquist::texels_from_pixel_list(QStringList(4, "ffffffff"))));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(hex_at(white, r, c), "ffffffff");
  const QImage band = png_of(velquist::encode_gauge_texture(velquist::texels_from_pixel_list(tp::white_patterns()[2])));
  ASSERT_EQ(band.size(), QSize(5, 5));
  for (int r = 0; r < 5; ++r) {
    const char* alphas[] = {"40", "80", "ff", "80", "40"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(hex_at(band, r, c), QString("ffffff") + alphas[c]) << r << "," << c;
  }
  // Translucent texels keep their exact bytes through the round trip.
  const QImage glow = velquist::texels_from_pixel_list(tp::white_patterns()[0]);
  EXPECT_EQ(velquist::decode_gauge_texture(velquist::encode_gauge_texture(glow)), glow);
}

TEST(GaugeTexture, TexturesFromOutsideAreCappedAndBrokenOnesGiveNoImage) {
  // Writes a real, complete PNG of the given size, so that in the size checks below the dimensions
  // alone decide whether it is taken.
  auto png_base64 = [](QSize size) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return png.toBase64();
  };
  // The cap includes 1024 itself; one pixel more on a side gives a null image, not a scaled one.
  EXPECT_EQ(velquist::decode_gauge_texture(png_base64({1024, 4})).size(), QSize(1024, 4));
  EXPECT_TRUE(velquist::decode_gauge_texture(png_base64({1025, 4})).isNull()) << "wider than the cap";
  EXPECT_TRUE(velquist::decode_gauge_texture(png_base64({4, 4000})).isNull()) << "taller than the cap";
  EXPECT_TRUE(velquist::decode_gauge_texture("not base64 at all!").isNull());
  // This is valid Base64, so it is the decoded content, not a PNG, that gets it refused.
  EXPECT_TRUE(velquist::decode_gauge_texture(QByteArray("GIF89a").toBase64()).isNull());
  // Forty Base64 characters hold 30 bytes: the signature and the header with its dimensions, but
  // no pixel data. A readable size is therefore not enough.
  EXPECT_TRUE(velquist::decode_gauge_texture(png_base64({4, 4}).left(40)).isNull()) << "cut short";
  EXPECT_TRUE(velquist::decode_gauge_texture(QByteArray(velquist::kMaxGaugeTextureBase64 + 4, 'A')).isNull());
  EXPECT_TRUE(velquist::decode_gauge_texture("").isNull());
}

TEST(GaugeTexture, ThePickersSixteenTextures) {
  // A fixed seed gives the same generator sequence on every run, so the comparison of two
  // gradients at the end does not depend on chance.
  std::mt19937 random(7);
  const auto lists = tp::texture_list(random);
  ASSERT_EQ(lists.size(), 16u);
  // Widths follow from the list lengths: 4 texels give 2, 25 give 5 and 100 give 10.
  const int sides[] = {2, 10, 10, 5, 5, 5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(velquist::texels_from_pixel_list(lists[i]).width(), sides[i]) << i;
  }
  EXPECT_EQ(lists[0], QStringList(4, "ffffffff"));
  // These five patterns are pure white and differ in alpha alone.
  for (std::size_t i = 1; i < 6; ++i)
    for (const QString& texel : lists[i]) EXPECT_TRUE(texel.startsWith("ffffff")) << i;
  // Spot checks of the tables: glow row 5 column 5 "df", vignette row 5 column 5 "3a", cross centre "ff".
  EXPECT_EQ(lists[1][4 * 10 + 4], "ffffffdf");
  // The index is row times side plus column, both from zero, so 4 * 10 + 4 = 44 is row 5, column 5
  // counted from one.
  EXPECT_EQ(lists[2][4 * 10 + 4], "ffffff3a");
  EXPECT_EQ(lists[5][1 * 5 + 0], "ffffff80");
  // Gradients are the reverse of the white patterns: the colour varies and alpha is always ff.
  const QRegularExpression gradient_texel("^[0-9a-f]{6}ff$");
  for (std::size_t i = 6; i < 16; ++i) {
    ASSERT_EQ(lists[i].size(), 4);
    for (const QString& texel : lists[i]) EXPECT_TRUE(gradient_texel.match(texel).hasMatch()) << texel.toStdString();
  }
  EXPECT_NE(lists[6], lists[7]);
}

// The handler counts and exports in one go, so each announcement leaves one entry in exports. The
// selector spans x 0 to 400 in a wider window, with room above it for a press that starts outside.
const char* kSelector = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist
Rectangle {
    color: "#303030"
    Material.theme: Material.Dark
    property int changes: 0
    property var exports: []
    TextureSelector {
        objectName: "selector"
        y: 380
        width: 400
        text: "gradient image"
        onSelected_textureChanged: {
            parent.changes++
            parent.exports.push(_get_encoded_texture())
        }
    }
}
)";

TEST(TexturePickerRender, TheDotStripOpensTheMenuAndAPickIsAnnouncedEveryTimeWithoutFlippingThePreview) {
  QmlFixture f(kSelector, QSize(500, 800));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  auto* selector = f.find("selector");
  auto* model = selector->property("model").value<velquist::TextureSelectorModel*>();
  auto* menu = selector->property("menu").value<QObject*>();
  ASSERT_TRUE(model && menu);
  ASSERT_EQ(model->texture_list().size(), 16u);
  EXPECT_FALSE(model->selected_texture());
  EXPECT_TRUE(model->_get_encoded_texture().isEmpty());
  auto* preview = selector->findChild<QQuickItem*>("preview_circle");
  ASSERT_TRUE(preview);
  // Until something is picked, the circle shows a texture of the model's own that is none of the
  // sixteen on offer.
  EXPECT_EQ(preview->property("texture").value<QObject*>(), model->preview_texture());
  for (auto* t : model->texture_list()) EXPECT_NE(t, model->preview_texture());
  f.grab("texture_selector");

  auto* w = f.view();
  const double y = 380 + selector->height() / 2;
  // The strip is measured from the selector's right edge at x = 400: 50 dp in is still outside it,
  // while the releases 30 dp in, further down, fall on it.
  in::click(w, QPointF(400 - dp(50), y));
  EXPECT_FALSE(menu->property("visible").toBool()) << "50 dp from the right edge";
  // A touch that begins outside the selector does not open it.
  in::mouse(w, QEvent::MouseButtonPress, QPointF(400 - dp(30), 300), Qt::LeftButton);  // above the row
  in::mouse(w, QEvent::MouseMove, QPointF(400 - dp(30), y), Qt::LeftButton);
  in::mouse(w, QEvent::MouseButtonRelease, QPointF(400 - dp(30), y));
  EXPECT_FALSE(menu->property("visible").toBool()) << "began outside";
  // One that begins on the text and ends on the strip does.
  in::mouse(w, QEvent::MouseButtonPress, QPointF(50, y), Qt::LeftButton);
  in::mouse(w, QEvent::MouseMove, QPointF(400 - dp(30), y), Qt::LeftButton);
  in::mouse(w, QEvent::MouseButtonRelease, QPointF(400 - dp(30), y));
  // A popup counts as visible from the start of its opening transition but as opened only at the
  // end, so waiting for opened lets the menu settle before its items are read and clicked.
  ASSERT_TRUE(in::wait_until([&] { return menu->property("opened").toBool(); }, std::chrono::seconds(3), "menu open"));
  f.grab();
  QList<QQuickItem*> circles;
  // The walk goes by visual children because items made by a view's delegate need not be QObject
  // children of the content item, where findChildren would miss them.
  std::vector<QQuickItem*> stack{menu->property("contentItem").value<QQuickItem*>()};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (item->objectName() == "texture_circle") circles << item;
    for (auto* c : item->childItems()) stack.push_back(c);
  }
  // Without this check, the width loop below would pass on an empty list.
  EXPECT_FALSE(circles.isEmpty());
  for (auto* c : circles) EXPECT_DOUBLE_EQ(c->width(), dp(45) - dp(10));
  f.grab("texture_selector_menu");

  // Picking the vertical band (row 4) twice: two announcements, two identical exports.
  auto* band = model->texture_list()[3];
  QObject* row = nullptr;
  // The row is found through the texture its circle shows, not by position, and the circle's
  // parent item is what gets clicked.
  for (auto* c : circles) {
    if (c->property("texture").value<QObject*>() == band) row = c->parentItem();
  }
  ASSERT_TRUE(row);
  in::click(w, in::centre_of(qobject_cast<QQuickItem*>(row)));
  EXPECT_TRUE(in::wait_until([&] { return !menu->property("visible").toBool(); }, std::chrono::seconds(3), "menu closed"));
  EXPECT_EQ(model->selected_texture(), band);
  EXPECT_EQ(preview->property("texture").value<QObject*>(), band);
  // Taken after the first export and before the second, which the repeated pick on the next line
  // sets off.
  const QImage before = f.grab().copy(preview->mapRectToScene(preview->boundingRect()).toRect());
  // Setting the texture already selected must still announce it; a setter that returns early on an
  // equal value would leave changes at 1.
  model->set_selected_texture(band);
  EXPECT_EQ(f.root()->property("changes").toInt(), 2);
  const QVariantList exports = f.root()->property("exports").toList();
  ASSERT_EQ(exports.size(), 2);
  EXPECT_EQ(exports[0].toString(), exports[1].toString());
  const QImage png = png_of(exports[0].toString().toLatin1());
  // The band's alpha runs 40, 80, ff, 80, 40 across, so column 0 is 40 and the middle column ff,
  // even in the last row.
  EXPECT_EQ(hex_at(png, 0, 0), "ffffff40");
  EXPECT_EQ(hex_at(png, 4, 2), "ffffffff");
  const QImage after = f.grab().copy(preview->mapRectToScene(preview->boundingRect()).toRect());
  EXPECT_EQ(before, after) << "exporting leaves the shared preview as it was";
  f.grab("texture_selector_picked");
}

TEST(TexturePickerRender, ThePreviewDrawsTheFirstTexelRowAtTheBottom) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Rectangle { color: "black"; TextureCircle { objectName: "circle"; width: 100; height: 100 } }
)",
               QSize(100, 100));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  // First texel row red, second blue.
  velquist::PixelTexture texture({"0000ffff", "0000ffff", "ff0000ff", "ff0000ff"});
  ASSERT_EQ(velquist::encode_gauge_texture(texture.texels()).isEmpty(), false);
  // The circle is handed a pointer to the local texture, which has to stay alive while the frame
  // is drawn.
  f.find("circle")->setProperty("texture", QVariant::fromValue(&texture));
  const QImage img = f.grab();
  // Both points lie 40 pixels from the centre, inside the radius of 50 and far from the middle,
  // where the two rows meet. The loose limits of 200 and 60 allow for some blending.
  const QColor bottom = img.pixelColor(50, 90), top = img.pixelColor(50, 10);
  EXPECT_GT(bottom.red(), 200);
  EXPECT_LT(bottom.blue(), 60);
  EXPECT_GT(top.blue(), 200);
  EXPECT_LT(top.red(), 60);
  // The corner point is about 68 pixels from the centre, beyond the radius of 50, so the black
  // background must show there.
  EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black)) << "outside the circle";
}

}  // namespace texture_picker_render_test
