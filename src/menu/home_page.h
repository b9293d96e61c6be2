#pragma once
// The start screen's behaviour: its buttons raise on_select_view with a view key; the application switches
// screens. HomePageView.qml draws it.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class HomePageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl icon_source READ icon_source CONSTANT)

 public:
  using QObject::QObject;

  // The application's icon, images/app_icon_512x512.png in the application's resource folder.
  QUrl icon_source() const;
  // Raises on_select_view with the key ("dash", "analysis", "config").
  Q_INVOKABLE void show_view(const QString& key);
  // The icon-font character of a named icon.
  Q_INVOKABLE QString glyph(const QString& name) const;

 signals:
  void on_select_view(const QString& key);
};

}  // namespace velquist
