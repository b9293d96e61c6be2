// The build's telemetry host is a compile definition of this file alone: changing it rebuilds nothing else,
// and the telemetry manager still compiles in its library's unity batch.
#include "telemetry/telemetry_host.h"

#include <QString>
#include <QUrl>

namespace velquist {

std::string default_telemetry_host() {
  std::string host = VELQUIST_TELEMETRY_HOST;
  if (!host.empty()) return host;
  // Without a host of its own the uplink goes to the cloud service's host.
  return QUrl(QString::fromStdString(VELQUIST_CLOUD_API_URI)).host().toStdString();
}

}  // namespace velquist
