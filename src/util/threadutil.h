#pragma once

namespace velquist {

// The last call of every long-lived worker thread. On Android it detaches the thread from the
// platform runtime; elsewhere it does nothing.
void safe_thread_exit();

}  // namespace velquist
