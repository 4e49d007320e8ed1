// A TCP listener on the loopback at a free port, and connections to it, for tests of the
// sockets a host hands over.
#pragma once
#include <cstdint>

namespace test {

// The listener's descriptor (close-on-exec), or -1; port gets its port.
int LoopbackListener(uint16_t& port);
// A connection to the port; inheritable (no close-on-exec) when asked, as a door's handle.
int ConnectLoopback(uint16_t port, bool inheritable);

}  // namespace test
