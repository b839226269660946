#pragma once

// Fixtures of the Vulkan suites. Both point the loader at Mesa's software
// device (unless VK_ICD_FILENAMES is set). A machine without that device or
// without the loader skips the device tests, saying so; with both present a
// device that cannot be made is a failure.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "VulkanShaderModule.h"
#include "VulkanSoftwareDevice.h"

// A name table of the tests' own behind the device hooks (the shader layer
// is not part of this suite): ids in order of first use.
int32_t TestIntern(const char* name);
const char* TestNameText(int32_t id);
// The parameter name of an expression text: base64, then 'X', '+', '/' and
// '=' written as "XX", "XA", "XB" and "XC".
std::string ExpressionName(const std::string& text);


// The context made step by step (library, instance, entry points, device,
// three frame fences), torn down after the test.
class VulkanContextTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    VKContext& Context() { return GetVKContext(); }
    bool m_Made = false;
};

// The core device made by the factory, destroyed after the test.
class VulkanDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    GfxDeviceVK& Device() { return *m_Device; }
    GfxDeviceVK* m_Device = nullptr;
    std::string m_StartupOutput;
};
