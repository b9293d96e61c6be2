// What the user sees laid out, through the application's own wiring (AppFixture): no text or control
// is drawn cut, elided or squeezed to an unreadable size on the screens, tabs and dialogs a user opens,
// and no read-out or text lies under a control, in a small (800×480), the usual (1024×576) and a large
// (1280×720) window. Screenshots are saved when VELQUIST_SCREENSHOTS names a folder.
#include "support/fake_logger.h"
#include "support/pulled_transport.h"
#include "support/test_paths.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "datastore/caching_analysis_datastore.h"
#include "config/can_config.h"
#include "config/lgxconfig.h"
#include "firmware/firmware_management.h"
#include "theme/metrics.h"
#include "util/json.h"
#include "views/analysis/analysis_page.h"
#include "views/app/link_controller.h"
#include "views/app/main_screen_manager.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_file.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/dashboard/dashboard_view.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/base_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/linear_gauge.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace app_layout_test {

double effective_opacity(QQuickItem* item) {
  double o = 1;
  for (QQuickItem* up = item; up; up = up->parentItem()) o *= up->opacity();
  return o;
}

// The smallest text a person reads, in pixels of line height.
constexpr double kSmallestLine = 9;

// Why a shown text or control is not drawn whole, or "" when it is: a text elided, squeezed below a
// readable size or spilling out of its box; a field or button with room for less than half its text's
// height.
std::string cut(QQuickItem* item) {
  const auto num = [&](const char* p) { return item->property(p).toDouble(); };
  const QString text = item->property("text").toString();
  if (item->inherits("QQuickText") && !text.trimmed().isEmpty()) {
    if (item->property("truncated").toBool()) return "elided";
    if (num("contentHeight") < kSmallestLine) return "a text " + std::to_string(int(num("contentHeight"))) + " px high";
    if (num("contentHeight") > item->height() * 1.3 + 1) {
      return "text " + std::to_string(int(num("contentHeight"))) + " px high in a box of " + std::to_string(int(item->height()));
    }
    const bool wraps = item->property("wrapMode").toInt() != 0;
    if (!wraps && num("contentWidth") > item->width() + 2) {
      return "text " + std::to_string(int(num("contentWidth"))) + " px wide in a box of " + std::to_string(int(item->width()));
    }
  }
  // A field or a button may run its text a little into its paddings; half of it cut off is not read.
  if (item->inherits("QQuickTextInput")) {
    const double room = item->height() - num("topPadding") - num("bottomPadding");
    if (room < num("contentHeight") * 0.5) {
      return "field text " + std::to_string(int(num("contentHeight"))) + " px high in " + std::to_string(int(room));
    }
  }
  if (item->inherits("QQuickAbstractButton")) {
    auto* content = item->property("contentItem").value<QQuickItem*>();
    const double room = num("availableHeight");
    if (content && content->isVisible() && room < content->implicitHeight() * 0.5) {
      return "content " + std::to_string(int(content->implicitHeight())) + " px high in " + std::to_string(int(room));
    }
  }
  return "";
}

