// The one receive of a TCP stream, shared by its own reads and those of a TLS stream over it.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/net.h"

namespace varnek::platform {

// One recv from stream that waits no longer than the stream's read deadline, when it has one.
// Answers recv's result; on failure errno holds the socket error, ETIMEDOUT for a time-out.
ssize_t receive_from_stream(const TcpStream& stream, void* buffer, std::size_t size);

}  // namespace varnek::platform
