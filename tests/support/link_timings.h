#pragma once
// The link's waits shortened for tests: the fake logger answers at once, so a test need not sit out the
// real bounds of a serial or Wi-Fi link.
#include "api/lgxapi.h"
#include "comms/serial/serial_comms.h"
#include "comms/socket/socket_comms.h"

namespace velquist::test {

inline SerialCommsTimings fast_serial_timings() {
  SerialCommsTimings t;
  t.CONNECT_TIMEOUT = 0.05;
  t.DEFAULT_TIMEOUT = 0.02;
  t.QUEUE_FULL_TIMEOUT = 0.2;
  t.WRITER_WAIT = 0.02;
  t.WORKER_ERROR_PAUSE = 0.01;
  return t;
}

// The Wi-Fi transport's (a search still waits up to a second for each logger's version).
inline SocketCommTimings fast_socket_timings() {
  SocketCommTimings t;
  t.CONNECT_TIMEOUT = 0.05;
  t.DEFAULT_TIMEOUT = 0.02;
  t.INITIAL_CONNECTION_TIMEOUT = 1.0;
  t.QUEUE_FULL_TIMEOUT = 0.2;
  t.KEEP_ALIVE_TIMEOUT_S = 0.2;
  t.WRITER_WAIT = 0.02;
  t.WORKER_ERROR_PAUSE = 0.01;
  return t;
}

inline LgxApiTimings fast_api_timings() {
  LgxApiTimings t;
  t.DEFAULT_MSG_RX_TIMEOUT = 0.05;
  t.LONG_MSG_RX_TIMEOUT = 0.5;
  t.AUTODETECT_COOLOFF_TIME = 0.01;
  t.COMMS_KEEP_ALIVE_TIMEOUT = 0.05;
  t.NO_DATA_AVAILABLE_DELAY = 0.005;
  t.COMMAND_SEQUENCE_TIMEOUT = 0.02;
  t.PORT_NOT_OPEN_DELAY = 0.01;
  t.RX_ERROR_DELAY = 0.005;
  t.RX_RECOVERY_DELAY = 0.01;
  return t;
}

// The same with the link's real bound for long replies (configuration reads).
inline LgxApiTimings quick_link_timings() {
  LgxApiTimings t = fast_api_timings();
  t.LONG_MSG_RX_TIMEOUT = LgxApiTimings{}.LONG_MSG_RX_TIMEOUT;
  return t;
}

}  // namespace velquist::test
