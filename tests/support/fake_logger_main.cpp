// velquist-fake-logger: serves the default fake logger on a pseudo-terminal until interrupted.
// Prints the port path on the first line, so a script can point the application at it.
// With a file argument it serves the whole configuration in that file (reply name -> section, as in
// tests/fixtures/config/lgxcfg_rich.logger.json).
#include "support/fake_logger.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the serving thread starts, so it inherits the mask

  using velquist::test::FakeLogger;
  FakeLogger script = argc > 1 ? FakeLogger::with_configuration(
                                     velquist::json::parse_lenient(velquist::json::read_file(argv[1])))
                               : FakeLogger::with_default_script();
  velquist::test::FakeLoggerPty pty(script);
  std::printf("%s\n", pty.path().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
