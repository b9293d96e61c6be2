#include "f4_loader/fw_update.h"

#include "ihextools/ihextools.h"
#include "util/log.h"

#include <cstdio>

namespace velquist {

// ---------------------------------------------------------------- XBVCSerialEP

XBVCSerialEP::XBVCSerialEP(std::string port, int timeout_ms)
    : XBVCEdgePoint(timeout_ms), port_(std::move(port)), connection_(SerialPortLister{}, 0) {}

XBVCSerialEP::~XBVCSerialEP() {
  stop();
  disconnect();
}

void XBVCSerialEP::connect() {
  connection_.open(port_);
  try {
    connection_.set_baud_rate(BAUD_RATE);
  } catch (...) {
    connection_.close();
    throw;
  }
}

void XBVCSerialEP::disconnect() {
  try {
    connection_.close();
  } catch (const std::exception& e) {
    vlog::debug("XBVC: closing {} failed: {}", port_, e.what());
  }
}

std::string XBVCSerialEP::_read(std::size_t n) { return connection_.read_bytes(n, POLL_INTERVAL); }

void XBVCSerialEP::_write(std::string_view bytes) { connection_.write(bytes); }

// ---------------------------------------------------------------- FwUpdater

FwUpdater::FwUpdater(Options options) : options_(std::move(options)) {
  std::string banner = "FWUpdater ";
  banner.append(VERSION);
  log(banner);
}

void FwUpdater::log(const std::string& text) const {
  const std::string line = "FwUpdater: " + text;
  if (options_.logger) {
    options_.logger(line);
  } else {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

void FwUpdater::register_progress_callback(std::function<void(double)> callback) { progress_callback_ = std::move(callback); }

void FwUpdater::progress(double percent) const {
  if (progress_callback_) progress_callback_(percent);
}

std::unique_ptr<xbvc::XBVCEdgePoint> FwUpdater::make_endpoint(const std::string& port) const {
  if (options_.endpoint_factory) return options_.endpoint_factory(port, options_.timeout_ms);
  return std::make_unique<XBVCSerialEP>(port, options_.timeout_ms);
}

std::optional<xbvc::Message> FwUpdater::ask_port(const std::string& port, std::uint32_t command, std::uint32_t reply) const {
  std::unique_ptr<xbvc::XBVCEdgePoint> ep;
  std::optional<xbvc::Message> answer;
  try {
    ep = make_endpoint(port);
    ep->connect();
    ep->start();
    ep->flush();
    answer = ep->send(xbvc::Message(command), reply);
  } catch (const std::exception& e) {
    vlog::debug("FwUpdater: {} did not answer: {}", port, e.what());
    answer.reset();
  }
  if (ep) {
    ep->stop();
    ep->disconnect();
  }
  return answer;
}

std::optional<std::string> FwUpdater::scan_for_device() {
  std::vector<std::string> ports;
  if (options_.first_port) ports.push_back(*options_.first_port);
  try {
    for (auto& port : options_.lister ? options_.lister() : std::vector<std::string>{}) {
      if (port != options_.first_port) ports.push_back(std::move(port));
    }
  } catch (const std::exception& e) {
    vlog::warning("FwUpdater: listing serial ports failed: {}", e.what());
  }
  log("Searching for an active bootloader");
  for (const auto& port : ports) {
    log("Trying " + port);
    if (!ask_port(port, xbvc::ping_command, xbvc::ping_response)) {
      if (port == options_.first_port) end_logger_line(port);
      continue;
    }
    std::string version = UNKNOWN_VERSION;
    if (auto v = ask_port(port, xbvc::get_version_command, xbvc::get_version_response)) {
      version = std::to_string(v->get("major")) + "." + std::to_string(v->get("minor")) + "." + std::to_string(v->get("bugfix"));
    }
    log("Found bootloader ver: " + version + " on: " + port);
    return port;
  }
  return std::nullopt;
}

void FwUpdater::end_logger_line(const std::string& port) const {
  // No bootloader answered on the logger's own port: the logger may still run its firmware there (its reset
  // into the bootloader failed), and it took the pings for the start of a command line. A line end makes it
  // drop them, so the link's first command once the update gives up is read whole. A bootloader that comes
  // up later drops the byte with the flush before its next command.
  try {
    SerialConnection connection(SerialPortLister{}, 0);
    connection.open(port);
    connection.set_baud_rate(XBVCSerialEP::BAUD_RATE);
    connection.write("\r");
    connection.close();
  } catch (const std::exception& e) {
    vlog::debug("FwUpdater: could not end the line on {}: {}", port, e.what());
  }
}

void FwUpdater::update_firmware(const std::string& filepath, const std::string& port) {
  auto ep = make_endpoint(port);
  ep->connect();
  auto finish = [&] {
    ep->stop();
    ep->disconnect();
  };
  try {
    ep->start();
    const auto words = ihextools::load_ihex(filepath).get_u32_list();
    if (words.empty()) throw FirmwareUpdateError("The firmware image holds no data");
    // A chunk is a run of consecutive words: a gap in the image starts a new chunk at its own address.
    std::vector<std::vector<ihextools::AddressWord>> chunk_list;
    for (const auto& w : words) {
      if (chunk_list.empty() || chunk_list.back().size() == CHUNK_WORDS || chunk_list.back().back().first + 4 != w.first) {
        chunk_list.emplace_back();
      }
      chunk_list.back().push_back(w);
    }
    log("Updating firmware...");
    const auto total = static_cast<double>(chunk_list.size());
    std::size_t remaining = chunk_list.size();
    for (const auto& chunk : chunk_list) {
      if (options_.cancelled && options_.cancelled()) throw FirmwareUpdateError("Firmware update cancelled");
      xbvc::Message cmd(xbvc::flash_command);
      cmd.set("offset", chunk.front().first);
      cmd.set("data_len", static_cast<std::int64_t>(chunk.size()));
      for (std::size_t k = 0; k < chunk.size(); ++k) cmd.set("data", chunk[k].second, k);
      progress(100.0 - static_cast<double>(remaining) / total * 100.0);
      auto reply = ep->send(cmd, xbvc::flash_response);
      if (!reply) {
        // The chunk counts as unwritten: it goes again, once the endpoint has let its late reply (if it
        // comes) pass, and only a reply to this second send confirms it. Every later chunk still waits for
        // a reply of its own, so no chunk is taken as written on another's reply.
        ep->flush();
        reply = ep->send(cmd, xbvc::flash_response);
        if (!reply) throw FirmwareUpdateError("Error flashing device, no response!");
      }
      if (reply->get("error") != 0) {
        throw FirmwareUpdateError("Error flasing device, got error:" + std::to_string(reply->get("error")));
      }
      --remaining;
    }
    progress(100.0);
    log("");
    log("Verifying firmware");
    auto verify = ep->send(xbvc::Message(xbvc::verify_command), xbvc::verify_response);
    // A verify reply that comes late may be a good one, but nothing confirmed the image: the update fails.
    if (!verify) {
      throw FirmwareUpdateError(
          "Error validating flash on device, no response! The device did not confirm the firmware in time, so the "
          "update counts as failed even if the firmware was written. Please update again");
    }
    if (verify->get("error") != 0) throw FirmwareUpdateError("Error validating flash on device. Updgrade failed");
    log("Firmware was valid!");
    auto run = ep->send(xbvc::Message(xbvc::run_command), xbvc::run_response);
    if (!run) {
      log("Bootload did not respond to run command, probably running anyway");
    } else if (run->get("error") == 0) {
      log("Starting firmware");
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace velquist
