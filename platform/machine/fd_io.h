// Descriptor I/O that the console, the chat's screen save and the sysop's client share.
#pragma once
#include <cstddef>

namespace pc {

// Writes all of data to fd, retrying interrupted writes and waiting up to a second for a full
// non-blocking descriptor; false (errno set) when it fails.
bool WriteFully(int fd, const char* data, size_t n);

}  // namespace pc
