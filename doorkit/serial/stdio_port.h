// The standard-input/output backend on any pair of descriptors, for tests that hand it pipes,
// sockets or a pseudo-terminal instead of the BBS's connection.
#pragma once

#include <memory>

#include "doorkit/serial/serial_port.h"

namespace gramble::serial {

// The descriptors stay the caller's: the port never closes them.
std::unique_ptr<SerialPort> MakeStdioPortOn(Clock& clock, int in_fd, int out_fd,
                                            int stall_limit_ms);

}  // namespace gramble::serial