// Every shown item under `root` and inside the window whose text or content is cut, as
// "name (class) "text": why".
std::vector<std::string> cut_items(QQuickItem* root) {
  std::vector<std::string> out;
  QQuickWindow* window = root->window();
  const QRectF area(0, 0, window->width(), window->height());
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    const QRectF r = scene_rect(item);
    const std::string why = r.intersects(area) && effective_opacity(item) > 0.05 ? cut(item) : "";
    if (!why.empty()) {
      QString name = item->objectName();
      for (QQuickItem* up = item->parentItem(); name.isEmpty() && up; up = up->parentItem()) name = up->objectName();
      out.push_back(name.toStdString() + " (" + item->metaObject()->className() + ") \"" +
                    item->property("text").toString().left(30).toStdString() + "\": " + why);
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}


// Where a text's glyphs are drawn, in window coordinates: the ink of a one-line plain text, else the box
// of its laid-out lines (contentWidth x contentHeight where its alignment puts them).
QRectF drawn_text(QQuickItem* t) {
  const auto num = [&](const char* p) { return t->property(p).toDouble(); };
  const double cw = num("contentWidth"), ch = num("contentHeight");
  const int ha = t->property("effectiveHorizontalAlignment").toInt();
  const int va = t->property("verticalAlignment").toInt();
  const double lp = num("leftPadding"), rp = num("rightPadding"), tp = num("topPadding"), bp = num("bottomPadding");
  double x = lp, y = tp;
  if (ha & Qt::AlignRight) x = t->width() - rp - cw;
  else if (ha & Qt::AlignHCenter) x = lp + (t->width() - lp - rp - cw) / 2;
  if (va & Qt::AlignBottom) y = t->height() - bp - ch;
  else if (va & Qt::AlignVCenter) y = tp + (t->height() - tp - bp - ch) / 2;
  const QRectF lines(x, y, cw, ch);
  const QString text = t->property("text").toString();
  const int format = t->property("textFormat").toInt();  // Text.PlainText 0, Text.AutoText 2
  const bool plain = format == 0 || (format == 2 && !Qt::mightBeRichText(text));
  if (!plain || t->property("lineCount").toInt() != 1 || t->property("truncated").toBool()) return t->mapRectToScene(lines);
  QFont font = t->property("font").value<QFont>();
  const int fitted = t->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
  if (fitted > 0) font.setPixelSize(fitted);
  const QFontMetricsF metrics(font);
  const QRectF ink = metrics.tightBoundingRect(text);
  return t->mapRectToScene(QRectF(x + ink.left(), y + metrics.ascent() + ink.top(), ink.width(), ink.height()));
}

// The part of a rect of the item that its clipping ancestors leave in view (none of a strip slid out of
// its row, the top of a list row at the list's lower edge).
QRectF in_view(QQuickItem* item, QRectF r) {
  for (QQuickItem* up = item->parentItem(); up && !r.isEmpty(); up = up->parentItem()) {
    if (up->clip()) r = r.intersected(scene_rect(up));
  }
  return r;
}
bool clipped_away(QQuickItem* item, const QRectF& r) { return in_view(item, r).isEmpty(); }

bool inside(QQuickItem* item, QQuickItem* ancestor) {
  for (QQuickItem* up = item; up; up = up->parentItem()) {
    if (up == ancestor) return true;
  }
  return false;
}

struct Placed {
  std::string name;
  QRectF rect;
  QQuickItem* item;
};

std::string where(const QRectF& r) { return std::to_string(int(r.x())) + "," + std::to_string(int(r.y())); }

// On the gauge pages shown: every read-out of a gauge (its texts, a dial) that lies under a control, and
// every control of a cell (its gear while the page is unlocked, its option buttons) under a control of the
// page's host (the arrows, the gear and lock) or of its row (the strip of + = x).
std::vector<std::string> read_outs_under_controls(QQuickWindow* window) {
  const QRectF area(0, 0, window->width(), window->height());
  static const std::set<QString> host_names{"nav_left", "nav_right", "lock_combo", "previous_page", "next_page",
                                            "add_gauge", "insert_panel", "delete_panel"};
  std::vector<Placed> host, cell, read_outs;
  std::vector<AnalogGauge*> dials;
  std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool in_gauge) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    const QString name = item->objectName();
    const QRectF r = scene_rect(item);
    const bool shown = r.intersects(area) && !clipped_away(item, r);
    if (host_names.count(name)) {
      if (shown) host.push_back({name.toStdString(), r, item});
      return;
    }
    if (name == "gear_panel") {
      auto* owner = qobject_cast<AnalysisWidget*>(item->parentItem());
      if (owner && !owner->locked() && shown) cell.push_back({"gear", r, item});
      return;
    }
    if (item->parentItem() && item->parentItem()->objectName() == "options_bar") {
      if (shown) cell.push_back({"option button", r, item});
      return;
    }
    if (auto* dial = qobject_cast<AnalogGauge*>(item); dial && shown) dials.push_back(dial);
    const bool gauge = in_gauge || qobject_cast<BaseGauge*>(item) != nullptr;
    if (gauge && item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() &&
        effective_opacity(item) > 0.05) {
      const QRectF t = in_view(item, drawn_text(item));
      if (t.intersects(area)) {
        read_outs.push_back({"\"" + item->property("text").toString().trimmed().left(20).toStdString() + "\"", t, item});
      }
    }
    for (QQuickItem* child : item->childItems()) walk(child, gauge);
  };
  walk(window->contentItem(), false);
  std::vector<std::string> out;
  auto check = [&](const std::vector<Placed>& over, const std::vector<Placed>& under) {
    for (const auto& c : over) {
      for (const auto& u : under) {
        if (!inside(u.item, c.item) && c.rect.intersects(u.rect)) out.push_back(u.name + " at " + where(u.rect) + " under " + c.name);
      }
    }
  };
  check(host, read_outs);
  check(cell, read_outs);
  check(host, cell);
  // A dial's scale and labels are painted: the dial itself keeps clear.
  for (AnalogGauge* dial : dials) {
    for (const auto* controls : {&host, &cell}) {
      for (const auto& c : *controls) {
        if (dial->draws_under(dial->mapRectFromScene(c.rect), dial->size())) {
          out.push_back("the dial at " + where(scene_rect(dial)) + " under " + c.name);
        }
      }
    }
  }
  return out;
}

// Every text of a gauge shown that is drawn smaller than a person reads (its scale counted).
std::vector<std::string> unreadable_read_outs(QQuickWindow* window) {
  const QRectF area(0, 0, window->width(), window->height());
  std::vector<std::string> out;
  std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool in_gauge) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    const bool gauge = in_gauge || qobject_cast<BaseGauge*>(item) != nullptr;
    if (gauge && item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() &&
        effective_opacity(item) > 0.05) {
      const QRectF lines = item->mapRectToScene(QRectF(0, 0, 1, item->property("contentHeight").toDouble()));
      if (lines.intersects(area) && lines.height() < kSmallestLine) {
        out.push_back("\"" + item->property("text").toString().trimmed().left(20).toStdString() + "\" " +
                      std::to_string(int(lines.height())) + " px high at " + where(lines));
      }
    }
    for (QQuickItem* child : item->childItems()) walk(child, gauge);
  };
  walk(window->contentItem(), false);
  return out;
}

// Every text under `root` drawn against its left or right edge, with no margin.
std::vector<std::string> texts_at_the_edges(QQuickItem* root) {
  const QRectF box = scene_rect(root);
  std::vector<std::string> out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() &&
        effective_opacity(item) > 0.05) {
      const QRectF t = in_view(item, drawn_text(item));
      if (!t.isEmpty() && (t.left() < box.left() + 3 || t.right() > box.right() - 3)) {
        out.push_back("\"" + item->property("text").toString().trimmed().left(30).toStdString() + "\" at " + where(t));
      }
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  return out;
}

// Every drop-down under `root` whose shown choice is drawn smaller than its font: a choice shrunk beside
// its neighbours' full-size ones.
std::vector<std::string> shrunk_choices(QQuickItem* root) {
  std::vector<std::string> out;
  for (QQuickItem* text : shown_items(root, "combo_text")) {
    const int size = text->property("font").value<QFont>().pixelSize();
    const int drawn = text->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
    if (size > 0 && drawn > 0 && drawn < size) {
      out.push_back("\"" + text->property("text").toString().toStdString() + "\" at " + std::to_string(drawn) + " px of " +
                    std::to_string(size));
    }
  }
  return out;
}

// A button: a Controls button, or an item a pointer area fills (the kit's icon buttons).
bool is_button(QQuickItem* item) {
  if (item->inherits("QQuickAbstractButton")) return true;
  for (QQuickItem* child : item->childItems()) {
    if (child->inherits("QQuickMouseArea") && child->isEnabled() && child->isVisible() &&
        std::abs(child->width() - item->width()) < 1 && std::abs(child->height() - item->height()) < 1) {
      return true;
    }
  }
  return false;
}

