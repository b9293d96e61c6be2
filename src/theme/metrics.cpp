/*
 * Works out the pixels per dp on the first call and keeps that value for the run.
 */
#include "theme/metrics.h"

#include "util/decimal.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace velquist {

double density() {
  static const double value = [] {
    if (const char* env = std::getenv("VELQUIST_DENSITY")) {
      const auto d = decimal::parse_prefix(env);
      // Text that does not parse or is out of range falls through to the defaults below.
      if (d && d->value > 0.1 && d->value < 10) return d->value;
    }
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    // 160 dpi is one pixel per dp, so 320 dpi gives 2.
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->physicalDotsPerInch() / 160.0;
#endif
    return 1.0;
  }();
  return value;
}

}  // namespace velquist
