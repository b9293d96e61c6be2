#pragma once
// The "Telemetry" tab: the cloud service's streaming key and, on loggers that stream over the cellular
// modem or Wi-Fi, background streaming. The key is a credential: it stays in the configuration (the
// logger and a restored file need it) but is masked on screen and never written to a log line.
// GUI thread only.
#include "views/configuration/base_config_view.h"

namespace velquist {

// The streaming key as stored: line breaks removed, surrounding whitespace trimmed.
QString clean_streaming_key(const QString& text);
// Whether a cleaned key is empty or letters and digits (of any script) only.
bool is_valid_streaming_key(const QString& key);

// QML knows it as BackgroundStreamingModel.
class BackgroundStreamingView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(BackgroundStreamingModel)
  QML_UNCREATABLE("made by the telemetry tab")
  Q_PROPERTY(bool background_streaming READ background_streaming WRITE set_background_streaming NOTIFY
                 background_streaming_changed)

 public:
  explicit BackgroundStreamingView(QObject* parent = nullptr) : BaseConfigView({}, parent) {}

  bool background_streaming() const { return shown_; }
  // The user's switch.
  void set_background_streaming(bool on);

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return {}; }

 signals:
  void background_streaming_changed();

 private:
  ConnectivityConfig* connectivityConfig = nullptr;
  bool shown_ = false;
};

// QML knows it as TelemetryConfigModel: TelemetryConfigView.qml draws it.
class TelemetryConfigView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(TelemetryConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString device_id READ device_id NOTIFY device_id_changed)
  Q_PROPERTY(velquist::BackgroundStreamingView* background READ background CONSTANT)
  Q_PROPERTY(QString key_help READ key_help CONSTANT)

 public:
  static constexpr const char* KEY_ERROR = "Only numbers / letters allowed";

  explicit TelemetryConfigView(const Capabilities& capabilities, QObject* parent = nullptr);

  // The key the field shows after a filling.
  QString device_id() const { return device_id_; }
  // The key row's help text, naming the cloud service's address.
  QString key_help() const;
  // Null when the logger streams neither over the cellular modem nor over Wi-Fi.
  BackgroundStreamingView* background() const { return background_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override {
    return QStringLiteral("views/configuration/lgx/telemetry/TelemetryConfigView.qml");
  }

  // Every change of the key field's text.
  Q_INVOKABLE void on_device_id(const QString& text);

 signals:
  void device_id_changed();
  // The row's error bubble: shown with the message, or cleared.
  void key_error(const QString& message);
  void key_error_cleared();

 private:
  ConnectivityConfig* connectivityConfig = nullptr;
  BackgroundStreamingView* background_ = nullptr;
  QString device_id_;
};

}  // namespace velquist
