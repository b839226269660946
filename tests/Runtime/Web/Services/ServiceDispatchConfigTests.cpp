// The upload settings' defaults and the waits after failed posts.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Web/Services/ServiceDispatchConfig.h"

TEST(ServiceDispatchConfig, DefaultsHaveNoEndpoint)
{
    ServiceDispatchConfig config;
    EXPECT_EQ(config.bodyFormat, uint32_t(kEventBodyArray));
    EXPECT_EQ(config.eventsPerRequest, 1u);
    EXPECT_EQ(config.archiveExpiry, 2592000u);
    EXPECT_EQ(config.continuousLimit, 20u);
    EXPECT_EQ(config.continuousPause, 60u);
    EXPECT_STREQ(config.headerKey.c_str(), "header");
    EXPECT_STREQ(config.commonKey.c_str(), "common");
    EXPECT_STREQ(config.eventsKey.c_str(), "events");
    EXPECT_TRUE(config.arrayUrl.empty());
    EXPECT_TRUE(config.linesUrl.empty());
    EXPECT_TRUE(config.retryDelays.empty());
}

TEST(ServiceDispatchConfig, RetryWaitsMoveOnAndStayAtTheLastDelay)
{
    struct Case
    {
        std::vector<uint32_t> delays;
        std::vector<uint32_t> waits; // after successive failures
        uint32_t first;
    };
    const Case cases[] = {
        {{10, 30, 120}, {30, 120, 120, 120}, 10},
        {{}, {60, 60}, 60},
        {{5}, {5, 5}, 5},
    };
    for (const Case& c : cases)
    {
        ServiceDispatchConfig config;
        for (uint32_t delay : c.delays)
            config.retryDelays.push_back(delay);
        uint32_t index = 0;
        for (uint32_t wait : c.waits)
            EXPECT_EQ(config.NextRetryWait(index), wait) << c.delays.size();
        EXPECT_EQ(config.FirstRetryWait(), c.first);
        // A success puts the index back to 0: the next failure waits the second delay again.
        index = 0;
        EXPECT_EQ(config.NextRetryWait(index), c.waits[0]);
    }
}
