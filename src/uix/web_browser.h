#pragma once
// Opening a web page in the system's web browser (cloud sign-up, streaming-key help).
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// Opens an http or https address in the system's browser. Other schemes (file:, custom handlers) are
// refused and logged, since the address may come from outside. Returns whether the browser was asked.
bool open_web_browser(const QString& url);

class WebBrowser : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE bool open(const QString& url) const { return open_web_browser(url); }
};

}  // namespace velquist
