#pragma once

// The component-object shape every kit object of the graphics kits shares:
// QueryInterface over the ids an object lists, real AddRef/Release counts
// (Release frees at zero), named private data, and a process-wide count of
// live objects by kind, so a test sees what a back end still holds.
//
// Threading: the thread that owns the device; the live counts are atomic.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/d3d/DxgiInterfaces.h"

namespace dxgi
{
// The live objects of one kind ("Factory", "Adapter", "Device" ...).
int32_t GetLiveObjectCount(const char* kind);
// Every kind with live objects, "Kind=count" joined by spaces ("" when none).
std::string GetLiveObjectReport();
void CountLiveObject(const char* kind, int32_t delta);

template <class Interface>
class Object : public Interface
{
public:
    explicit Object(const char* kind) : m_Kind(kind) { CountLiveObject(kind, 1); }

    d3d11::HResult QueryInterface(const d3d11::InterfaceId& id, void** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        void* found = id == d3d11::kIidUnknown ? static_cast<d3d11::Unknown*>(this) : Find(id);
        if (found == nullptr)
            return d3d11::kNoInterface;
        AddRef();
        *out = found;
        return d3d11::kOk;
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        uint32_t left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    d3d11::HResult SetPrivateData(const d3d11::InterfaceId& name, uint32_t size, const void* data) override
    {
        std::string key(reinterpret_cast<const char*>(name.words), sizeof(name.words));
        if (size == 0 || data == nullptr)
            m_PrivateData.erase(key);
        else
            m_PrivateData[key].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return d3d11::kOk;
    }
    d3d11::HResult GetPrivateData(const d3d11::InterfaceId& name, uint32_t* size, void* data) override
    {
        auto it = m_PrivateData.find(std::string(reinterpret_cast<const char*>(name.words), sizeof(name.words)));
        if (size == nullptr)
            return d3d11::kInvalidArg;
        if (it == m_PrivateData.end())
        {
            *size = 0;
            return d3d11::kDxgiNotFound;
        }
        if (data == nullptr || *size < it->second.size())
        {
            *size = static_cast<uint32_t>(it->second.size());
            return data == nullptr ? d3d11::kOk : d3d11::kInvalidArg;
        }
        *size = static_cast<uint32_t>(it->second.size());
        std::memcpy(data, it->second.data(), it->second.size());
        return d3d11::kOk;
    }
    uint32_t GetReferenceCount() const { return m_References; }
    const char* GetKind() const { return m_Kind; }

protected:
    ~Object() override { CountLiveObject(m_Kind, -1); }
    // The interface of `id` other than the unknown one, or null.
    virtual void* Find(const d3d11::InterfaceId& id) = 0;

private:
    const char* m_Kind;
    uint32_t m_References = 1;
    std::map<std::string, std::vector<uint8_t>> m_PrivateData;
};
} // namespace dxgi
