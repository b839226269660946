/*
 * Gives a test a device of its own: SetUp makes m_Device the calling thread's device and TearDown
 * puts the former one back, so code that asks for the current device in between writes its
 * built-in shader parameters there. The helpers then look those values up by name. The shader name
 * table may exist already, so m_OwnNames records whether SetUp created it and TearDown has to
 * destroy it.
 */
#pragma once

// A null device as the current thread's, the shader name table, and light
// records built in place, for the per-node lighting, light value and
// per-object light list tests.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Shaders/FastPropertyName.h"

class LightingInputsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
    }
    void TearDown() override
    {
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        SetGfxDeviceForCurrentThread(m_Previous);
    }

    BuiltinShaderParamValues& Builtins() { return m_Device.GetBuiltinParamValues(); }
    Vector4f BuiltinVector(const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        // NaN is not near any number, so when the name leaves index at -1 a following ExpectVector
        // fails on all four components too.
        return index >= 0 ? Builtins().vectors[index] : Vector4f(NAN, NAN, NAN, NAN);
    }
    Matrix4x4f& BuiltinMatrix(const char* name)
    {
        int32_t index = 0;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, index)) << name;
        return Builtins().matrices[index];
    }
    BuiltinTextureValue& BuiltinTexture(const char* name)
    {
        int32_t index = 0;
        EXPECT_TRUE(FindBuiltinTextureParam(name, index)) << name;
        return Builtins().textures[index];
    }

    // A light of `type` at `position` looking along +z, derived values
    // computed.
    static void MakeLight(LightRenderData& light, int32_t type, const Vector3f& position, float range = 10.0f)
    {
        light.m_Type = type;
        light.m_Range = range;
        light.m_LocalToWorld.SetTranslate(position);
        // For a pure translation the inverse is the negated one: a light at (0, 0, 5) gets (0, 0,
        // -5) here. Type, range and both matrices must be in place before the derived values are
        // computed.
        light.m_WorldToLocal.SetTranslate(-position);
        light.UpdateDerivedData();
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    bool m_OwnNames = false;
};

inline void ExpectVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}
