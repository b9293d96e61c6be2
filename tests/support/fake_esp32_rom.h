#pragma once
// A scripted ESP32 ROM serial bootloader: SLIP-framed packets (0xC0 ends, 0xDB escapes), commands
// 0x00 op len(u16) checksum(u32) data, answers 0x01 op len(u16) value(u32) data ending in four status
// bytes (0 = success, then the error code), integers little-endian. It answers only after a valid sync,
// keeps what is flashed by address and records every command.
#include "support/fake_logger.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velquist::test {

struct RomFlashBegin {
  std::uint32_t erase_size = 0;
  std::uint32_t packets = 0;
  std::uint32_t packet_size = 0;
  std::uint32_t offset = 0;
};

struct RomFlashData {
  std::uint32_t seq = 0;
  std::uint32_t size = 0;
};

class FakeEsp32Rom : public PtyByteHandler {
 public:
  static constexpr std::uint32_t ESP32_MAGIC = 0x00F01D83;

  std::vector<FakeOutput> feed(std::string_view bytes) override;

  // false: the chip runs its application and answers nothing.
  void set_in_bootloader(bool on);
  void set_chip_magic(std::uint32_t magic);
  // The flash packet of this sequence number is answered with the error code.
  void fail_flash_data(std::uint32_t seq, std::uint8_t error);
  // Answers to one sync (the real ROM answers several times).
  void set_sync_answers(int n);

  std::vector<std::uint8_t> ops() const;  // every command op received after the sync, in order
  std::vector<RomFlashBegin> flash_begins() const;
  std::vector<RomFlashData> flash_data() const;
  std::vector<std::uint32_t> flash_end_flags() const;
  int bad_checksums() const;
  // The bytes written from `from`, `length` long, 0xFF where nothing was written.
  std::string flash(std::uint32_t from, std::size_t length) const;
  bool synced() const;

 private:
  std::vector<FakeOutput> handle(const std::string& packet);
  static std::string answer(std::uint8_t op, std::uint32_t value, std::uint8_t status = 0, std::uint8_t error = 0);

  mutable std::mutex mutex_;
  std::string packet_;
  bool in_packet_ = false;
  bool escape_ = false;
  bool in_bootloader_ = true;
  bool synced_ = false;
  int sync_answers_ = 3;
  std::uint32_t magic_ = ESP32_MAGIC;
  std::map<std::uint32_t, std::uint8_t> fail_seq_;
  std::vector<std::uint8_t> ops_;
  std::vector<RomFlashBegin> begins_;
  std::vector<RomFlashData> data_;
  std::vector<std::uint32_t> end_flags_;
  int bad_checksums_ = 0;
  std::map<std::uint32_t, std::uint8_t> flash_;
};

class FakeEsp32RomPty {
 public:
  FakeEsp32RomPty() : pty_(rom_) {}
  const std::string& path() const { return pty_.path(); }
  FakeEsp32Rom& rom() { return rom_; }
  void send_raw(std::string bytes, double delay = 0) { pty_.send_raw(std::move(bytes), delay); }

 private:
  FakeEsp32Rom rom_;
  PtyFrontEnd pty_;
};

}  // namespace velquist::test