// Every text under `root` that a button lies over, as "text under button".
std::vector<std::string> texts_under_buttons(QQuickItem* root) {
  const QRectF area(0, 0, root->window()->width(), root->window()->height());
  std::vector<Placed> buttons, texts;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    const QRectF r = scene_rect(item);
    if (is_button(item) && r.intersects(area) && !clipped_away(item, r) && effective_opacity(item) > 0.05) {
      buttons.push_back({item->objectName().toStdString(), r, item});
    }
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() &&
        effective_opacity(item) > 0.05) {
      const QRectF t = in_view(item, drawn_text(item));
      if (t.intersects(area)) {
        texts.push_back({"\"" + item->property("text").toString().trimmed().left(30).toStdString() + "\"", t, item});
      }
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  std::vector<std::string> out;
  for (const auto& b : buttons) {
    for (const auto& t : texts) {
      if (!inside(t.item, b.item) && b.rect.intersects(t.rect)) out.push_back(t.name + " at " + where(t.rect) + " under " + b.name);
    }
  }
  return out;
}

AppFixtureOptions rich(QSize size) {
  AppFixtureOptions o = AppFixtureOptions::with_rich_logger();
  o.window_size = size;
  o.tips_seen = true;
  return o;
}

class AppLayout : public ::testing::TestWithParam<QSize> {
 protected:
  std::string size_name() const {
    return std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  }
  void shot(AppFixture& app, const std::string& name) {
    app.frames(0.3);
    save_screenshot(app.window()->grabWindow(), QString::fromStdString("layout_" + size_name() + "_" + name));
  }
};

