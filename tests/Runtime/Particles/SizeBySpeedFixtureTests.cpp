#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "Support/TransferBytes.h"

namespace
{
// The fixture's hex bytes, comments ('#' to the end of the line) dropped.
std::vector<uint8_t> ReadHexFixture(const char* name)
{
    std::ifstream in(std::string(ORVEX_PARTICLES_TEST_DATA) + "/" + name);
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word)
            bytes.push_back(uint8_t(std::strtoul(word.c_str(), nullptr, 16)));
    }
    return bytes;
}
} // namespace

TEST(SizeBySpeedFixture, AHandMadeRecordReadsWithItsStatedValuesDumpsAndWritesBackTheSameBytes)
{
    const std::vector<uint8_t> bytes = ReadHexFixture("size-by-speed-module.hex");
    ASSERT_EQ(bytes.size(), 200u);
    SizeBySpeedModule module;
    EXPECT_EQ(transferbytes::Read(module, bytes), bytes.size());

    EXPECT_TRUE(module.enabled);
    EXPECT_TRUE(module.separateAxes);
    EXPECT_EQ(module.range.x, 0.5f);
    EXPECT_EQ(module.range.y, 10.0f);
    EXPECT_EQ(module.curve.minMaxState, kMinMaxCurveCurve);
    EXPECT_EQ(module.curve.scalar, 2.0f);
    ASSERT_EQ(module.curve.maxCurve.GetKeyCount(), 2);
    EXPECT_EQ(module.curve.maxCurve.GetKey(1).value, 1.0f);
    EXPECT_TRUE(module.curve.isOptimized);
    EXPECT_EQ(module.y.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(module.y.scalar, 0.5f);
    EXPECT_EQ(module.z.minMaxState, kMinMaxCurveTwoCurves);
    ASSERT_EQ(module.z.minCurve.GetKeyCount(), 1);
    EXPECT_EQ(module.z.minCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(module.z.maxCurve.GetKey(0).value, 3.0f);
    // Values from the stored curves: speed 5.25 is t = 0.5 on the range.
    float sizes[3] = {1.0f, 1.0f, 1.0f};
    ManagedParticle particle = {};
    particle.velocity = Vector3f(5.25f, 0.0f, 0.0f);
    module.EvaluateParticle(particle, true, sizes);
    EXPECT_FLOAT_EQ(sizes[0], 1.0f);
    EXPECT_FLOAT_EQ(sizes[1], 0.5f);
    EXPECT_GE(sizes[2], 1.0f);
    EXPECT_LE(sizes[2], 3.0f);

    CoreString json;
    JsonSerialization::ToJson(module, json, false);
    const std::string text(json.c_str());
    for (const char* expected : {"\"enabled\":true", "\"minMaxState\":1", "\"scalar\":2", "\"scalar\":0.5",
                                 "\"minMaxState\":2", "\"range\":{\"x\":0.5,\"y\":10", "\"separateAxes\":true"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;

    EXPECT_EQ(transferbytes::Write(module), bytes);

    // The reader that walks the stored type tree takes the same bytes to the
    // same values.
    TypeTree tree(kMemTempAlloc);
    SizeBySpeedModule shape;
    TypeTreeBuilder builder(tree, 0, &shape, 0);
    builder.TransferRoot(shape, SizeBySpeedModule::GetTypeString());
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    for (uint8_t byte : bytes)
        stored.push_back(byte);
    MemoryCacheReader backend(stored);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, stored.size());
    TypeTreeMatchingReader reader(tree.Root(), cursor, 0, stored.size(), 0, kMemTempAlloc);
    SizeBySpeedModule matched;
    reader.TransferRoot(matched, SizeBySpeedModule::GetTypeString());
    EXPECT_EQ(transferbytes::Write(matched), bytes);
    EXPECT_EQ(matched.z.minCurve.GetKey(0).value, 1.0f);
}
