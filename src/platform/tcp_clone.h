// A second handle to a connected TCP socket, for a library that takes a socket of its own.
#pragma once

#include "common/result.h"
#include "platform/net.h"

namespace varnek::platform {

// Both handles name the same connection; each is closed when its stream is dropped.
Result<TcpStream> clone_tcp(const TcpStream& stream);

}  // namespace varnek::platform
