#pragma once
// The label every piece of lap data carries between data sources, pages, cells and gauges (SourceRef:
// one lap of one session, or the live stream), and the cursor message a chart-like gauge sends when the
// user moves its cursor (MarkerEvent: this lap is now at that sample).
#include "channel/channel_data.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velquist {

class SourceRef final : public ChannelDataSource {
 public:
  // A session of the session store is a whole number; the live stream is the text "live".
  using Session = std::variant<long long, std::string>;
  static inline const std::string LIVE_SESSION = "live";

  SourceRef(long long lap, Session session) : lap_(lap), session_(std::move(session)) {}
  SourceRef(long long lap, const char* session) : lap_(lap), session_(std::string(session)) {}
  template <std::integral T>
  SourceRef(long long lap, T session) : lap_(lap), session_(static_cast<long long>(session)) {}

  // The one reference of the dashboard's live lap: lap 0 of session "live".
  static SourceRef live() { return SourceRef(0, LIVE_SESSION); }

  long long lap() const { return lap_; }
  const Session& session() const { return session_; }
  // The session id, when the session is a stored one.
  std::optional<long long> session_id() const;

  // "<lap>_<session>": "3_12", "0_live". The key of the stored-session source's per-lap caches.
  std::string to_string() const override;
  // Gauges recognise the live lap by "live" occurring in the text form.
  bool is_live() const { return to_string().find(LIVE_SESSION) != std::string::npos; }

  std::size_t hash() const;
  bool operator==(const SourceRef& o) const { return lap_ == o.lap_ && session_ == o.session_; }
  bool operator!=(const SourceRef& o) const { return !(*this == o); }

 private:
  long long lap_;
  Session session_;
};

using SourceRefPtr = std::shared_ptr<const SourceRef>;

// The lap a series belongs to, when its source is a SourceRef; null otherwise.
const SourceRef* source_ref_of(const ChannelData& data);
// The same as a value: a series without a SourceRef counts as lap 0 of no session.
SourceRef lap_ref_of(const ChannelData& data);

// The index of a lap at a moment before its first sample (a lap recorded only from after its line): the
// lap has no sample there, so its read-outs show no value and its position moves no cursor. Cursor
// positions and playback indexes carry it like any index; a gauge without read-outs ignores it.
inline constexpr long long NO_SAMPLE_INDEX = -1;

// Cursor position of one lap under a gauge's cursor. Chart gauges keep one per plotted lap and channel
// and overwrite data_index in place as the cursor moves.
struct MarkerEvent {
  MarkerEvent(std::optional<long long> index, SourceRef ref) : data_index(index), sourceref(std::move(ref)) {}
  // Empty when the cursor lies past the lap's last sample; such an event moves nothing. NO_SAMPLE_INDEX
  // when it lies before the lap's first sample.
  std::optional<long long> data_index;
  SourceRef sourceref;
};

}  // namespace velquist

template <>
struct std::hash<velquist::SourceRef> {
  std::size_t operator()(const velquist::SourceRef& r) const noexcept { return r.hash(); }
};