// Every configuration tab, chosen on the tab bar: nothing in the tab is cut.
TEST_P(AppLayout, ConfigurationTabsShowTheirTextsWhole) {
  AppFixture app(rich(GetParam()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(config);
  ASSERT_TRUE(app.frames_until([&] { return config->property("tabs").toList().size() > 10; }, "the logger's tabs"));
  QQuickItem* bar = app.wait_shown("config_tab_bar");
  const QVariantList tabs = config->property("tabs").toList();
  for (int i = 0; i < tabs.size(); ++i) {
    QObject* tab = tabs[i].value<QObject*>();
    const QString title = tab->property("title").toString();
    bar->setProperty("currentIndex", i);
    ASSERT_TRUE(app.frames_until([&] { return tab->property("content").value<QObject*>() != nullptr; }, title.toStdString()));
    wait_laid_out(app.window());
    QQuickItem* body = app.shown("config_tab_body_" + title);
    ASSERT_TRUE(body);
    EXPECT_EQ(joined(cut_items(body)), "") << "on the tab " << title.toStdString();
    EXPECT_EQ(joined(texts_under_buttons(body)), "") << "on the tab " << title.toStdString();
    EXPECT_EQ(joined(texts_at_the_edges(body)), "") << "on the tab " << title.toStdString();
    EXPECT_EQ(joined(shrunk_choices(body)), "") << "on the tab " << title.toStdString();
    std::string file = "config_" + title.toStdString();
    for (char& ch : file) {
      if (ch == '/' || ch == ' ') ch = '_';
    }
    shot(app, file);
  }
  // The Accel/Gyro tab: the smoothing chosen right under its slider, not floating down to the table.
  bar->setProperty("currentIndex", static_cast<int>(config->tab_titles().indexOf("Accel/Gyro")));
  QQuickItem* smoothing = app.wait_shown("smoothing");
  QQuickItem* smoothing_label = app.wait_shown("smoothing_label");
  ASSERT_TRUE(smoothing && smoothing_label);
  wait_laid_out(app.window());
  EXPECT_LT(drawn_text(smoothing_label).top() - scene_rect(smoothing).bottom(), dp(10));

  // The Race Tracks tab without automatic detection: the custom track's sentence, with its buttons
  // beneath it, not over it.
  bar->setProperty("currentIndex", static_cast<int>(config->tab_titles().indexOf("Race Tracks")));
  ASSERT_TRUE(app.click("track_auto_detect"));
  QQuickItem* custom = app.wait_shown("custom_track_screen");
  ASSERT_TRUE(custom);
  wait_laid_out(app.window());
  EXPECT_TRUE(app.shown("custom_track_build"));
  EXPECT_EQ(joined(texts_under_buttons(custom)), "");
  EXPECT_EQ(joined(cut_items(custom)), "");
  shot(app, "config_Race_Tracks_custom");

  // The GPS tab's warning: its icon inside its pane, above the header that follows.
  ASSERT_TRUE(config->tab("GPS"));
  bar->setProperty("currentIndex", static_cast<int>(config->tab_titles().indexOf("GPS")));
  QQuickItem* pane = app.wait_shown("gps_warning_pane");
  ASSERT_TRUE(pane);
  wait_laid_out(app.window());
  for (QQuickItem* icon : pane->childItems()) {
    if (!icon->inherits("QQuickAbstractButton")) continue;
    auto* glyph = icon->property("contentItem").value<QQuickItem*>();
    const QRectF drawn = glyph->mapRectToScene(QRectF(0, (glyph->height() - glyph->property("contentHeight").toDouble()) / 2,
                                                      glyph->width(), glyph->property("contentHeight").toDouble()));
    EXPECT_TRUE(scene_rect(pane).adjusted(0, -1, 0, 1).contains(drawn))
        << "the glyph " << drawn.top() << ".." << drawn.bottom() << " in a pane " << scene_rect(pane).top() << ".."
        << scene_rect(pane).bottom();
  }
  // Its speed units opened: every choice of the list whole.
  QQuickItem* units = app.wait_shown("gps_speed_units");
  ASSERT_TRUE(units);
  ASSERT_TRUE(app.click_item(units));
  auto* list = units->property("popup").value<QObject*>();
  ASSERT_TRUE(list);
  ASSERT_TRUE(app.frames_until([&] { return list->property("opened").toBool(); }, "the units listed"));
  wait_laid_out(app.window());
  auto* choices = list->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(choices);
  EXPECT_EQ(joined(cut_items(choices)), "") << "the speed units listed";
  shot(app, "config_GPS_speed_units");
  app.press_escape();
}

// Where an image's picture is drawn in window coordinates (stretched over it, or fitted into it).
QRectF drawn_picture(QQuickItem* image) {
  const double w = image->property("paintedWidth").toDouble(), h = image->property("paintedHeight").toDouble();
  return image->mapRectToScene(QRectF((image->width() - w) / 2, (image->height() - h) / 2, w, h));
}

// Why the typed text of a one-line field is not seen whole, or "": its line of text reaches out of the
// room between its paddings, or out of what its clipping ancestors show.
std::string field_text_cut(QQuickItem* field) {
  const auto num = [&](const char* p) { return field->property(p).toDouble(); };
  const double room = field->height() - num("topPadding") - num("bottomPadding");
  const double line = num("contentHeight");
  if (line > room + 1) return "a line " + std::to_string(int(line)) + " px high in " + std::to_string(int(room));
  // The cursor spans the line where the field draws it.
  const QRectF cursor = field->property("cursorRectangle").toRectF();
  const QRectF drawn = field->mapRectToScene(QRectF(cursor.x(), cursor.y(), 1, cursor.height()));
  if (in_view(field, drawn).height() < drawn.height() - 1) return "the line clipped at " + where(in_view(field, drawn));
  if (drawn.top() < scene_rect(field).top() - 1 || drawn.bottom() > scene_rect(field).bottom() + 1) {
    return "the line " + where(drawn) + " outside the field at " + where(scene_rect(field));
  }
  return "";
}

// The tab titles of a tab bar: whole, and all in one font.
void expect_tab_titles_whole(QQuickItem* bar, const std::string& where) {
  std::vector<QQuickItem*> buttons;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->inherits("QQuickTabButton")) buttons.push_back(item);
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(bar);
  std::set<int> sizes;
  int tabs = 0;
  for (QQuickItem* button : buttons) {
    ++tabs;
    auto* label = button->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(cut(label), "") << where << ": " << button->property("text").toString().toStdString();
    sizes.insert(label->property("font").value<QFont>().pixelSize());
  }
  EXPECT_GT(tabs, 1) << where;
  EXPECT_EQ(sizes.size(), 1u) << where << ": one font on every tab";
}

// The dialogs a user meets with long titles and small controls: the dashboard's track setup (the track
// type's buttons beside their pictures), the dashboard preferences (its tab titles, no empty title band,
// the tracks' search field with a name typed, the "Update" tile), a CAN channel mapping (its page titles,
// the endian choice) and the session manager's Import Logs form (its Import button).
TEST_P(AppLayout, DialogsShowTheirTextsWhole) {
  AppFixture app(rich(GetParam()));
  ASSERT_TRUE(app.start());

  // The dashboard's track setup, as the logger's fix with no track near offers it: "Let's go" goes to the
  // track type, whose buttons lie clear of the pictures they name.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  ASSERT_TRUE(app.wait_dialog("Race track setup"));
  ASSERT_TRUE(app.click("builder_lets_go"));
  ASSERT_TRUE(app.wait_shown("builder_track_type"));
  for (const QString type : {"circuit", "point2point"}) {
    QQuickItem* button = app.wait_shown("builder_type_" + type);
    QQuickItem* picture = app.shown("builder_picture_" + type);
    ASSERT_TRUE(button && picture) << type.toStdString();
    wait_laid_out(app.window());
    EXPECT_EQ(cut(button), "") << type.toStdString();
    EXPECT_FALSE(drawn_picture(picture).intersects(scene_rect(button)))
        << "the button " << type.toStdString() << " at " << where(scene_rect(button)) << " over its picture at "
        << where(drawn_picture(picture)) << " " << drawn_picture(picture).width() << "x" << drawn_picture(picture).height();
    EXPECT_GT(drawn_picture(picture).height(), app.window()->height() / 8.0) << "a picture left to see";
  }
  shot(app, "track_setup_type");
  app.press_escape();
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(app.click("preferences_button"));
  ASSERT_TRUE(app.click("menu_more_settings"));
  ASSERT_TRUE(app.wait_shown("dashboard_preferences"));
  QQuickItem* tabs = app.wait_shown("preference_tabs");
  ASSERT_TRUE(tabs);
  wait_laid_out(app.window());
  expect_tab_titles_whole(tabs, "the preferences");
  QQuickItem* title = app.shown("dialogTitle");
  EXPECT_FALSE(title) << "no empty title band";
  QQuickItem* update = app.wait_shown("tracks_update");
  ASSERT_TRUE(update);
  EXPECT_EQ(cut(update->findChild<QQuickItem*>("title")), "") << "the Update tile";
  // A name typed into the search field: its letters drawn whole, inside the field.
  QQuickItem* search = app.wait_shown("tracks_search");
  ASSERT_TRUE(search);
  ASSERT_TRUE(app.click_item(search));
  type_text(app.window(), "Harrow Ridge");
  wait_laid_out(app.window());
  EXPECT_EQ(search->property("text").toString(), "Harrow Ridge");
  EXPECT_EQ(field_text_cut(search), "");
  shot(app, "preferences");
  ASSERT_TRUE(app.click("dialogButton_CLOSE"));
  ASSERT_TRUE(app.wait_no_popups());

  // A CAN channel mapping, added on the CAN Mapping tab: its raw value page holds the endian choice.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(app.frames_until([&] { return config->tab("CAN Mapping") != nullptr; }, "the logger's tabs"));
  app.app().run_test_command("config tab CAN Mapping");
  ASSERT_TRUE(app.click("add_can_channel"));
  QQuickItem* pages = app.wait_shown("mapping_tabs");
  ASSERT_TRUE(pages);
  wait_laid_out(app.window());
  expect_tab_titles_whole(pages, "the CAN mapping");
  QQuickItem* body = app.shown("dialogBody");
  ASSERT_TRUE(body);
  EXPECT_TRUE(scene_rect(body).contains(scene_rect(pages)))
      << "the page titles inside the dialog: " << where(scene_rect(pages)) << " " << scene_rect(pages).width()
      << " wide in " << where(scene_rect(body)) << " " << scene_rect(body).width() << " wide";
  for (QQuickItem* tab : pages->findChildren<QQuickItem*>()) {
    if (!tab->inherits("QQuickTabButton")) continue;
    EXPECT_TRUE(scene_rect(body).contains(scene_rect(tab)))
        << tab->property("text").toString().toStdString() << " at " << where(scene_rect(tab)) << " outside the dialog";
  }
  shot(app, "can_mapping");
  ASSERT_TRUE(app.click_text("Raw Value Mapping"));
  QQuickItem* endian = app.wait_shown("endian");
  ASSERT_TRUE(endian);
  wait_laid_out(app.window());
  EXPECT_EQ(cut(endian->property("contentItem").value<QQuickItem*>()), "") << "the endian choice";
  shot(app, "can_mapping_raw_value");
  app.press_escape();
  ASSERT_TRUE(app.wait_no_popups());

  // The session manager's Import Logs form.
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(app.click("tab_import"));
  QQuickItem* import = app.wait_shown("import_button");
  ASSERT_TRUE(import);
  wait_laid_out(app.window());
  EXPECT_EQ(cut(import), "");
  shot(app, "import_logs");
}

// A logger that streams lap channels and a few engine values, as a car on track does.
AppFixtureOptions driving(QSize size) {
  AppFixtureOptions o;
  o.logger.reset();
  o.logger.emplace(FakeLogger::on_track());
  o.window_size = size;
  o.tips_seen = true;
  return o;
}

// Every page of the dashboard as it comes, locked and then unlocked (the gauges' gears shown), with live
// values: no read-out lies under a control, nor a gauge's own button under the dashboard's.
TEST_P(AppLayout, DashboardReadOutsAreNeverUnderAControl) {
  AppFixture app(driving(GetParam()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  ASSERT_TRUE(app.frames_until([&] { return dash->live()->lap() != nullptr && dash->current_screen(); }, "live values"));
  app.wait_no_popups();
  std::set<AnalysisPage*> seen;
  for (int turn = 0; turn < 8 && !seen.count(dash->current_screen()); ++turn) {
    AnalysisPage* page = dash->current_screen();
    seen.insert(page);
    const std::string name = page->dash_name();
    for (bool unlocked : {false, true}) {
      if (unlocked) {
        ASSERT_TRUE(app.click("lock_button"));
        ASSERT_TRUE(app.frames_until([&] { return !page->locked(); }, "unlocked"));
      }
      app.frames(1.0);
      wait_laid_out(app.window());
      EXPECT_EQ(joined(read_outs_under_controls(app.window())), "")
          << "on the page " << name << (unlocked ? ", unlocked" : ", locked");
      EXPECT_EQ(joined(unreadable_read_outs(app.window())), "")
          << "on the page " << name << (unlocked ? ", unlocked" : ", locked");
      shot(app, "dashboard_" + name + (unlocked ? "_unlocked" : ""));
    }
    ASSERT_TRUE(app.click("lock_button"));
    ASSERT_TRUE(app.frames_until([&] { return page->locked(); }, "locked again"));
    ASSERT_TRUE(app.click("nav_right"));
    ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() != page; }, "the next page"));
  }
  EXPECT_GE(seen.size(), 3u);
}

