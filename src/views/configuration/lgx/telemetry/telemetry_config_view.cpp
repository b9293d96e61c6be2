/*
 * Shows the stored streaming key and background streaming switch, and writes the user's changes
 * back into the connectivity configuration. Each view keeps a pointer into the configuration it
 * was last filled from, and stores nothing before the first filling. A stored change sets the
 * stale flag and emits on_modified; the telemetry tab fills its background view and passes on that
 * view's changes.
 */
#include "views/configuration/lgx/telemetry/telemetry_config_view.h"

#include "util/log.h"
#include "util/utils.h"
#include "vantri_api/registration.h"

namespace velquist {

QString clean_streaming_key(const QString& text) {
  QString s = text;
  // Breaks inside the text go too, so "ab\ncd" becomes "abcd"; an inner space stays and fails the
  // validity check.
  s.remove(QChar('\r')).remove(QChar('\n'));
  return QString::fromStdString(strip_whitespace(s.toStdString()));
}

bool is_valid_streaming_key(const QString& key) {
  // Goes by whole code points: a letter outside the basic plane would otherwise be seen as two
  // surrogates and refused. An empty key passes, so the key can be cleared.
  for (char32_t c : key.toUcs4()) {
    switch (QChar::category(c)) {
      case QChar::Letter_Uppercase:
      case QChar::Letter_Lowercase:
      case QChar::Letter_Titlecase:
      case QChar::Letter_Modifier:
      case QChar::Letter_Other:
      case QChar::Number_DecimalDigit:
        break;
      default:
        return false;
    }
  }
  return true;
}

// ------------------------------------------------------------------------------------------ background streaming

void BackgroundStreamingView::on_config_updated(LgxConfig& config) {
  // Null while the signal runs, so a switch that reports the new state back stores nothing.
  connectivityConfig = nullptr;
  const bool on = config.connectivityConfig.telemetryConfig.backgroundStreaming;
  if (on != shown_) {
    shown_ = on;
    emit background_streaming_changed();
  }
  connectivityConfig = &config.connectivityConfig;
}

void BackgroundStreamingView::set_background_streaming(bool on) {
  vlog::info("BackgroundStreamingView: on_bg_stream");
  if (on != shown_) {
    shown_ = on;
    emit background_streaming_changed();
  }
  if (!connectivityConfig) return;
  connectivityConfig->telemetryConfig.backgroundStreaming = on;
  connectivityConfig->stale = true;
  emit on_modified();
}

// ------------------------------------------------------------------------------------------ telemetry tab

TelemetryConfigView::TelemetryConfigView(const Capabilities& capabilities, QObject* parent)
    : BaseConfigView({}, parent) {
  if (capabilities.has_cellular() || capabilities.has_wifi_telemetry()) {
    background_ = new BackgroundStreamingView(this);
    // The screen then needs to listen to the tab alone.
    connect(background_, &BaseConfigView::on_modified, this, &BaseConfigView::on_config_modified);
  }
}

QString TelemetryConfigView::key_help() const {
  const QString url = QString::fromStdString(vantri::vantri_public_url());
  return url.isEmpty() ? QStringLiteral("Enter the telemetry streaming key provided by the cloud service")
                       : QStringLiteral("Enter the telemetry streaming key provided by the cloud service at ") + url;
}

void TelemetryConfigView::on_config_updated(LgxConfig& config) {
  device_id_ = QString::fromStdString(config.connectivityConfig.telemetryConfig.deviceId);
  emit device_id_changed();
  connectivityConfig = &config.connectivityConfig;
  if (background_) background_->on_config_updated(config);
}

// The raw text is compared with the stored key first, then cleaned and checked. " ab12 " is stored
// as "ab12", while "ab-12" shows the error and leaves the stored key as it was.
void TelemetryConfigView::on_device_id(const QString& text) {
  if (!connectivityConfig) return;
  std::string& stored = connectivityConfig->telemetryConfig.deviceId;
  if (text.toStdString() == stored) {
    // Typed back to the stored key: nothing to record, and nothing wrong with it either.
    emit key_error_cleared();
    return;
  }
  const QString key = clean_streaming_key(text);
  if (!is_valid_streaming_key(key)) {
    emit key_error(KEY_ERROR);
    return;
  }
  stored = key.toStdString();
  connectivityConfig->telemetryConfig.hold_secrets();
  connectivityConfig->stale = true;
  emit on_modified();
  emit key_error_cleared();
}

}  // namespace velquist
