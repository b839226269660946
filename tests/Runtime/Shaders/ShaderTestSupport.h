#pragma once

// The shaders suites' fixture: the object world of EngineFixture, the
// property-name map (made here unless it exists) and a fresh shader module
// (keyword table and tag registry) per test, and the colour space the test
// chooses (gamma until set).

#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Support/EngineFixture.h"

class ShaderFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        SetColorSpace(kGammaColorSpace);
    }
    void TearDown() override
    {
        SetActiveColorSpaceProvider(nullptr);
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        StopObjectModel();
    }

    static int32_t Id(const char* name) { return GetPropertyNameId(name); }

    static void SetColorSpace(int space)
    {
        s_Space = space;
        SetActiveColorSpaceProvider([] { return s_Space; });
    }

private:
    static inline int s_Space = kGammaColorSpace;
    bool m_OwnNames = false;
};
