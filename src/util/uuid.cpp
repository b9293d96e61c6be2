#include "util/uuid.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

namespace velquist {

std::string time_uuid() {
  // 100 ns intervals since 1582-10-15, a random clock sequence and a random node with the multicast bit
  // set (no hardware address is used).
  static std::mt19937_64 rng{std::random_device{}()};
  static std::uint16_t clock_seq = static_cast<std::uint16_t>(rng()) & 0x3fff;
  static std::uint64_t last = 0;
  constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000ULL;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t ts = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
                     kGregorianOffset;
  if (ts <= last) ts = last + 1;  // two identifiers in one tick stay distinct
  last = ts;
  const std::uint64_t node = (rng() & 0xffffffffffffULL) | 0x010000000000ULL;
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(ts & 0xffffffffULL),
                static_cast<unsigned>((ts >> 32) & 0xffff), static_cast<unsigned>(((ts >> 48) & 0x0fff) | 0x1000),
                static_cast<unsigned>(clock_seq | 0x8000), static_cast<unsigned long long>(node));
  return text;
}

}  // namespace velquist