// A look preset of the catalogue as the look tab imports it: its map as the cell gauge's visual settings.
Json preset_mapping(int id) {
  const std::string text = read_file(std::string(VELQUIST_SOURCE_DIR) + "/defaults/mappings/" + std::to_string(id) + ".json");
  return json::get_or_null(Json::parse(text), "mapping");
}

// Whether `inner`, in window coordinates, lies within `outer` (a pixel's rounding allowed).
bool within(const QRectF& inner, const QRectF& outer) { return outer.adjusted(-1, -1, 1, 1).contains(inner); }

// The "Race dash" page with the three look presets on its cells ("Classic red needle" on the RPM dial,
// "Green readout" on the speed, "Blue bar" on the water temperature at the page's right edge), as a user
// applies them: every text lies within its cell and the window, the digits stand in proportion to their
// cell, and the dial's scale labels keep clear of its title.
TEST_P(AppLayout, LookPresetsFitTheCellsOfTheRaceDash) {
  AppFixture app(driving(GetParam()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  app.wait_no_popups();
  Json page = preset_mapping(1060);
  ASSERT_TRUE(page.is_object());
  page["gauges"][0][0]["config"]["Settings"]["visual_settings"] = preset_mapping(1050);
  page["gauges"][0][1]["config"]["Settings"]["visual_settings"] = preset_mapping(1051);
  page["gauges"][1][2]["config"]["Settings"]["visual_settings"] = preset_mapping(1052);
  AnalysisPage* added = dash->customization()->add_dashboard(page);
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() == added; }, "the race dash shown"));
  QQuickWindow* window = app.window();
  auto* race = dynamic_cast<BaseConfigurableAnalysisPage*>(added);
  ASSERT_TRUE(race);
  auto gauge_of = [&](const std::string& channel) -> std::pair<AnalysisWidget*, BaseGauge*> {
    for (AnalysisWidget* cell : race->cells()) {
      BaseGauge* g = cell->current_gauge();
      if (g && g->gauge_config().exists() &&
          json::get_or_null(json::get_or_null(g->gauge_config().get(), "Channel"), "channel") == channel)
        return {cell, g};
    }
    return {nullptr, nullptr};
  };
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto* rpm = dynamic_cast<AnalogGauge*>(gauge_of("RPM").second);
        auto* speed = dynamic_cast<DigitalGauge*>(gauge_of("Speed").second);
        auto* water = dynamic_cast<LinearGauge*>(gauge_of("WaterTemp").second);
        return rpm && speed && water && rpm->active_laps_count() == 1 && !speed->elements().empty() &&
               water->element(SourceRef::live()) != nullptr;
      },
      "the three gauges with the live lap"));
  app.frames(1.0);
  wait_laid_out(window);
  shot(app, "race_dash_looks");
  const QRectF view(QPointF(0, 0), QSizeF(window->size()));

  // Green readout: the digits a good part of their cell's height, every text within the cell.
  {
    auto [cell, gauge] = gauge_of("Speed");
    const QRectF box = scene_rect(gauge);
    ASSERT_TRUE(within(box, view));
    QQuickItem* digits = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      if (item->objectName() == "digital_value") digits = item;
      if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()) {
        EXPECT_TRUE(within(drawn_text(item), box))
            << "\"" << item->property("text").toString().toStdString() << "\" outside its cell";
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(gauge);
    ASSERT_TRUE(digits);
    const double digit_height = digits->property("font").value<QFont>().pixelSize() * digits->scale();
    EXPECT_GE(digit_height, 0.4 * box.height()) << "digits of " << digit_height << " px in a cell "
                                                << box.width() << " x " << box.height();
  }

  // Blue bar: the value and every scale label within the bar's element, the gauge within the window.
  {
    auto* water = dynamic_cast<LinearGauge*>(gauge_of("WaterTemp").second);
    const QRectF box = scene_rect(water);
    EXPECT_TRUE(within(box, view)) << "the gauge at " << where(box);
    const LinearGaugeElement* e = water->element(SourceRef::live());
    const QSizeF size = water->element_size();
    const QRectF element(QPointF(0, 0), size);
    for (const auto& [text, label] : water->label_marker_boxes(*e)) {
      EXPECT_TRUE(within(label, element)) << "the scale label " << text.toStdString() << " at " << where(label);
    }
    const QRectF value = water->value_box(*e);
    EXPECT_FALSE(value.isEmpty());
    EXPECT_TRUE(within(value, element)) << "the value at " << where(value);
  }

  // Classic red needle: no scale label over the dial's title (the channel's name) or its value, on the
  // RPM dial and on a speed dial in the cell beside it.
  auto dial_clear = [&](const std::string& channel) {
    auto* dial = dynamic_cast<AnalogGauge*>(gauge_of(channel).second);
    ASSERT_TRUE(dial) << channel;
    const QRectF title = dial->central_label_rect(1);
    const QRectF value = dial->central_label_rect(0);
    ASSERT_FALSE(title.isEmpty());
    for (const auto& [text, label] : dial->label_marker_boxes()) {
      EXPECT_FALSE(label.intersects(title)) << channel << ": \"" << text.toStdString() << "\" over the title";
      EXPECT_FALSE(label.intersects(value)) << channel << ": \"" << text.toStdString() << "\" over the value";
    }
  };
  dial_clear("RPM");

  Json dials = page;
  dials["dash_name"] = "Race dials";
  dials["gauges"][0][1]["config"]["Gauge Type"]["gauge"] = "Analog";
  dials["gauges"][0][1]["config"]["Settings"]["visual_settings"] = preset_mapping(1050);
  added = dash->customization()->add_dashboard(dials);
  ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() == added; }, "the race dials shown"));
  race = dynamic_cast<BaseConfigurableAnalysisPage*>(added);
  ASSERT_TRUE(app.frames_until(
      [&] {
        auto* speed = dynamic_cast<AnalogGauge*>(gauge_of("Speed").second);
        return speed && speed->active_laps_count() == 1;
      },
      "the speed dial with the live lap"));
  app.frames(1.0);
  wait_laid_out(window);
  shot(app, "race_dials_looks");
  dial_clear("RPM");
  dial_clear("Speed");
}

