/*
 * Converts the kit's bracket markup to HTML and escapes plain text for places that would read it
 * as markup or as a mnemonic. markup_to_rich_text cuts its input at the brackets, sends the tags
 * to tag_to_html and the rest to plain_to_html, which undoes what escape_markup did.
 */
#include "markup.h"

#include <QRegularExpression>

namespace velquist {

// Goes character by character, so the ampersands it adds are not escaped again: "a[&" becomes
// "a&bl;&amp;".
QString escape_markup(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    if (c == '&') {
      out += QStringLiteral("&amp;");
    } else if (c == '[') {
      out += QStringLiteral("&bl;");
    } else if (c == ']') {
      out += QStringLiteral("&br;");
    } else {
      out += c;
    }
  }
  return out;
}

// Qt shows a doubled ampersand as one, where a single one would mark a shortcut key: "R&D" becomes
// "R&&D".
QString escape_mnemonic(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return out;
}

namespace {

// Plain text between tags: the kit's entities become characters, then HTML-escaped.
QString plain_to_html(QStringView text) {
  QString decoded = text.toString();
  decoded.replace(QStringLiteral("&bl;"), QStringLiteral("["));
  decoded.replace(QStringLiteral("&br;"), QStringLiteral("]"));
  // Decoded last, so that "&amp;bl;" yields the text "&bl;" and not a bracket.
  decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  QString out = decoded.toHtmlEscaped();
  // Breaks are added after the escaping, which would otherwise show them as text, and pairs go
  // first so that no "\r" is left over.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
  out.replace(QChar('\n'), QStringLiteral("<br>"));
  return out;
}

// One tag to HTML, or empty when it is not one of the kit's tags.
QString tag_to_html(const QString& tag) {
  static const QRegularExpression color_re(QStringLiteral("^color=#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8}|[0-9A-Fa-f]{3})$"));
  static const QRegularExpression size_re(QStringLiteral("^size=(\\d{1,3})(?:dp|sp|px)?$"));
  static const QStringList simple = {"b", "i", "u", "s", "sub", "sup"};
  if (simple.contains(tag)) return "<" + tag + ">";
  if (tag.startsWith('/')) {
    const QString name = tag.mid(1);
    if (simple.contains(name)) return "</" + name + ">";
    if (name == "color") return QStringLiteral("</font>");
    if (name == "size") return QStringLiteral("</span>");
    return {};
  }
  if (auto m = color_re.match(tag); m.hasMatch()) {
    QString hex = m.captured(1);
    // Drops the last two digits: "ff880080" becomes "ff8800".
    if (hex.size() == 8) hex = hex.left(6);  // styled text has no alpha; keep the colour
    return QStringLiteral("<font color=\"#%1\">").arg(hex);
  }
  if (auto m = size_re.match(tag); m.hasMatch()) {
    // The unit is dropped, so "size=20sp" and "size=20" both give 20px.
    return QStringLiteral("<span style=\"font-size:%1px\">").arg(m.captured(1).toInt());
  }
  return {};
}

}  // namespace

QString markup_to_rich_text(const QString& markup) {
  QString out;
  qsizetype pos = 0;
  while (pos < markup.size()) {
    const qsizetype open = markup.indexOf('[', pos);
    if (open < 0) break;
    const qsizetype close = markup.indexOf(']', open + 1);
    // A bracket that is never closed ends the loop, and the rest is added as plain text.
    if (close < 0) break;
    const QString tag = markup.mid(open + 1, close - open - 1);
    const QString html = tag_to_html(tag);
    out += plain_to_html(QStringView(markup).mid(pos, open - pos));
    if (html.isEmpty()) {
      // An unknown tag is shown as written, brackets included.
      out += plain_to_html(QStringView(markup).mid(open, close - open + 1));
    } else {
      out += html;
    }
    pos = close + 1;
  }
  out += plain_to_html(QStringView(markup).mid(pos));
  return out;
}

}  // namespace velquist
