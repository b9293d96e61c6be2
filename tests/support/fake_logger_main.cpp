// velquist-fake-logger: serves the default fake logger until interrupted.
//   (no option)  on a pseudo-terminal; prints the port path on the first line.
//   --wifi       on 127.0.0.1 TCP port 7223, with its UDP beacon sent to 127.0.0.1 port 7223 once a
//                second; prints "127.0.0.1:7223" on the first line.
//   --live       streams live data when asked (up to 50 samples a second): FakeLogger::with_driving_data,
//                a car on laps of about 90 s from the line of its first.
//   --logging    reports that it logs, so the program records a session of what it streams.
//   FILE         serves the whole configuration in that file (reply name -> section, as in
//                tests/fixtures/config/lgxcfg_rich.logger.json).
// So a script can point the application at it.
#include "support/fake_logger.h"
#include "support/fake_logger_wifi.h"
#include "util/json.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  bool wifi = false;
  bool live = false;
  bool logging = false;
  std::string config_file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wifi") == 0) {
      wifi = true;
    } else if (std::strcmp(argv[i], "--live") == 0) {
      live = true;
    } else if (std::strcmp(argv[i], "--logging") == 0) {
      logging = true;
    } else if (argv[i][0] != '-' && config_file.empty()) {
      config_file = argv[i];
    } else {
      std::fprintf(stderr, "usage: %s [--wifi] [--live] [--logging] [CONFIG.json]\n", argv[0]);
      return 2;
    }
  }

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the serving thread starts, so it inherits the mask

  using namespace velquist::test;
  FakeLogger script = live ? FakeLogger::with_driving_data() : FakeLogger::with_default_script();
  if (logging) script.set_status(FakeLogger::logging_status(1));
  if (!config_file.empty()) {
    script.serve_configuration(velquist::json::parse_lenient(velquist::json::read_file(config_file)));
  }
  std::unique_ptr<FakeLoggerPty> pty;
  std::unique_ptr<FakeLoggerWifi> net;
  if (wifi) {
    net = std::make_unique<FakeLoggerWifi>(script);
    std::printf("127.0.0.1:%d\n", net->tcp_port());
  } else {
    pty = std::make_unique<FakeLoggerPty>(script);
    std::printf("%s\n", pty->path().c_str());
  }
  std::fflush(stdout);

  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
