// One scripting domain for the whole suite: the runtime can be initialised only
// once per process.

#include <gtest/gtest.h>

#include <cstdlib>

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>

namespace
{
class MonoTestDomain : public testing::Environment
{
public:
    void SetUp() override
    {
        // The Boehm collector works with preemptive thread suspension only;
        // the runtime's default (hybrid) aborts once managed code builds an
        // exception's stack trace text.
        setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
        mono_config_parse(nullptr);
        m_Domain = mono_jit_init_version("Orvex Test Root Domain", "v4.0.30319");
        ASSERT_NE(m_Domain, nullptr);
    }

    // The domain lives until the process ends: a runtime shut down here waits
    // seconds for its own threads and cannot be started again anyway.

private:
    MonoDomain* m_Domain = nullptr;
};

testing::Environment* const s_MonoDomain = testing::AddGlobalTestEnvironment(new MonoTestDomain);
} // namespace
