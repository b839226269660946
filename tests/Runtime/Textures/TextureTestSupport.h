#pragma once

// The fixture of the texture-class tests: the object world, a recording test
// device as the main device (capabilities restored after), the textures a
// test makes (destroyed before the world stops) and the engine-wide texture
// state put back to its start values.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Support/EngineFixture.h"

namespace texturetest
{
// Big-endian bytes of a stored form, written word by word.
struct BigEndian
{
    std::vector<uint8_t> bytes;
    void Word(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
    }
};

// The converting read of `bytes` stored under `tree` in swapped byte order.
inline void ReadSwappedConverting(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    for (uint8_t byte : bytes)
        array.push_back(byte);
    MemoryCacheReader backend(array);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, array.size());
    TypeTreeMatchingReader reader(tree.Root(), cursor, 0, array.size(), kTransferSwapBytes, kMemTempAlloc);
    object.TransferMatchingRead(reader);
}

// The player's persistent object store for the scope (streamed paths are
// resolved through it); one that exists already is kept.
struct ScopedObjectStore
{
    ScopedObjectStore()
        : made(GetPlayerPersistentObjectStore() == nullptr && CreatePlayerPersistentObjectStore() != nullptr)
    {
    }
    ~ScopedObjectStore()
    {
        if (made)
            DestroyPlayerPersistentObjectStore();
    }
    bool made;
};

class TextureFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        m_PreviousCaps = GetGraphicsCaps();
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 4096;
        device.keepHandedOverUploads = true;
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        EngineFixture::SetUp();
    }

    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
        Texture::SetAnisoFilteringMode(1);
        GLTextureSettings::SetGlobalAnisoLimits(1, 16);
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
        GetGraphicsCaps() = m_PreviousCaps;
    }

    template<class T = Texture2D>
    T* MakeTexture()
    {
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Objects.push_back(object);
        return static_cast<T*>(object);
    }

    void Destroy(Texture* texture)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == texture)
                m_Objects.erase(m_Objects.begin() + long(i));
        DestroyAndFreeObject(texture);
    }

    // The stored form of a texture, and a new texture read from one.
    static std::vector<uint8_t> Write(Object& texture)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        WriteObjectToMemory(buffer, texture, 0);
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    template<class T>
    T* Read(const std::vector<uint8_t>& bytes)
    {
        T* texture = MakeTexture<T>();
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        ReadObjectFromMemory(*texture, buffer, 0);
        return texture;
    }
    // The offset of the first stored field after the name.
    static size_t DescriptionStart(const std::vector<uint8_t>& bytes)
    {
        int32_t nameLength;
        std::memcpy(&nameLength, bytes.data(), 4);
        return 4 + ((size_t(nameLength) + 3) & ~size_t(3));
    }
    static void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

    // The logged device calls that start with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : device.log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    gfxtest::TestGfxDevice device;
    // The textures MakeTexture made, destroyed at tear-down.
    std::vector<Object*> m_Objects;

private:
    GraphicsCaps m_PreviousCaps;
    GfxDevice* m_PreviousDevice = nullptr;
};
} // namespace texturetest
