#pragma once
// The signed time offset editor: an overwrite-mode text model that keeps the "MM:SS.sss" separators
// ("H:MM:SS.sss" from an hour on), and the conversions between minutes and that text. An hour or more is
// typed as minutes (75:00.000) and shown as hours (1:15:00.000).
#include <QString>
#include <optional>

namespace velquist::timefield {

inline const QString DEFAULT_TIME_FORMAT = QStringLiteral("00:00.000");
// What the overwrite editor accepts after each keystroke: minutes up to 99 typed without hours (the
// editor then shows an hour or more as hours), 0 to 59 after them.
inline const QString FIELD_TIME_FORMAT_REGEX =
    QStringLiteral("^-?([0-9]{1,3}:[0-5]?[0-9]|[0-9]?[0-9]):[0-5]?[0-9].[0-9]?[0-9]?[0-9]$");
// What the time editor reads as a time: MM:SS.sss, or H:MM:SS.sss for an offset of an hour or more.
inline const QString EDITOR_TIME_FORMAT_REGEX = QStringLiteral(R"(^-?(\d{1,3}:)?\d{1,2}:\d{1,2}\.\d{1,3}$)");

// Text, cursor and selection of the time text field; every edit keeps the separators.
struct TimeFieldEdit {
  QString text = DEFAULT_TIME_FORMAT;
  int cursor = 0;
  int selection_start = 0;  // selection [start, end); empty when equal
  int selection_end = 0;

  bool has_selection() const { return selection_start != selection_end; }
  // Typing: overwrites in place ("-" only inserts at column 0). Returns whether the text changed.
  bool type(QChar c);
  // Types each character in turn (a paste); stops at the first refused one.
  bool type_text(const QString& s);
  bool backspace();
  bool del();
  // Removing a selection (cut, or Backspace/Delete over it) resets the whole text.
  bool remove_selection();
};

// "-"? MM ":" SS "." mmm from minutes, computed in whole milliseconds (so never ":60.000"); from an hour
// on the hours come first, "-"? H ":" MM ":" SS "." mmm, so no hour is lost (75 minutes: 1:15:00.000).
QString format_offset(double minutes);
// Minutes from a text matching EDITOR_TIME_FORMAT_REGEX: hours * 60 + minutes + seconds / 60 + the
// digits after the point read as whole milliseconds / 60000, negated when the text holds "-". No value
// otherwise.
std::optional<double> parse_offset(const QString& text);
// One second more or less, rounded to six decimals.
double step_offset(double minutes, int direction);

}  // namespace velquist::timefield
