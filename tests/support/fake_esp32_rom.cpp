/*
 * Plays the chip's side of the serial protocol. Incoming bytes go through feed, which undoes the
 * framing and passes whole packets to handle; handle checks the header, carries out the command
 * and returns replies that answer builds and slip frames. Framing state lasts between calls, so a
 * packet may arrive in pieces. Flash data depends on an earlier flash begin, which says where it
 * goes. One mutex guards the state that test setters and getters share with the packet handling.
 */
#include "support/fake_esp32_rom.h"

namespace velquist::test {

namespace fake_esp32_rom_wire {

// Reads four bytes, lowest first; the caller must know that at + 3 lies inside s. The casts
// through uint8_t keep a byte above 0x7F from spreading its sign: 83 1D F0 00 gives 0x00F01D83.
std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Escapes the two marker bytes so that 0xC0 inside a packet can't be taken for its end: 01 C0 DB
// goes out as C0 01 DB DC DB DD C0.
std::string slip(const std::string& packet) {
  std::string out(1, '\xC0');
  for (char c : packet) {
    if (c == '\xC0') {
      out += "\xDB\xDC";
    } else if (c == '\xDB') {
      out += "\xDB\xDD";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\xC0');
  return out;
}

}  // namespace fake_esp32_rom_wire

using namespace fake_esp32_rom_wire;

std::string FakeEsp32Rom::answer(std::uint8_t op, std::uint32_t value, std::uint8_t status, std::uint8_t error) {
  std::string p;
  p.push_back('\x01');
  p.push_back(static_cast<char>(op));
  // The length counts just the four status bytes behind the value.
  p.push_back('\x04');
  p.push_back('\x00');
  put32(p, value);
  p.push_back(static_cast<char>(status));
  p.push_back(static_cast<char>(error));
  p.append(2, '\0');
  return slip(p);
}

std::vector<FakeOutput> FakeEsp32Rom::feed(std::string_view bytes) {
  // Packets are gathered first and handled once the lock is released, because handle takes the
  // same mutex, which is not recursive.
  std::vector<std::string> packets;
  {
    std::lock_guard lock(mutex_);
    for (char c : bytes) {
      if (c == '\xC0') {
        // A marker after collected bytes ends a packet; one with nothing collected starts or
        // restarts it, so C0 C0 01 C0 yields a single packet.
        if (in_packet_ && !packet_.empty()) {
          packets.push_back(packet_);
          in_packet_ = false;
        } else {
          in_packet_ = true;
        }
        packet_.clear();
        escape_ = false;
        continue;
      }
      if (!in_packet_) continue;
      if (escape_) {
        packet_.push_back(c == '\xDC' ? '\xC0' : '\xDB');
        escape_ = false;
      } else if (c == '\xDB') {
        escape_ = true;
      } else {
        packet_.push_back(c);
      }
    }
  }
  std::vector<FakeOutput> out;
  for (const auto& p : packets) {
    auto a = handle(p);
    out.insert(out.end(), a.begin(), a.end());
  }
  return out;
}

std::vector<FakeOutput> FakeEsp32Rom::handle(const std::string& p) {
  std::lock_guard lock(mutex_);
  if (!in_bootloader_ || p.size() < 8 || p[0] != '\0') return {};
  const auto op = static_cast<std::uint8_t>(p[1]);
  const std::size_t size = static_cast<std::uint8_t>(p[2]) | static_cast<std::size_t>(static_cast<std::uint8_t>(p[3])) << 8;
  const std::uint32_t check = le32(p, 4);
  const std::string data = p.substr(8);
  if (data.size() != size) return {{answer(op, 0, 1, 0x05), 0}};
  if (op == 0x08) {
    // A sync returns before the command is recorded, so it doesn't show up in ops(); wrong sync
    // data gets no answer at all.
    std::string expected = "\x07\x07\x12\x20";
    expected.append(32, '\x55');
    if (data != expected) return {};
    synced_ = true;
    std::vector<FakeOutput> out;
    for (int i = 0; i < sync_answers_; ++i) out.push_back({answer(op, 0), 0});
    return out;
  }
  if (!synced_) return {};
  ops_.push_back(op);
  switch (op) {
    case 0x0A:  // read register
      if (data.size() != 4) return {{answer(op, 0, 1, 0x05), 0}};
      return {{answer(op, le32(data, 0) == 0x40001000 ? magic_ : 0), 0}};
    case 0x0D:  // attach the SPI flash
    case 0x0B:  // SPI flash parameters
      return {{answer(op, 0), 0}};
    case 0x02: {  // flash begin
      if (data.size() != 16) return {{answer(op, 0, 1, 0x05), 0}};
      begins_.push_back({le32(data, 0), le32(data, 4), le32(data, 8), le32(data, 12)});
      return {{answer(op, 0), 0}};
    }
    case 0x03: {  // flash data
      if (begins_.empty() || data.size() < 16) return {{answer(op, 0, 1, 0x06), 0}};
      const std::uint32_t length = le32(data, 0);
      const std::uint32_t seq = le32(data, 4);
      const std::string payload = data.substr(16);
      // The checksum XORs the payload alone, starting from 0xEF: 01 02 gives 0xEC.
      std::uint8_t sum = 0xEF;
      for (char c : payload) sum ^= static_cast<std::uint8_t>(c);
      if (length != payload.size()) return {{answer(op, 0, 1, 0x05), 0}};
      if (sum != check) {
        ++bad_checksums_;
        return {{answer(op, 0, 1, 0x07), 0}};
      }
      // A scripted failure comes after the checksum test and stores nothing. Its entry stays, so
      // sending the packet again fails too.
      if (auto it = fail_seq_.find(seq); it != fail_seq_.end()) return {{answer(op, 0, 1, it->second), 0}};
      const auto& begin = begins_.back();
      // The latest flash begin places the packet: offset 0x10000, packet size 0x400 and sequence 2
      // give address 0x10800.
      const std::uint32_t at = begin.offset + seq * begin.packet_size;
      for (std::size_t k = 0; k < payload.size(); ++k) flash_[at + static_cast<std::uint32_t>(k)] = static_cast<std::uint8_t>(payload[k]);
      data_.push_back({seq, length});
      return {{answer(op, 0), 0}};
    }
    case 0x04:  // flash end
      end_flags_.push_back(data.size() >= 4 ? le32(data, 0) : 0);
      return {{answer(op, 0), 0}};
    default:
      return {{answer(op, 0, 1, 0x05), 0}};
  }
}

void FakeEsp32Rom::set_in_bootloader(bool on) {
  std::lock_guard lock(mutex_);
  in_bootloader_ = on;
}

void FakeEsp32Rom::set_chip_magic(std::uint32_t magic) {
  std::lock_guard lock(mutex_);
  magic_ = magic;
}

void FakeEsp32Rom::fail_flash_data(std::uint32_t seq, std::uint8_t error) {
  std::lock_guard lock(mutex_);
  fail_seq_[seq] = error;
}

void FakeEsp32Rom::set_sync_answers(int n) {
  std::lock_guard lock(mutex_);
  sync_answers_ = n;
}

std::vector<std::uint8_t> FakeEsp32Rom::ops() const {
  std::lock_guard lock(mutex_);
  return ops_;
}

std::vector<RomFlashBegin> FakeEsp32Rom::flash_begins() const {
  std::lock_guard lock(mutex_);
  return begins_;
}

std::vector<RomFlashData> FakeEsp32Rom::flash_data() const {
  std::lock_guard lock(mutex_);
  return data_;
}

std::vector<std::uint32_t> FakeEsp32Rom::flash_end_flags() const {
  std::lock_guard lock(mutex_);
  return end_flags_;
}

int FakeEsp32Rom::bad_checksums() const {
  std::lock_guard lock(mutex_);
  return bad_checksums_;
}

std::string FakeEsp32Rom::flash(std::uint32_t from, std::size_t length) const {
  std::lock_guard lock(mutex_);
  std::string out(length, '\xFF');
  // Only written addresses are in the map, so gaps keep the filler byte.
  for (auto it = flash_.lower_bound(from); it != flash_.end() && it->first < from + length; ++it) {
    out[it->first - from] = static_cast<char>(it->second);
  }
  return out;
}

bool FakeEsp32Rom::synced() const {
  std::lock_guard lock(mutex_);
  return synced_;
}

}  // namespace velquist::test
