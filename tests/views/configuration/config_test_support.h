#pragma once
// What the configuration screen's tests share: configurations from the logger fixtures, a settings
// object in a temporary folder, and a recording stand-in for the screen's popups and choosers.
#include "config/lgxconfig.h"
#include "presets/preset_manager.h"
#include "settings/system_settings.h"
#include "support/fake_logger.h"
#include "support/temp_settings.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <QObject>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquist::config_test {

// The configuration a logger serving these sections (tests/fixtures/config/lgxcfg_*.logger.json) gives.
inline LgxConfig config_from_sections(const Json& sections) {
  LgxConfig c;
  c.take_read(Json{{"lgxCfg", sections}}, c.revision());
  return c;
}
inline LgxConfig rich_config() { return config_from_sections(test::FakeLogger::fixture("config/lgxcfg_rich.logger.json")); }
inline LgxConfig minimal_config() {
  return config_from_sections(test::FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
}

using test::TempSettings;

// Records what the screen shows; answers are given by the test.
struct RecordingUi : ConfigViewUi {
  struct Shown {
    QString title;
    QString message;
  };
  struct Browse {
    QString title;
    QString path;
    FileFilters filters;
    FileChooserMode mode;
    FileSelectionCallback answer;
  };
  std::vector<Shown> popups;
  std::vector<Shown> confirms;
  std::vector<std::function<void(bool)>> confirm_answers;
  QStringList toasts;
  std::vector<Browse> browses;
  std::vector<std::function<void(bool, const QString&)>> name_answers;
  QStringList helps;  // "key@target"
  // Each progress dialog shown: what it said, the values it was given and whether it is still open.
  struct Progress {
    QString title;
    QString message;
    std::vector<double> values;
    bool open = true;
  };
  std::vector<std::shared_ptr<Progress>> progresses;

  void ok_popup(const QString& title, const QString& message) override { popups.push_back({title, message}); }
  using ConfigViewUi::confirm_popup;
  void confirm_popup(const QString& title, const QString& message, std::function<void(bool)> answer) override {
    confirms.push_back({title, message});
    confirm_answers.push_back(std::move(answer));
  }
  void toast(const QString& text) override { toasts << text; }
  std::unique_ptr<UiProgress> progress_popup(const QString& title, const QString& message) override {
    struct Recorded : UiProgress {
      explicit Recorded(std::shared_ptr<Progress> p) : shown(std::move(p)) {}
      ~Recorded() override { shown->open = false; }
      void set_progress(double percent) override { shown->values.push_back(percent); }
      std::shared_ptr<Progress> shown;
    };
    progresses.push_back(std::make_shared<Progress>(Progress{title, message, {}, true}));
    return std::make_unique<Recorded>(progresses.back());
  }
  void file_name_popup(const QString&, const QString&, std::function<void(bool, const QString&)> answer) override {
    name_answers.push_back(std::move(answer));
  }
  void open_file_browser(const QString& title, const QString& path, const FileFilters& filters, FileChooserMode mode,
                         FileSelectionCallback on_selection) override {
    browses.push_back({title, path, filters, mode, std::move(on_selection)});
  }
  void help_popup(const QString& key, const QString& target, const QString&, double, HelpInfo::Placement) override {
    helps << key + "@" + target;
  }
  QString last_popup() const { return popups.empty() ? QString() : popups.back().title + "|" + popups.back().message; }
};

// The screen's model started as the configuration screen starts it, on this configuration and settings.
inline void init_model(ConfigViewModel& model, LgxConfig& config, TempSettings& temp,
                       std::unique_ptr<ConfigViewUi> ui = std::make_unique<RecordingUi>(),
                       HostPlatform platform = HostPlatform::Linux) {
  ConfigViewContext context;
  context.vq_config = &config;
  context.settings = temp.settings.get();
  context.base_dir = VELQUIST_SOURCE_DIR;
  context.platform = platform;
  model.init(std::move(context), std::move(ui));
}

// Records every emission of one signal with its arguments.
class Spy {
 public:
  template <typename Obj, typename Sender, typename... A>
  Spy(Obj* sender, void (Sender::*signal)(A...)) {
    QObject::connect(sender, signal, &context_, [this](A... args) {
      calls_.push_back(QVariantList{QVariant::fromValue(std::decay_t<A>(args))...});
    });
  }
  int count() const { return static_cast<int>(calls_.size()); }
  bool isEmpty() const { return calls_.empty(); }
  const QVariantList& last() const { return calls_.back(); }
  const QVariantList& operator[](int i) const { return calls_.at(static_cast<std::size_t>(i)); }

 private:
  QObject context_;
  std::vector<QVariantList> calls_;
};

// A preset catalogue over a temporary folder holding the given system presets ({id, type, mapping}).
struct TempPresets {
  struct Entry {
    long long id;
    std::string type;
    Json mapping;
  };
  explicit TempPresets(const std::vector<Entry>& entries) {
    const std::filesystem::path dir = std::filesystem::path(data.path().toStdString()) / "presets";
    std::filesystem::create_directories(dir);
    for (const Entry& e : entries) {
      Preset p;
      p.mapping_id = e.id;
      p.name = "Preset " + std::to_string(e.id);
      p.mapping_type = e.type;
      p.mapping = e.mapping;
      std::ofstream(dir / (std::to_string(e.id) + ".json")) << p.to_json().dump(2);
    }
    manager = std::make_unique<PresetManager>(data.path().toStdString(), base.path().toStdString());
    manager->init();
    manager->wait_idle();
  }
  QTemporaryDir data;
  QTemporaryDir base;
  std::unique_ptr<PresetManager> manager;
};

// Opens the file as the chooser's answer and waits until it was read off the GUI thread (its progress
// dialog shown and gone) and what that gave was applied or refused.
inline bool open_file(ConfigViewModel& model, RecordingUi& ui, const std::string& file) {
  const std::size_t before = ui.progresses.size();
  model.load({QString::fromStdString(file)});
  return test::wait_until([&] { return ui.progresses.size() > before && !ui.progresses.back()->open; },
                          std::chrono::seconds(30), "the configuration file read");
}

}  // namespace velquist::config_test
