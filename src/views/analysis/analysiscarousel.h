#pragma once
// The frame gauge pages are shown in: AnalysisCarousel (a looping carousel whose pages change only through
// load_slide: the hosts' arrow buttons, keys and logger buttons), the page type factory
// (AnalysisViewFactory: pages by type name, from stored configurations and presets) and the page settings
// form's model (DashboardPageSettings: name and aspect ratio). The lock and gear buttons are QML
// (DashboardLockButton.qml, PreferencesLockComboButton.qml). GUI thread only.
#include "util/clock_animation.h"
#include "util/json.h"
#include "util/ordered_map.h"
#include "views/analysis/analysis_page.h"

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;

namespace velquist {

class AnalysisViewFactory {
 public:
  static constexpr const char* DEFAULT_VIEW_TYPE = "flowgauge";
  struct ViewType {
    // Builds the page in the engine (its QML look) or bare without one.
    std::function<BaseConfigurableAnalysisPage*(QQmlEngine*)> creator;
    std::string title;
  };
  // "flowgauge" ("Grouped Layout") and "freeform" ("Freeform Layout").
  static const OrderedMap<std::string, ViewType>& get_view_mapping();
  // A page of that type whose preset_config is set (it builds from it instead of its stored
  // configuration); null for a type not in the table.
  static BaseConfigurableAnalysisPage* create_view_for_type(const std::string& view_type,
                                                            std::optional<Json> preset_config = std::nullopt,
                                                            QQmlEngine* engine = nullptr);
};

class AnalysisCarousel : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalysisCarouselBase)
  Q_PROPERTY(bool swipe_enabled READ swipe_enabled WRITE set_swipe_enabled NOTIFY swipe_enabledChanged)
  Q_PROPERTY(QQuickItem* current_slide READ qml_current_slide NOTIFY current_slideChanged)
  Q_PROPERTY(int index READ index NOTIFY current_slideChanged)

 public:
  static constexpr double ANIM_DURATION = 0.5;

  explicit AnalysisCarousel(QQuickItem* parent = nullptr);
  ~AnalysisCarousel() override;

  bool swipe_enabled() const { return swipe_enabled_; }
  void set_swipe_enabled(bool enabled);
  double scroll_distance() const { return scroll_distance_; }
  double scroll_timeout_ms() const { return scroll_timeout_; }

  // The slides, in order.
  void add_widget(AnalysisPage* page);
  void remove_widget(AnalysisPage* page);
  const std::vector<AnalysisPage*>& slides() const { return slides_; }
  // The page at the index (the first when the index is empty or past the end; none without pages).
  AnalysisPage* current_slide() const;
  int index() const { return index_.value_or(-1); }
  // Makes the page current at once.
  void set_index(int index);

  // Animates to any page: towards "next" or the previous direction; ends on the target either way.
  void load_slide(AnalysisPage* page, const std::string& mode = "next");
  bool animating() const { return anim_.running(); }

  std::function<void(int index)> on_slide_loaded = [](int) {};

 signals:
  void swipe_enabledChanged();
  void current_slideChanged();
  void slide_loaded(int index);

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void mousePressEvent(QMouseEvent* event) override;
  void touchEvent(QTouchEvent* event) override;

 private:
  QQuickItem* qml_current_slide() const { return current_slide(); }
  void layout_slides(double offset = 0, AnalysisPage* incoming = nullptr, int direction = 0);
  void finish_load(AnalysisPage* target);

  std::vector<AnalysisPage*> slides_;
  std::optional<int> index_;
  bool swipe_enabled_ = false;
  double scroll_distance_ = 10'000'000;
  double scroll_timeout_ = 0;
  ClockAnimation anim_;
  Lifeline lifeline_;
};

// The page settings form: the page's name (at most 25 characters) and aspect ratio.
class DashboardPageSettings : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(DashboardPageSettingsBase)
  Q_PROPERTY(QString dashboard_page_name READ dashboard_page_name WRITE set_dashboard_page_name NOTIFY dashboard_page_nameChanged)
  Q_PROPERTY(QString dashboard_aspect_ratio READ dashboard_aspect_ratio WRITE set_dashboard_aspect_ratio NOTIFY dashboard_aspect_ratioChanged)
  Q_PROPERTY(QString aspect_ratio_display_name READ aspect_ratio_display_name NOTIFY dashboard_aspect_ratioChanged)
  Q_PROPERTY(QStringList ratio_texts READ ratio_texts CONSTANT)
  Q_PROPERTY(QStringList ratio_display_names READ ratio_display_names CONSTANT)

 public:
  static constexpr int MAX_NAME_LENGTH = 25;
  using QQuickItem::QQuickItem;

  QString dashboard_page_name() const { return name_; }
  // Keeps the first 25 characters.
  void set_dashboard_page_name(const QString& name);
  QString dashboard_aspect_ratio() const { return ratio_; }
  void set_dashboard_aspect_ratio(const QString& ratio);
  QString aspect_ratio_display_name() const;
  static QStringList ratio_texts();
  static QStringList ratio_display_names();
  // A ratio chosen from the menu, by its position in the list.
  Q_INVOKABLE void choose_ratio(int index);

 signals:
  void dashboard_page_nameChanged();
  void dashboard_aspect_ratioChanged();

 private:
  QString name_;
  QString ratio_ = QStringLiteral("unconstrained");
};

}  // namespace velquist
