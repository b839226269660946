// The old shader-program asset: stored as a text asset, read back as one.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Support/EngineFixture.h"

namespace
{
// Checks that the old shader-program asset shares its stored form with a text asset. A TextAsset
// is written to memory, an object of the type registered under persistent id 109 is read from
// those bytes, and writing that object again must give the same bytes. The object model has to be
// running before any object is produced, and only that part of the engine is started here.
class CGProgramTest : public EngineFixture
{
protected:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};

TEST_F(CGProgramTest, LoadsFromATextAssetsStoredFormWithAnEmptyClassName)
{
    TextAsset* text = static_cast<TextAsset*>(
        Object::Produce(&TextAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    text->SetName("Old Program");
    text->SetScriptText(CoreString("Program \"vp\" { }"), true);
    text->SetPathName(CoreString("Assets/Old.cginc"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *text, 0);

    // The type is found by its persistent id and the object is produced from that record, so the
    // registration is tested along with the reading.
    const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(109);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "CGProgram");
    EXPECT_EQ(type->base, &TextAsset::GetTypeStatic());
    Object* object = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ReadObjectFromMemory(*object, bytes, 0);
    CGProgram& program = static_cast<CGProgram&>(*object);
    EXPECT_STREQ(program.GetName(), "Old Program");
    EXPECT_EQ(program.GetText(), CoreString("Program \"vp\" { }"));
    EXPECT_EQ(program.GetPathName(), CoreString("Assets/Old.cginc"));
    EXPECT_TRUE(program.GetScriptClassName().empty());

    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(again, program, 0);
    // Equal size and content show that the derived type adds no stored field of its own.
    EXPECT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0) << "stored exactly like a text asset";
    DestroyAndFreeObject(object);
    DestroyAndFreeObject(text);
}
} // namespace
