/*
 * Compares the field's new text with the text last seen, filters just the part that differs and
 * writes the result back into the field, whose every state counts as acceptable.
 */
#include "text_filter.h"

namespace velquist {

bool is_alphanumeric_name_char(QChar c) {
  return c.isLetterOrNumber() || c == '_' || c == '.' || c == '-';
}

QString filter_inserted_piece(const QString& prev, const QString& next, int& cursor) {
  qsizetype prefix = 0;
  const qsizetype max_prefix = std::min(prev.size(), next.size());
  while (prefix < max_prefix && prev[prefix] == next[prefix]) ++prefix;
  // The suffix may not reach into the prefix: from "aa" to "aaa" the prefix is 2, the suffix 0 and
  // the piece one "a".
  qsizetype suffix = 0;
  while (suffix < prev.size() - prefix && suffix < next.size() - prefix &&
         prev[prev.size() - 1 - suffix] == next[next.size() - 1 - suffix]) {
    ++suffix;
  }
  const QString piece = next.mid(prefix, next.size() - prefix - suffix);
  QString kept;
  for (QChar c : piece) {
    if (is_alphanumeric_name_char(c)) kept += c;
  }
  const int dropped = static_cast<int>(piece.size() - kept.size());
  if (dropped == 0) return next;
  if (cursor > prefix) cursor = std::max(static_cast<int>(prefix), cursor - dropped);
  return next.left(prefix) + kept + next.right(suffix);
}

QValidator::State TextInputFilter::validate(QString& input, int& pos) const {
  if (filter_type_ == QLatin1String("alphanumeric")) input = filter_inserted_piece(last_, input, pos);
  // Keeps the filtered text, so the next comparison starts from what the field really shows.
  last_ = input;
  return Acceptable;
}

void TextInputFilter::set_filter_type(const QString& t) {
  if (t == filter_type_) return;
  filter_type_ = t;
  emit filter_type_changed();
  emit changed();
}

}  // namespace velquist
