/*
 * Keeps one process-wide table from icon names to code points and turns a name into a string
 * holding that one character. The first lookup through has() or glyph() makes map() go through the
 * font directories and stop at the first one whose names file leaves the table non-empty. That
 * search runs once, so a failed one is not repeated.
 */
#include "uix/md_icons.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "theme/fonts.h"
#include "util/log.h"

namespace velquist {

namespace {

QHash<QString, char32_t>& storage() {
  static QHash<QString, char32_t> names;
  return names;
}

const QString kNamesFile = QStringLiteral("materialdesignicons-names.scss");

}  // namespace

QString MdIcons::family() {
  return kFontMdi;
}

int MdIcons::load_map(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  static const QRegularExpression line(QStringLiteral(R"re(^\s*"([a-z0-9-]+)":\s*([0-9A-Fa-f]{4,6})\s*,?\s*$)re"));
  auto& names = storage();
  while (!f.atEnd()) {
    const QString s = QString::fromUtf8(f.readLine());
    const auto m = line.match(s);
    if (!m.hasMatch()) continue;
    bool ok = false;
    const uint cp = m.captured(2).toUInt(&ok, 16);
    // A name read again replaces its earlier code point, and the count returned below covers the
    // whole table, earlier loads included.
    if (ok) names.insert(m.captured(1), static_cast<char32_t>(cp));
  }
  return static_cast<int>(names.size());
}

const QHash<QString, char32_t>& MdIcons::map() {
  static const bool loaded = [] {
    for (const auto& dir : font_dirs()) {
      if (load_map(QDir(dir).filePath(kNamesFile)) > 0) return true;
    }
    vlog::warning("MdIcons: no icon names found; run scripts/bootstrap");
    return false;
  }();
  (void)loaded;
  return storage();
}

bool MdIcons::has(const QString& name) {
  return map().contains(name);
}

QString MdIcons::glyph(const QString& name) {
  const auto& names = map();
  auto it = names.find(name);
  if (it == names.end()) it = names.find(QStringLiteral("blank"));
  if (it == names.end()) return QString();
  const char32_t cp = it.value();
  // Code points of five hex digits, such as F0376, lie beyond 16 bits and become a surrogate pair,
  // so the string's size is 2.
  return QString::fromUcs4(&cp, 1);
}

}  // namespace velquist
