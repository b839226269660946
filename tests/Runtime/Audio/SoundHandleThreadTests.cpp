// Sound and channel handles copied and dropped on other threads while the
// main thread holds one: the link counts stay exact (run under TSan).

#include "SoundTestSupport.h"

#include <thread>

namespace
{
using namespace soundtest;
using SoundHandleThreadTest = SoundLayerFixture;

TEST_F(SoundHandleThreadTest, HandlesCopiedAndDroppedOnOtherThreadsKeepTheirCounts)
{
    SoundHandle handle = LoadedSine("threads.wav", 0, nullptr, 1.0);
    SoundChannel channel = handle.CreateChannel(false);
    const int32_t soundCount = handle.GetLink()->GetRefCount();
    const int32_t channelCount = channel.GetLink()->GetRefCount();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&handle, &channel]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    SoundHandle copy(handle);
                    SoundChannel channelCopy(channel);
                    SoundHandle another(copy);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(handle.GetLink()->GetRefCount(), soundCount);
    EXPECT_EQ(channel.GetLink()->GetRefCount(), channelCount);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_TRUE(channel.IsValid());
}
} // namespace
