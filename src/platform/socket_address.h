// A socket address written as text, read without any name resolution.
#pragma once

#include <string_view>

#include "common/result.h"
#include "platform/net.h"

namespace varnek::platform {

// "1.2.3.4:22" or "[::1]:22"; anything else (a host name included) fails with
// "invalid socket address syntax".
Result<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace varnek::platform
