#pragma once

// A service's upload settings, filled by the service's owner from its remote
// session configuration, and the rule of the waits after failed posts. No
// endpoint has a default: an empty URL sends nothing.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Web/Services/ServiceEvent.h"

struct ServiceDispatchConfig
{
    ServiceDispatchConfig();

    uint32_t bodyFormat;        // EventBodyFormat
    uint32_t eventsPerRequest;  // 0: every event of a block in one request
    uint32_t archiveExpiry;     // seconds; 0 keeps stored blocks for ever
    uint32_t continuousLimit;   // posts that may follow each other without a pause
    uint32_t continuousPause;   // seconds
    CoreString headerKey;
    CoreString commonKey;
    CoreString eventsKey;
    CoreString arrayUrl;
    CoreString linesUrl;
    dynamic_array<uint32_t> retryDelays; // seconds

    // The wait after a failed post: the retry index moves on by one but not
    // past the last delay, and the wait is the delay there (60 seconds when
    // none is configured).
    uint32_t NextRetryWait(uint32_t& retryIndex) const;
    // The wait that a reset of the retry timers leaves pending.
    uint32_t FirstRetryWait() const;
};