// The analysis screen's pages with two laps, unlocked, a row's strip (+ = x) slid in: no read-out lies
// under a control.
TEST_P(AppLayout, AnalysisReadOutsAreNeverUnderAControl) {
  AppFixtureOptions o;
  o.logger.reset();
  o.window_size = GetParam();
  o.tips_seen = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  app.import_session(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A", Json::array({1, 2}));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickWindow* window = app.window();
  for (int page = 0; page < 2; ++page) {
    if (page > 0) {
      ASSERT_TRUE(app.click("next_page"));
    }
    ASSERT_TRUE(app.frames_until(
        [&] {
          auto charts = shown_of<LineChartGauge>(window);
          return !charts.empty() && std::all_of(charts.begin(), charts.end(), [](LineChartGauge* c) {
            return c->marker_values()->rowCount() >= 2 || !c->missing_notice().isEmpty();
          });
        },
        "the page's charts with both laps"));
    app.wait_no_popups();
    LineChartGauge* chart = shown_of<LineChartGauge>(window).front();
    // A tap on the chart's row slides the row's strip in; the cursor goes to the chart's left edge, where
    // the legend sits beside the strip.
    ASSERT_TRUE(app.click_item(chart));
    chart->user_move(2);
    app.frames(1.0);
    wait_laid_out(window);
    ASSERT_TRUE(app.shown("add_gauge")) << "the strip shown";
    EXPECT_EQ(joined(read_outs_under_controls(window)), "") << "on the page " << page;
    shot(app, "analysis_page_" + std::to_string(page));
  }
}

// A firmware update run to its end from the Firmware tab, the logger's bootloader coming up on its port:
// the stage message, the bar and the "100%" it ends at are shown whole above the screen's button bar.
TEST_P(AppLayout, AFinishedFirmwareUpdateShowsItsPercentageAboveTheBar) {
  AppFixtureOptions o = rich(GetParam());
  o.bootloader = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(config);
  ASSERT_TRUE(app.frames_until([&] { return config->tab_titles().contains("Firmware"); }, "the logger's tabs"));
  QQuickItem* tabs = app.wait_shown("config_tab_bar");
  ASSERT_TRUE(tabs);
  tabs->setProperty("currentIndex", static_cast<int>(config->tab_titles().indexOf("Firmware")));
  ASSERT_TRUE(app.wait_shown("fw_update"));
  // A small valid image for the logger's model: an address record, one data record and the end record.
  const std::string image = app.user_dir() + "/VelquistPro_R3_2.18.0.ihex";
  std::ofstream(image) << ":020000040800F2\n:1000000000100020112233445566778899AABBCC92\n:00000001FF\n";
  FirmwareManagementController& firmware = app.app().firmware_management();
  ASSERT_TRUE(firmware.start_update(image));
  ASSERT_TRUE(app.frames_until([&] { return !firmware.busy(); }, "the update ended"));
  ASSERT_EQ(firmware.message(), "Complete");
  wait_laid_out(app.window());
  QQuickItem* bar = app.shown("config_button_bar");
  ASSERT_TRUE(bar);
  for (const char* name : {"fw_message", "fw_progress", "fw_percent"}) {
    QQuickItem* item = app.wait_shown(name);
    ASSERT_TRUE(item) << name;
    const QRectF drawn = item->inherits("QQuickText") ? drawn_text(item) : scene_rect(item);
    EXPECT_FALSE(drawn.intersects(scene_rect(bar))) << name << " at " << where(drawn) << " under the bar at " << where(scene_rect(bar));
    EXPECT_GE(in_view(item, drawn).height(), drawn.height() - 1) << name << " cut at " << where(in_view(item, drawn));
    EXPECT_EQ(cut(item), "") << name;
  }
  EXPECT_EQ(app.shown("fw_percent")->property("text").toString(), "100%");
  shot(app, "firmware_updated");
}

// A recorded session of laps 10 to 12 round an oval, 30 s each, ten samples a second: it begins 20 s into
// lap 10, which is therefore partial.
std::string late_laps_log(const std::string& path) {
  std::ofstream out(path);
  out.precision(10);
  out << "\"Interval\"|\"ms\"|0|0|10|0,\"Latitude\"|\"Degrees\"|-180|180|10|6,\"Longitude\"|\"Degrees\"|-180|180|10|6,"
         "\"Speed\"|\"kph\"|0|300|10|1,\"CurrentLap\"|\"\"|0|100|10|0,\"LapCount\"|\"\"|0|100|10|0,"
         "\"LapTime\"|\"min\"|0|10|10|4,\"ElapsedTime\"|\"min\"|0|0|10|4\n";
  const double lap_seconds = 30, late = 20;
  for (int i = 0; i < int((3 * lap_seconds - late) * 10); ++i) {
    const double t = late + i / 10.0;  // seconds since lap 10 began
    const int lap = int(t / lap_seconds);
    const double phase = std::fmod(t, lap_seconds) / lap_seconds * 2 * M_PI;
    out << i * 100 << ',' << 51.9 + 0.002 * std::sin(phase) << ',' << -1.4 + 0.003 * std::cos(phase) << ','
        << 120 + 40 * std::sin(3 * phase) << ',' << 10 + lap << ',' << 9 + lap << ','
        << (lap > 0 ? (lap_seconds - 0.4 * lap) / 60.0 : 0) << ',' << t / 60.0 << '\n';
  }
  return path;
}

// The laps panel with a session of two-digit laps, the first of them partial: each lap row's text is drawn
// whole, clear of the panel's edges.
TEST_P(AppLayout, TheLapsPanelShowsTwoDigitLapsWhole) {
  AppFixtureOptions o;
  o.logger.reset();
  o.window_size = GetParam();
  o.tips_seen = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  app.import_session(late_laps_log(app.user_dir() + "/late.log"), "Late laps", Json::array({11}));
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  QQuickItem* title = app.wait_shown("session_title");
  ASSERT_TRUE(title);
  ASSERT_TRUE(app.click_item(title));
  const auto labels = [&] { return shown_items(app.window()->contentItem(), "lap_label"); };
  ASSERT_TRUE(app.frames_until([&] { return labels().size() == 3; }, "the three lap rows"));
  app.wait_no_popups();
  wait_laid_out(app.window());
  EXPECT_TRUE(labels().front()->property("text").toString().startsWith("10 :: ")) << labels().front()->property("text").toString().toStdString();
  EXPECT_TRUE(labels().front()->property("text").toString().endsWith(" (partial)"));
  QQuickItem* list = app.shown("session_list_scroll");
  ASSERT_TRUE(list);
  EXPECT_EQ(joined(cut_items(list)), "");
  EXPECT_EQ(joined(texts_at_the_edges(list)), "");
  shot(app, "laps_panel_two_digit_laps");
}

// The logger lost while the dashboard is unlocked for editing: the notice that says so lies clear of every
// cell's gear, on every page, and its text is whole.
TEST_P(AppLayout, TheLostLoggersNoticeCoversNoGear) {
  AppFixtureOptions o = driving(GetParam());
  o.pulled_cable = true;
  AppFixture app(std::move(o));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_DASH));
  DashboardView* dash = app.app().dashboard();
  ASSERT_TRUE(dash);
  ASSERT_TRUE(app.frames_until([&] { return dash->live()->lap() != nullptr && dash->current_screen(); }, "live values"));
  app.wait_no_popups();
  app.cable()->pull_at("getStatus");
  ASSERT_TRUE(app.frames_until([&] { return dash->values_stale(); }, "the logger lost"));
  QQuickItem* notice = app.wait_shown("stale_notice");
  ASSERT_TRUE(notice);
  std::set<AnalysisPage*> seen;
  for (int turn = 0; turn < 8 && !seen.count(dash->current_screen()); ++turn) {
    AnalysisPage* page = dash->current_screen();
    seen.insert(page);
    ASSERT_TRUE(app.click("lock_button"));
    ASSERT_TRUE(app.frames_until([&] { return !page->locked(); }, "unlocked"));
    app.frames(1.0);
    wait_laid_out(app.window());
    int gears = 0;
    for (QQuickItem* gear : shown_items(app.window()->contentItem(), "gear_panel")) {
      auto* cell = qobject_cast<AnalysisWidget*>(gear->parentItem());
      if (!cell || cell->locked() || clipped_away(gear, scene_rect(gear))) continue;
      ++gears;
      EXPECT_FALSE(scene_rect(gear).intersects(scene_rect(notice)))
          << "a gear at " << where(scene_rect(gear)) << " under the notice at " << where(scene_rect(notice)) << " "
          << scene_rect(notice).width() << "x" << scene_rect(notice).height() << " on the page " << page->dash_name();
    }
    EXPECT_GT(gears, 0) << page->dash_name();
    EXPECT_EQ(joined(cut_items(notice)), "") << page->dash_name();
    shot(app, "dashboard_lost_unlocked_" + page->dash_name());
    ASSERT_TRUE(app.click("lock_button"));
    ASSERT_TRUE(app.frames_until([&] { return page->locked(); }, "locked again"));
    ASSERT_TRUE(app.click("nav_right"));
    ASSERT_TRUE(app.frames_until([&] { return dash->current_screen() != page; }, "the next page"));
  }
  EXPECT_GE(seen.size(), 3u);
}

