#pragma once
// A gauge look editor driven offscreen as the user drives it: a gauge editor shell over a configuration
// of one gauge type, its "Settings" tab, the shared editor opened (built a moment after its dialog shows
// "Loading..."), its controls found by name and the dialog's buttons pressed. Header-only: each test
// program instantiates it for the kind it tests.
#include "support/frame_clock.h"
#include "support/temp_settings.h"
#include "support/ui/dialog_host.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"
#include "uix/widget_cache.h"
#include "widgets/gauges/gauge_editor_view.h"
#include "widgets/gauges/gauge_look_editor.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace velquist::test {

template <class Editor, class View>
class LookEditorFlow {
 public:
  // gauge_type: the registry's type name; channel: what the shell offers as the gauge's one channel.
  LookEditorFlow(std::string gauge_type, ChannelMeta channel)
      : gauge_type_(std::move(gauge_type)), channel_(std::move(channel)) {}
  ~LookEditorFlow() {
    shells.clear();
    WidgetCache::clear();
  }

  // The "Settings" tab of a gauge editor shell over config (selected: the gauge on the page).
  View* open_settings_tab(JsonNode config, BaseGauge* selected = nullptr) {
    QQmlComponent c(host->view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeEditorView.qml"));
    std::unique_ptr<GaugeEditorView> shell(qobject_cast<GaugeEditorView*>(c.create()));
    EXPECT_TRUE(shell) << c.errorString().toStdString();
    if (!shell) return nullptr;
    shell->setParentItem(host->root());
    shell->setSize({500, 600});
    shell->set_settings(ts.settings.get());
    shell->set_static_gauge(true);
    shell->set_selected_gauge(selected);
    shell->set_available_channels({channel_});
    (*config)["Gauge Type"] = Json{{"gauge", gauge_type_}};
    (*config)["Channel"] = Json{{"channel", channel_.name}};
    shell->set_gauge_config(config);
    clock.tick();
    View* view = nullptr;
    for (std::size_t i = 0; i < shell->current_screens().size(); ++i) {
      if (shell->current_screens()[i]->title() == "Settings") {
        shell->set_current_index(int(i));
        clock.tick();
        view = qobject_cast<View*>(shell->current_screens()[i]->view());
      }
    }
    EXPECT_TRUE(view) << "no Settings tab of the kind";
    shells.push_back(std::move(shell));
    return view;
  }

  // Opens the editor (building it the first time: the dialog shows its title and "Loading..." first) and
  // waits until its dialog shows.
  Editor* open_editor(View* view) {
    const bool built = view->gauge_editor() != nullptr ||
                       WidgetCache::get(WidgetCache::POPUPS, view->kind().cache_key) != nullptr;
    view->_open_gauge_editor();
    if (!built) {
      EXPECT_EQ(view->gauge_editor_dialog()->property("title").toString(), view->kind().title());
      EXPECT_FALSE(view->gauge_editor()) << "the editor is built a moment after the dialog shows";
      clock.advance(GaugeLookCustomizationView::EDITOR_BUILD_DELAY);
    }
    auto* editor = qobject_cast<Editor*>(view->gauge_editor());
    EXPECT_TRUE(editor);
    EXPECT_TRUE(wait_opened(view->gauge_editor_dialog()));
    return editor;
  }

  void press(QObject* dialog, const QString& button) {
    for (QObject* b : widget_query(qobject_cast<QQuickItem*>(dialog->property("buttons_container").value<QObject*>()),
                                   {{"objectName", "dialogButton_" + button}})) {
      QMetaObject::invokeMethod(b, "clicked");
      return;
    }
    ADD_FAILURE() << "no button " << button.toStdString();
  }

  // SAVE, then wait until the dialog has closed.
  void save(View* view) {
    press(view->gauge_editor_dialog(), "SAVE");
    EXPECT_TRUE(wait_closed(view->gauge_editor_dialog()));
  }

  static QQuickItem* find(QQuickItem* root, const char* name) {
    const QList<QQuickItem*> items = widget_query(root, {{"objectName", QString::fromLatin1(name)}}).toList();
    EXPECT_FALSE(items.isEmpty()) << "no control " << name;
    return items.isEmpty() ? nullptr : items.front();
  }

  static std::vector<std::string> keys_of(const Json& map) {
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
    return out;
  }

  test::ScopedFrameClock clock;
  TempSettings ts;
  std::unique_ptr<QmlFixture> host = dialog_host({1200, 900});
  std::vector<std::unique_ptr<GaugeEditorView>> shells;

 private:
  std::string gauge_type_;
  ChannelMeta channel_;
};

}  // namespace velquist::test
