#pragma once
// The system's reasons as the program quotes them: in English whatever the user's locale, as the program's
// own texts are (the toolkit sets the C library's messages to the user's language at start). Any thread.
#include <string>
#include <system_error>

namespace velquist {

// The C library's text for an errno value.
std::string system_error_text(int error);
// The same for an error code of the system (a file system call's); another category's own message.
std::string system_error_text(const std::error_code& error);

}  // namespace velquist
