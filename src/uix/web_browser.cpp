/*
 * Parses the address strictly, checks scheme and host, then hands it to the desktop; a refusal and
 * a failed launch both return false.
 */
#include "uix/web_browser.h"

#include "util/log.h"

#include <QDesktopServices>
#include <QUrl>

namespace velquist {

bool open_web_browser(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  // A bare "example" has no scheme, so it stops here.
  if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty()) {
    vlog::warning("WebBrowser: refusing to open \"{}\"", url.toStdString());
    return false;
  }
  if (!QDesktopServices::openUrl(u)) {
    vlog::error("WebBrowser: could not open {}", url.toStdString());
    return false;
  }
  return true;
}

}  // namespace velquist