// The CAN Mapping and OBDII lists of the rich logger: every row shown whole has its edit and delete buttons
// on the line of its name, not above it.
TEST_P(AppLayout, MappingRowsShowTheirButtonsOnTheLineOfTheirName) {
  AppFixture app(rich(GetParam()));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(config);
  ASSERT_TRUE(app.frames_until([&] { return config->tab("CAN Mapping") && config->tab("OBDII"); }, "the logger's tabs"));
  for (const auto& [title, list_name] : {std::pair<QString, QString>{"CAN Mapping", "can_mappings"}, {"OBDII", "obd2_channels"}}) {
    app.app().run_test_command("config tab " + title);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(app.frames_until([&] { return (list = app.shown(list_name)) != nullptr; }, title.toStdString() + " listed"));
    app.frames(0.3);
    wait_laid_out(app.window());
    int whole = 0;
    for (int i = 0;; ++i) {
      QQuickItem* edit = find_shown(list, QStringLiteral("edit_%1").arg(i));
      QQuickItem* remove = find_shown(list, QStringLiteral("delete_%1").arg(i));
      if (!edit || !remove) break;
      QQuickItem* row = edit->parentItem()->parentItem();
      if (in_view(row, scene_rect(row)).height() < row->height() - 0.5) continue;
      ++whole;
      // The row's name: its leftmost text.
      QQuickItem* name = nullptr;
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || item == edit || item == remove) return;
        if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() &&
            (!name || scene_rect(item).left() < scene_rect(name).left())) {
          name = item;
        }
        for (QQuickItem* child : item->childItems()) walk(child);
      };
      walk(row);
      ASSERT_TRUE(name) << title.toStdString() << " row " << i;
      const double line = drawn_text(name).center().y();
      for (QQuickItem* icon : {edit, remove}) {
        EXPECT_NEAR(scene_rect(icon).center().y(), line, 3.0)
            << title.toStdString() << " row " << i << ": " << icon->objectName().toStdString() << " beside \""
            << name->property("text").toString().toStdString() << "\"";
      }
    }
    EXPECT_GE(whole, 1) << title.toStdString();
    shot(app, "config_rows_" + title.toStdString());
  }
}

