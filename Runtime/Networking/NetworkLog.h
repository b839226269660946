#pragma once

// The networking texts and clock.
//
// NetworkLog formats a text and routes it: a text that begins with
// "Warning:", "Log:" or "Error:" and ends in a line feed is printed at the
// plain console level; any other goes through the engine log with the given
// mode. A sink (tests) sees every text first, from whichever thread logs.
//
// GetNetworkTimeMs is the transport's millisecond clock: the monotonic clock
// as an unsigned 32-bit count that wraps, compared with serial arithmetic.
// Tests replace it with SetNetworkClock.

#include <cstdint>

#include "Runtime/Core/Log/LogMessage.h"

void NetworkLog(uint32_t mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define NETWORK_ERROR(...) NetworkLog(kLogModeError, __VA_ARGS__)
#define NETWORK_WARNING(...) NetworkLog(kLogModeWarning, __VA_ARGS__)

typedef void (*NetworkLogSink)(const char* text);
// Returns the sink it replaces (null for none).
NetworkLogSink SetNetworkLogSink(NetworkLogSink sink);

typedef uint32_t (*NetworkClock)();
uint32_t GetNetworkTimeMs();
// Null restores the monotonic clock. Returns the clock it replaces.
NetworkClock SetNetworkClock(NetworkClock clock);
