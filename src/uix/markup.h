#pragma once
// The kit's text markup ([b]..[/b], [i], [u], [s], [sub], [sup], [color=RRGGBB], [size=N]) turned into
// the rich text that Qt's Text items draw. Everything else in the text is shown as written: angle
// brackets and ampersands are escaped, so no text can load an image, a resource or a link.
// Text from outside (logger names, file names, cloud errors) is put into markup through escape_markup,
// which makes its brackets plain characters.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// The kit's escape of '&', '[' and ']' ("&amp;", "&bl;", "&br;").
QString escape_markup(const QString& text);
// Kit markup to the rich text of Qt's Text items (Text.RichText); unknown tags stay as literal text.
QString markup_to_rich_text(const QString& markup);
// Text for a control that reads '&' as a mnemonic (a button, a tab, a list or menu row drawn by the
// controls' own label): each '&' doubled, so "AT&T" shows as written and no Alt key presses the row.
QString escape_mnemonic(const QString& text);

class Markup : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString escape(const QString& text) const { return escape_markup(text); }
  Q_INVOKABLE QString rich(const QString& markup) const { return markup_to_rich_text(markup); }
  Q_INVOKABLE QString as_written(const QString& text) const { return escape_mnemonic(text); }
};

}  // namespace velquist
