/*
 * Gives lap references their text key and hash, and recovers the reference from a series, whose
 * source is held by base pointer.
 */
#include "channel/source_ref.h"

namespace velquist {

std::optional<long long> SourceRef::session_id() const {
  if (const auto* id = std::get_if<long long>(&session_)) return *id;
  return std::nullopt;
}

std::string SourceRef::to_string() const {
  const std::string session =
      std::holds_alternative<long long>(session_) ? std::to_string(std::get<long long>(session_)) : std::get<std::string>(session_);
  return std::to_string(lap_) + "_" + session;
}

std::size_t SourceRef::hash() const {
  // Hash of the pair: equal references hash alike; (1, 5) and (5, 1) differ.
  const std::size_t h1 = std::hash<long long>{}(lap_);
  const std::size_t h2 = std::hash<Session>{}(session_);
  return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
}

// The result is borrowed from data.source and must not outlive it; a null source or one of another
// type gives null, which lap_ref_of turns into a value.
const SourceRef* source_ref_of(const ChannelData& data) {
  return dynamic_cast<const SourceRef*>(data.source.get());
}

SourceRef lap_ref_of(const ChannelData& data) {
  const SourceRef* ref = source_ref_of(data);
  return ref ? *ref : SourceRef(0, "");
}

}  // namespace velquist
