#include "Runtime/Web/Services/ServiceDispatchConfig.h"

namespace
{
constexpr uint32_t kDefaultRetryWait = 60;
}

ServiceDispatchConfig::ServiceDispatchConfig()
    : bodyFormat(kEventBodyArray), eventsPerRequest(1), archiveExpiry(2592000), continuousLimit(20),
      continuousPause(60), headerKey("header", kMemCloudService), commonKey("common", kMemCloudService),
      eventsKey("events", kMemCloudService), arrayUrl(kMemCloudService), linesUrl(kMemCloudService),
      retryDelays(kMemCloudService)
{
}

uint32_t ServiceDispatchConfig::NextRetryWait(uint32_t& retryIndex) const
{
    if (retryDelays.empty())
        return kDefaultRetryWait;
    if (retryIndex + 1 < retryDelays.size())
        ++retryIndex;
    else
        retryIndex = uint32_t(retryDelays.size() - 1);
    return retryDelays[retryIndex];
}

uint32_t ServiceDispatchConfig::FirstRetryWait() const
{
    return retryDelays.empty() ? kDefaultRetryWait : retryDelays[0];
}
