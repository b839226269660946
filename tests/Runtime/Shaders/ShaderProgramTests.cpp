// Variant scoring, the per-request cache, exclusion of unsupported variants,
// lazy GPU program creation and variant removal.

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "ShaderTestSupport.h"

namespace
{
// A Direct3D 11 device whose programs are built by the test factory: code
// "bad..." makes an unsupported program. Programs are counted.
class ProgramDevice : public shadertest::ScopedRendererDevice
{
public:
    ProgramDevice() : ScopedRendererDevice(kGfxRendererD3D11, 5)
    {
        s_Created = 0;
        SetGpuProgramFactory(kGpuProgramD3D11Vertex, &Factory);
    }
    ~ProgramDevice() override { SetGpuProgramFactory(kGpuProgramD3D11Vertex, nullptr); }

    static inline int s_Created = 0;

private:
    static GpuProgram* Factory(GpuProgramClass programClass, int32_t, const void* source, size_t size, void*)
    {
        ++s_Created;
        GpuProgram* program = ORVEX_NEW(GenericGpuProgram, kMemGfxDevice, programClass, size);
        if (size >= 3 && std::memcmp(source, "bad", 3) == 0)
            program->m_Error = 1;
        return program;
    }
};

constexpr int32_t kVertexType = 15;

ShaderKeywordBits Set(std::initializer_list<int32_t> keywords)
{
    ShaderKeywordBits bits;
    for (int32_t keyword : keywords)
        bits.Enable(keyword);
    return bits;
}

ShaderSubProgram* Variant(const ShaderKeywordBits& keywords, const char* code = "ok")
{
    return ORVEX_NEW(ShaderSubProgram, kMemShader, "Test", kVertexType, reinterpret_cast<const uint8_t*>(code),
                     static_cast<uint32_t>(std::strlen(code)), nullptr, keywords);
}

class ShaderProgramTest : public ShaderFixture
{
protected:
    ShaderProgram* Program(std::initializer_list<std::pair<ShaderKeywordBits, const char*>> variants)
    {
        ShaderProgram* program = ORVEX_NEW(ShaderProgram, kMemShader, variants.size(), 1);
        program->SetGpuProgramID(0);
        for (const auto& variant : variants)
            program->AddSubProgram(Variant(variant.first, variant.second));
        m_Program = program;
        return program;
    }
    void TearDown() override
    {
        if (m_Program != nullptr)
            m_Program->Release();
        ShaderFixture::TearDown();
    }

    ProgramDevice m_Device;
    ShaderProgram* m_Program = nullptr;
};

enum
{
    A = 40,
    B = 41,
    C = 42
};
} // namespace

