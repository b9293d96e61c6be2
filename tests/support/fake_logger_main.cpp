// velquist-fake-logger: serves the default fake logger on a pseudo-terminal until interrupted.
// Prints the port path on the first line, so a script can point the application at it.
#include "support/fake_logger.h"

#include <csignal>
#include <cstdio>

int main() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the serving thread starts, so it inherits the mask

  velquist::test::FakeLoggerPty pty(velquist::test::FakeLogger::with_default_script());
  std::printf("%s\n", pty.path().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
