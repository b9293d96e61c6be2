// Bytes from the bootloader as the firmware update's endpoint receives them: its receive thread cuts them
// into frames at 0x00 (dropping overlong ones), unstuffs each (COBS), decodes the message and hands it to
// the handlers, which read every field. A decoded message encodes to an envelope that decodes to it again.
// One endpoint serves every input (its threads are slow to stop); two 0x00 after each input end whatever
// frame or resynchronisation it left, so no input depends on an earlier one.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "f4_loader/xbvc.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace velquist::fuzz {

namespace {

class FuzzBootloaderLink : public xbvc::XBVCEdgePoint {
 public:
  FuzzBootloaderLink() {
    for (std::uint32_t id = xbvc::flash_command; id <= xbvc::get_version_response; ++id) {
      register_handler([](const xbvc::Message& m) { read_message(m); }, id);
    }
    start();
  }
  ~FuzzBootloaderLink() override { stop(); }

  void connect() override {}
  void disconnect() override {}

  // Hands the bytes to the receive thread and returns once it has taken all of them in.
  void deliver(std::string bytes) {
    std::unique_lock lock(mutex_);
    pending_ = std::move(bytes);
    pos_ = 0;
    taken_ = false;
    arrived_.notify_all();
    taken_cv_.wait(lock, [this] { return taken_; });
  }

 protected:
  std::string _read(std::size_t n) override {
    std::unique_lock lock(mutex_);
    // The receive thread asks again only once it has handled every byte it was given.
    if (handed_ && pos_ == pending_.size()) {
      handed_ = false;
      taken_ = true;
      taken_cv_.notify_all();
    }
    arrived_.wait_for(lock, std::chrono::milliseconds(20), [this] { return pos_ < pending_.size(); });
    if (pos_ >= pending_.size()) return "";
    std::string chunk = pending_.substr(pos_, n);
    pos_ += chunk.size();
    handed_ = true;
    return chunk;
  }
  void _write(std::string_view) override {}

 private:
  static void read_message(const xbvc::Message& m) {
    const xbvc::MessageSpec* spec = xbvc::message_spec(m.msg_id());
    if (!spec) invariant_broken("a message of an unknown id was handed on");
    const auto again = xbvc::Message::decode(m.encode());
    if (!again || again->msg_id() != m.msg_id()) invariant_broken("a decoded message does not decode again");
    for (const auto& field : spec->fields) {
      if (m.values(field.name).size() != field.count) invariant_broken("a field of the wrong length");
      if (again->values(field.name) != m.values(field.name)) invariant_broken("a decoded message encodes otherwise");
    }
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable taken_cv_;
  std::string pending_;
  std::size_t pos_ = 0;
  bool handed_ = false;
  bool taken_ = true;
};

std::unique_ptr<FuzzBootloaderLink>& bootloader_link() {
  static std::unique_ptr<FuzzBootloaderLink> link;
  return link;
}

}  // namespace

int fuzz_bootloader(const std::uint8_t* data, std::size_t size) {
  auto& link = bootloader_link();
  if (!link) link = std::make_unique<FuzzBootloaderLink>();
  std::string bytes(text_of(data, size));
  bytes.append(2, '\0');
  link->deliver(std::move(bytes));
  return 0;
}

void release_bootloader() { bootloader_link().reset(); }

}  // namespace velquist::fuzz