TEST_F(ShaderProgramTest, ScoringPrefersSharedKeywordsAndPenalisesUnrequestedOnes)
{
    const struct
    {
        ShaderKeywordBits request;
        std::vector<ShaderKeywordBits> variants;
        int32_t expected;
    } cases[] = {
        {Set({}), {Set({}), Set({A})}, 0},
        {Set({A, B}), {Set({A}), Set({B}), Set({A, B, C})}, 0},
        {Set({A}), {Set({B}), Set({C})}, 0},
        {Set({A, B}), {Set({A, B, C}), Set({B})}, 1},
        {Set({A}), {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindBestMatchingVariant(c.request, c.variants.data(), c.variants.size(), nullptr), c.expected);

    const std::vector<ShaderKeywordBits> variants = {Set({A}), Set({B})};
    dynamic_array<ShaderKeywordBits> excluded(kMemTempAlloc);
    excluded.push_back(Set({A}));
    EXPECT_EQ(FindBestMatchingVariant(Set({A}), variants.data(), 2, &excluded), 1);
    excluded.push_back(Set({B}));
    EXPECT_EQ(FindBestMatchingVariant(Set({A}), variants.data(), 2, &excluded), -1);
}

TEST_F(ShaderProgramTest, ChoicesAreCachedPerRequestAndCreateTheirProgramOnce)
{
    ShaderProgram* program = Program({{Set({}), "ok0"}, {Set({A}), "ok1"}});
    EXPECT_EQ(ProgramDevice::s_Created, 0) << "variants added without programs get them at selection";
    program->GetVariant(1)->GetInputBindings()[3] = 2;
    int32_t status = -1;
    ShaderSubProgram* chosen = program->GetSubProgramForKeywords(Set({A}), nullptr, status);
    ASSERT_EQ(chosen, program->GetVariant(1));
    EXPECT_EQ(status, kShaderVariantNormal);
    ASSERT_NE(chosen->GetGpuProgram(), nullptr);
    EXPECT_TRUE(chosen->GetProgramCode().empty()) << "the code goes once the program exists";
    EXPECT_EQ(chosen->GetGpuProgram()->m_InputBindings[3], 2);
    EXPECT_EQ(chosen->GetGpuProgram()->m_InputBindings[0], -1);
    EXPECT_EQ(program->GetSubProgramForKeywords(Set({A}), nullptr, status), chosen);
    EXPECT_EQ(ProgramDevice::s_Created, 1);
    EXPECT_EQ(program->GetCachedRequestCount(), 1u);

    // Many distinct requests grow the table past its first 32 slots.
    for (int32_t k = 50; k < 100; ++k)
        EXPECT_EQ(program->GetSubProgramForKeywords(Set({k}), nullptr, status), program->GetVariant(0));
    EXPECT_EQ(program->GetCachedRequestCount(), 51u);
    EXPECT_EQ(program->GetSubProgramForKeywords(Set({A}), nullptr, status), chosen);

    ShaderKeywordBits allOnes;
    for (uint32_t& word : allOnes.words)
        word = 0xFFFFFFFFu;
    EXPECT_EQ(program->GetSubProgramForKeywords(allOnes, nullptr, status), program->GetVariant(1));
    EXPECT_EQ(program->GetCachedRequestCount(), 51u) << "the empty-slot marker is never stored";
}

TEST_F(ShaderProgramTest, AnUnsupportedVariantIsReportedOnceThenTheNextBestIsChosen)
{
    ShaderProgram* program = Program({{Set({}), "ok"}, {Set({A}), "bad"}});
    int32_t status = 0;
    ShaderKeywordBits failed;
    ShaderSubProgram* first = program->GetSubProgramForKeywords(Set({A}), &failed, status);
    EXPECT_EQ(first, program->GetVariant(1));
    EXPECT_EQ(status, kShaderVariantUnsupported);
    EXPECT_EQ(failed, Set({A}));
    EXPECT_EQ(program->GetCachedRequestCount(), 0u) << "an unsupported choice is not cached";

    EXPECT_EQ(program->GetSubProgramForKeywords(Set({A}), nullptr, status), program->GetVariant(0));
    EXPECT_EQ(status, kShaderVariantNormal);
    EXPECT_EQ(program->GetCachedRequestCount(), 1u);
}

TEST_F(ShaderProgramTest, WithEveryVariantExcludedTheNullIsCached)
{
    ShaderProgram* program = Program({{Set({A}), "ok"}});
    program->MarkKeywordsUnsupported(Set({A}));
    program->MarkKeywordsUnsupported(Set({A}));
    EXPECT_EQ(program->GetExcludedSets().size(), 1u) << "marking keeps one copy of a set";
    int32_t status = 0;
    EXPECT_EQ(program->GetSubProgramForKeywords(Set({A}), nullptr, status), nullptr);
    EXPECT_EQ(program->GetCachedRequestCount(), 1u);
}

TEST_F(ShaderProgramTest, AProgramWithoutIdAndVariantsLeavesTheCacheAlone)
{
    ShaderProgram* program = Program({});
    program->SetGpuProgramID(-1);
    int32_t status = 5;
    EXPECT_EQ(program->GetSubProgramForKeywords(Set({}), nullptr, status), nullptr);
    EXPECT_EQ(status, kShaderVariantNormal);
    EXPECT_EQ(program->GetCachedRequestCount(), 0u);
}

TEST_F(ShaderProgramTest, RemovingVariantsClearsTheCacheAndSwapsTheLastIntoPlace)
{
    ShaderProgram* program = Program({{Set({A}), "a"}, {Set({B}), "b"}, {Set({A}), "a2"}, {Set({C}), "c"}});
    int32_t status = 0;
    EXPECT_EQ(program->GetSubProgramForKeywords(Set({A}), nullptr, status), program->GetVariant(0));
    dynamic_array<ShaderKeywordBits> remove(kMemTempAlloc);
    remove.push_back(Set({A}));
    EXPECT_TRUE(program->ContainsAnyVariant(remove));
    program->RemoveVariants(remove);
    EXPECT_EQ(program->GetCachedRequestCount(), 0u);
    ASSERT_EQ(program->GetVariantCount(), 2u);
    EXPECT_EQ(program->GetVariantKeywords(0), Set({C}));
    EXPECT_EQ(program->GetVariantKeywords(1), Set({B}));
    EXPECT_FALSE(program->ContainsAnyVariant(remove));
    EXPECT_EQ(program->GetSubProgramForKeywords(Set({A}), nullptr, status), program->GetVariant(0))
        << "chosen again after the removal: {C} before {B}";
}

TEST_F(ShaderProgramTest, AddingAVariantWhoseProgramFailedExcludesItsKeywords)
{
    ShaderProgram* program = Program({});
    ShaderSubProgram* failing = Variant(Set({kKeywordShadowsDepth}), "bad");
    failing->EnsureGpuProgram();
    program->AddSubProgram(failing);
    EXPECT_TRUE(program->ReceivedVariant());
    EXPECT_EQ(program->GetVariantCount(), 0u);
    EXPECT_EQ(program->GetExcludedSets().size(), 1u);

    program->AddSubProgram(Variant(Set({kKeywordShadowsCube})));
    program->UpdateShadowVariantFlag();
    EXPECT_TRUE(program->HasShadowVariants());
}

// Lookups without a lock while other threads insert and the table grows:
// every thread gets the variant the scoring chooses for its request.
TEST_F(ShaderProgramTest, CacheLookupsFromSeveralThreadsAgreeWithTheScoringWhileTheTableGrows)
{
    ShaderProgram* program = ORVEX_NEW(ShaderProgram, kMemShader, 16, 1);
    program->SetGpuProgramID(0);
    for (int32_t k = 0; k < 16; ++k)
        program->AddSubProgram(Variant(Set({k, k + 16})));
    m_Program = program;
    // Created here: worker threads have no device.
    for (uint32_t i = 0; i < program->GetVariantCount(); ++i)
        program->GetVariant(i)->EnsureGpuProgram();
    std::vector<ShaderKeywordBits> requests;
    std::vector<ShaderSubProgram*> expected;
    for (int32_t r = 0; r < 400; ++r)
    {
        requests.push_back(Set({r % 16, 32 + r % 25, 64 + r / 25}));
        std::vector<ShaderKeywordBits> sets;
        for (uint32_t i = 0; i < program->GetVariantCount(); ++i)
            sets.push_back(program->GetVariantKeywords(i));
        const int32_t best = FindBestMatchingVariant(requests.back(), sets.data(), sets.size(), nullptr);
        expected.push_back(program->GetVariant(uint32_t(best)));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 3; ++round)
                    for (size_t r = 0; r < requests.size(); ++r)
                    {
                        const size_t at = (r * 7 + size_t(t) * 101) % requests.size();
                        int32_t status = 0;
                        if (program->GetSubProgramForKeywords(requests[at], nullptr, status) != expected[at])
                            ++wrong;
                    }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(program->GetCachedRequestCount(), requests.size());
}
