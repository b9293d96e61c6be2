// Lines from the live-telemetry service as the uplink reads them off a real TCP connection on loopback:
// the connection's line reader and parse, its handling of the key's acceptance and of heartbeats
// (acknowledged samples leave the backfill queue, an accepted key with a tick backfills), and every other
// message dispatched to the program's listeners as the cloud link's. The service's end sends the input,
// then a line feed and a marker line; the input is done when the marker arrives or the connection ended.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "telemetry/telemetry_connection.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>

namespace velquist::fuzz {

namespace {

using TelemetryClock = std::chrono::steady_clock;

// The service's end, made once.
std::unique_ptr<QTcpServer>& telemetry_service() {
  static std::unique_ptr<QTcpServer> server;
  return server;
}

// Runs the event loop until the condition holds; a connection on loopback that stalls is a finding.
void telemetry_run_until(const std::function<bool()>& done, const char* what) {
  const auto limit = TelemetryClock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (TelemetryClock::now() > limit) invariant_broken(std::string("telemetry: stalled waiting for ") + what);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

ChannelMetaMap telemetry_fuzz_channels() {
  ChannelMetaMap channels;
  for (const char* name : {"Speed", "RPM"}) {
    ChannelMeta meta;
    meta.from_json(Json{{"nm", name}, {"ut", "kph"}, {"sr", 10}, {"min", 0}, {"max", 300}});
    channels.set(name, meta);
  }
  return channels;
}

struct UplinkSource : MessageSource {
  bool send_api_msg(const Json&) override { return true; }
};

}  // namespace

int fuzz_telemetry(const std::uint8_t* data, std::size_t size) {
  if (!QCoreApplication::instance()) invariant_broken("telemetry: no application object");
  auto& service = telemetry_service();
  if (!service) {
    service = std::make_unique<QTcpServer>();
    if (!service->listen(QHostAddress::LocalHost, 0)) invariant_broken("telemetry: cannot listen on loopback");
  }

  ApiDispatcher dispatcher;
  MessageListeners listeners(dispatcher);
  UplinkSource source;
  bool marker = false;
  bool ended = false;

  auto samples = std::make_shared<SampleQueue>(16);
  auto backfill = std::make_shared<BackfillQueue>();
  for (std::uint64_t tick = 1; tick <= 3; ++tick) {
    TelemetrySample s;
    s.tick = tick;
    s.values.set("Speed", 100.0 + static_cast<double>(tick));
    backfill->put(std::move(s));
  }
  TelemetryTimings timings;
  timings.sample_queue_timeout = 0.02;
  timings.close_flush_timeout = 0.2;
  auto connection = std::make_unique<TelemetryConnection>(
      "127.0.0.1", service->serverPort(), "fuzz-key", telemetry_fuzz_channels(), nullptr,
      [](const std::string&, const std::optional<std::string>&, int) {},
      [&](const Json& message) {
        if (message.contains("fuzz_end")) {
          marker = true;
        } else {
          dispatcher.dispatch_msg(message, &source);
        }
      },
      samples, backfill, 2, timings);
  connection->start_connection([&] { ended = true; });
  if (!service->waitForNewConnection(20000)) invariant_broken("telemetry: the uplink did not connect");
  std::unique_ptr<QTcpSocket> peer(service->nextPendingConnection());
  telemetry_run_until([&] { return connection->is_connected() || ended; }, "the connection");

  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  bytes += "\n{\"fuzz_end\": 1}\n";
  peer->write(bytes);
  peer->flush();
  telemetry_run_until([&] { return marker || ended; }, "the marker line");

  connection->close_connection();
  telemetry_run_until([&] { return ended; }, "the close");
  connection.reset();
  peer->abort();
  peer.reset();
  // What the consumer handed to the event loop before it ended.
  QCoreApplication::sendPostedEvents();
  return 0;
}

void release_telemetry() {
  telemetry_service().reset();
  QCoreApplication::sendPostedEvents();
}

}  // namespace velquist::fuzz
