#pragma once
// Density-independent sizes: every size in the UI is given in dp and mapped to pixels here.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// Pixels per dp: 1 on desktop unless VELQUIST_DENSITY says otherwise; the screen's density on mobile.
double density();
inline double dp(double value) { return value * density(); }
// Font sizes scale like dp on this platform.
inline double sp(double value) { return value * density(); }

class Metrics : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(double density READ get_density CONSTANT)

 public:
  using QObject::QObject;
  Q_INVOKABLE double dp(double value) const { return velquist::dp(value); }
  Q_INVOKABLE double sp(double value) const { return velquist::sp(value); }
  double get_density() const { return velquist::density(); }
};

}  // namespace velquist
