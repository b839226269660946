/*
 * Runs each test on a recording device that SetUp installs and TearDown takes out again. Meshes
 * and users made through the fixture go into its object list and are destroyed in TearDown, unless
 * a test destroys them earlier. Messages to a MeshUser reach RecordMessage, which adds them to the
 * list behind Heard; the device, the listener and the fake physics module each keep a list of
 * their own. Fill and SetIndices write the mesh's shared data directly, and Write and Read carry a
 * mesh to bytes and back.
 */
#pragma once

// The fixture of the Mesh tests: the object world with a recording test
// device, a component class that records the mesh messages it hears, a fake
// physics module, and helpers that fill a mesh's vertices, indices and
// submeshes directly.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/EngineFixture.h"

namespace meshtest
{
// What the recording users heard, in order ("<message> <user>").
inline std::vector<std::string>& Heard()
{
    // One list for the whole test program, so it outlives a single test. SetUp clears it;
    // otherwise messages of an earlier test would show up in the next.
    static std::vector<std::string> heard;
    return heard;
}

// The address of this one record identifies the class: registration, GetType and Produce must all
// use it.
inline RuntimeTypeRecord& MeshUserType()
{
    static RuntimeTypeRecord type;
    return type;
}

class MeshUser : public Component
{
public:
    MeshUser(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), node(*this) {}
    const RuntimeTypeRecord* GetType() const override { return &MeshUserType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(MeshUser, label, label, mode);
    }
    // Ties this component to a mesh once MakeUser has passed the node to AddUser. It is a member,
    // so it lives just as long as the component.
    MeshUserNode node;
    std::string tag;
    // The mesh's vertex count when the deletion was heard.
    int32_t verticesAtDelete = -1;
};

inline void RecordMessage(Object* receiver, int32_t index, MessageData& data)
{
    // The cast holds because the callback is registered for MeshUserType alone.
    MeshUser& user = *static_cast<MeshUser*>(receiver);
    // Three messages are registered, so whatever is neither of the first two is the deletion.
    const char* name = index == kOnDidModifyMesh.GetMessageIndex()         ? "modify"
                       : index == kOnDidModifyMeshBounds.GetMessageIndex() ? "bounds"
                                                                           : "delete";
    // Uses the mesh while the message is being handled, so it must still be a working object at
    // that moment.
    if (index == kOnDidModifyMeshDelete.GetMessageIndex())
        user.verticesAtDelete = int32_t(reinterpret_cast<Mesh*>(data.data)->GetVertexCount());
    Heard().push_back(std::string(name) + " " + user.tag);
}

// Keeps its events per listener and apart from Heard, so the order between a listener and a user
// cannot be read from these lists.
struct RecordingListener : MeshListener
{
    void OnMeshDestroyed(Mesh&) override { events.push_back("destroyed"); }
    void OnMeshBoundsChanged(Mesh&) override { events.push_back("bounds"); }
    std::vector<std::string> events;
};

// A physics module that hands out numbered handles and records calls.
class FakePhysics : public PhysicsModuleInterface
{
public:
    void* CreateCollisionMesh(Object&, CollisionMeshKind kind) override
    {
        // The call is recorded before the refusal, so a test sees attempts that failed as well.
        calls.push_back(kind == kCollisionMeshConvex ? "create convex" : "create triangles");
        return refuseCooking ? nullptr : Next();
    }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind kind, const uint8_t*, size_t size) override
    {
        // The size goes into the text and the bytes are ignored: five convex bytes give "baked
        // convex 5".
        calls.push_back(std::string(kind == kCollisionMeshConvex ? "baked convex " : "baked triangles ") +
                        std::to_string(size));
        return refuseBaked ? nullptr : Next();
    }
    void ReleaseTriangleMesh(void*) override { calls.push_back("release triangles"); }
    void ReleaseConvexMesh(void*) override { calls.push_back("release convex"); }
    std::vector<std::string> calls;
    bool refuseBaked = false; // baked bytes of another kit
    bool refuseCooking = false;

private:
    // Counts from 1, so a handle is not null, which would mean failure. The values are mere
    // numbers and must not be dereferenced.
    void* Next() { return reinterpret_cast<void*>(uintptr_t(++m_Count)); }
    int m_Count = 0;
};

class MeshFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The device and the saved state come before the base SetUp, so that whatever it starts
        // already finds the recording device.
        Heard().clear();
        m_PreviousCaps = GetGraphicsCaps();
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        // Objects go first, while the module and the device are still installed, because a mesh
        // hands its collision meshes back when it is destroyed. The rest is undone in the reverse
        // order of SetUp.
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        SetPhysicsModuleInterface(nullptr);
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
        GetGraphicsCaps() = m_PreviousCaps;
    }
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&MeshUserType(), &Component::GetTypeStatic(), "MeshUserProbe", 1198,
                                     sizeof(MeshUser), MeshUser::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // One callback serves all three messages and tells them apart by index.
        for (const ScriptMessageId* message : {&kOnDidModifyMesh, &kOnDidModifyMeshBounds, &kOnDidModifyMeshDelete})
            handler.RegisterMessageCallback(MeshUserType(), *message, RecordMessage, message->GetParameterType());
    }

    Mesh* MakeMesh(const char* name = "Probe")
    {
        Mesh* mesh =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->SetName(name);
        // From here on the fixture owns the mesh. A test that wants it gone earlier must use
        // Destroy, or TearDown would free it a second time.
        m_Objects.push_back(mesh);
        return mesh;
    }
    MeshUser* MakeUser(Mesh& mesh, const char* tag)
    {
        MeshUser* user =
            static_cast<MeshUser*>(Object::Produce(&MeshUserType(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        user->tag = tag;
        mesh.AddUser(user->node);
        m_Objects.push_back(user);
        return user;
    }
    void Destroy(Object* object)
    {
        // Takes the object off the list before freeing it. Each object is entered once, so it does
        // not matter that the loop steps over the element that moves into the gap.
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
                m_Objects.erase(m_Objects.begin() + long(i));
        DestroyAndFreeObject(object);
    }

    // Positions (x = vertex index) and the indices as one submesh.
    static void Fill(Mesh& mesh, uint32_t vertexCount, const std::vector<uint16_t>& indices,
                     int32_t topology = kPrimitiveTriangles, uint32_t channels = 1u << kVertexChannelPosition)
    {
        // Comes before the reference is taken, since unsharing may give the mesh a different data
        // object.
        mesh.UnshareMeshData();
        SharedMeshData& data = mesh.GetSharedMeshData();
        // The second mask is the complement of the first, so no channel is in both. The position
        // channel must be among those asked for, because the loop below writes to it.
        data.m_VertexData.Resize(vertexCount, channels, kVertexChannelMaskAll & ~channels, kVertexStreamsSingle,
                                 kDefaultChannelFormats);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float* position =
                reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, v).address);
            // Vertex 3, for example, lies at (3, 1.5, -3). Other channels and the mesh's bounds
            // are left to the caller.
            position[0] = float(v);
            position[1] = 0.5f * float(v);
            position[2] = -float(v);
        }
        SetIndices(mesh, indices, topology);
    }
    static void SetIndices(Mesh& mesh, const std::vector<uint16_t>& indices, int32_t topology)
    {
        mesh.UnshareMeshData();
        SharedMeshData& data = mesh.GetSharedMeshData();
        data.m_IndexBuffer.resize_uninitialized(uint32_t(indices.size() * 2));
        // An empty vector may return a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (!indices.empty())
            std::memcpy(data.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
        data.m_SubMeshes.resize_initialized(1);
        SubMesh& submesh = data.m_SubMeshes[0];
        // Resets the entry, which may still hold values from an earlier call.
        submesh = SubMesh();
        submesh.indexCount = uint32_t(indices.size());
        submesh.topology = topology;
        // Taken from the current vertex data, so the vertices must be sized before the indices are
        // set.
        submesh.vertexCount = data.m_VertexData.GetVertexCount();
    }
    static std::vector<uint16_t> BufferIndices(const GfxBuffer* buffer)
    {
        // The cast is valid only for buffers made by the test device.
        const auto& bytes = static_cast<const gfxtest::TestGfxBuffer*>(buffer)->bytes;
        std::vector<uint16_t> indices(bytes.size() / 2);
        if (!indices.empty())
            std::memcpy(indices.data(), bytes.data(), indices.size() * 2);
        return indices;
    }
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Returns the matching lines in the order in which they were logged.
        for (const std::string& line : device.log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }
    static std::vector<uint8_t> Write(Mesh& mesh, TransferFlags flags = 0)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // The flags choose the form: 0 gives the stored form, and kTransferSkipOwnerReference
        // gives the raw in-memory copy.
        WriteObjectToMemory(buffer, mesh, flags);
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    static void Read(Mesh& mesh, const std::vector<uint8_t>& bytes, TransferFlags flags = 0)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        // Loads the fields only. A test that needs the upload calls AwakeAfterLoad itself.
        ReadObjectFromMemory(mesh, buffer, flags);
    }

    // A member, so each test starts with an empty log, and the device is still there when TearDown
    // destroys the objects.
    gfxtest::TestGfxDevice device;

private:
    GraphicsCaps m_PreviousCaps;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace meshtest