// Why the message of the dialog shown is not seen whole, or "": its lines reach out of the dialog or out of
// what the dialog shows of them (the last sentence scrolled out of sight).
std::string message_cut(AppFixture& app) {
  QQuickItem* message = app.wait_shown("dialogMessage");
  QQuickItem* body = app.shown("dialogBody");
  if (!message || !body) return "no message";
  wait_laid_out(app.window());
  const QRectF lines = drawn_text(message);
  const QRectF seen = in_view(message, lines).intersected(scene_rect(body));
  if (seen.top() > lines.top() + 1 || seen.bottom() < lines.bottom() - 1) {
    return "lines " + std::to_string(int(lines.top())) + ".." + std::to_string(int(lines.bottom())) + ", seen " +
           std::to_string(int(seen.top())) + ".." + std::to_string(int(seen.bottom()));
  }
  return "";
}

// The rich logger's configuration file written to a logger that holds only what every logger has: the
// question before the write, cut to the logger, and the refusal of a write of more OBDII channels than a
// logger takes each show their message to its last sentence.
TEST_P(AppLayout, WriteQuestionsAndRefusalsShowTheirLastSentence) {
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_minimal_capabilities(FakeLogger::fixture("config/lgxcfg_rich.logger.json")));
  options.window_size = GetParam();
  options.tips_seen = true;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_CONFIG));
  auto* config = app.app().screen_manager()->screen(VelquistApp::VIEW_CONFIG)->property("model").value<ConfigViewModel*>();
  ASSERT_TRUE(config);
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/rich.lgx";
  {
    LgxConfig rich_config;
    // As read from its logger: what SAVE writes of a logger's configuration.
    rich_config.take_read(json::parse_lenient(json::read_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/lgxcfg_rich.expected.json")),
                         rich_config.revision());
    std::ofstream(file) << config_file_text(rich_config, Json::object());
  }
  app.app().run_test_command(QString::fromStdString("config open " + file));
  ASSERT_TRUE(app.frames_until([&] { return config->loaded() && config->writeStale(); }, "the file opened"));
  ASSERT_TRUE(app.wait_no_popups());

  app.app().run_test_command("config write");
  ASSERT_TRUE(app.wait_dialog(LinkController::WRITE_CUT_TITLE));
  EXPECT_EQ(message_cut(app), "") << LinkController::WRITE_CUT_TITLE;
  shot(app, "write_cut_question");
  ASSERT_TRUE(app.click("dialogButton_CANCEL"));
  ASSERT_TRUE(app.wait_no_popups());

  Obd2Config& obd2 = app.app().vq_config().obd2Config;
  for (int i = static_cast<int>(obd2.pids.size()); i <= OBD2_CONFIG_MAX_PIDS; ++i) {
    obd2.pids.push_back(obd2.pids.front());
    obd2.pids.back().name = "PID " + std::to_string(i);
  }
  obd2.set_stale(true);
  config->on_config_modified();
  app.app().run_test_command("config write");
  ASSERT_TRUE(app.wait_dialog("Error Writing"));
  EXPECT_EQ(message_cut(app), "") << "Error Writing";
  shot(app, "write_refused");
}

INSTANTIATE_TEST_SUITE_P(Sizes, AppLayout, ::testing::Values(QSize(800, 480), QSize(1024, 576), QSize(1280, 720)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace app_layout_test
