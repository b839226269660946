#pragma once

// The current user's internet settings. GetCurrentUserProxyList answers the
// proxy list as the system's settings give it, UTF-16, in the form
// "http=HOST:PORT;https=HOST:PORT". On this machine it is built from the
// http_proxy and https_proxy environment variables (a scheme prefix such as
// "http://" and a trailing "/" are taken off): either entry is left out when
// its variable is unset or empty, and there is no list when both are.
//
// Threading: no shared state.

#include <cstdint>
#include <vector>

namespace win32
{
bool GetCurrentUserProxyList(std::vector<uint16_t>& list);
} // namespace win32
