#pragma once

// The component that holds the mesh of a game object ("m_Mesh",
// "PPtr<Mesh>", after the Component fields; data written under "m_LodMesh"
// read into it). It hands the mesh to the game object's MeshRenderer
// (through MeshHooks, the renderer lives above this library) on load, on
// every set, when a component is added and when the filter's mesh is
// instanced, and takes it away when the game object is destroyed; each time
// the game object's components hear "OnMeshFilterChanged".
//
// MeshFilter.mesh gives scripts a mesh owned by the filter: the first read
// copies a shared mesh (named "<name> Instance", owner = the filter) or,
// for a filter without a mesh or with one without vertex bytes, takes an
// empty mesh over under the game object's name. Instanced meshes are
// ordinary meshes: they outlive the filter.
//
// Threading: main thread.
//
// Persistent id 33.

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Mesh;

inline constexpr char kMeshReferenceTypeName[] = "PPtr<Mesh>";

class MeshFilter : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(MeshFilter, Component)

    static void InitializeClass();
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void PrepareForGameObjectDestruction() override;

    const PPtr<Object>& GetSharedMesh() const { return m_Mesh; }
    // The mesh reference; the renderer takes it and the components hear
    // "OnMeshFilterChanged".
    void SetSharedMesh(const PPtr<Object>& mesh);
    void SetMesh(Mesh* mesh);
    // The filter's own mesh, made on first use.
    Mesh* GetInstantiatedMesh();
    void AssignMeshToRenderer();

private:
    void SendMeshFilterChanged();

    ClassNamedPPtr<kMeshReferenceTypeName> m_Mesh;
};

// `mesh` when its owner is `owner` already; else a copy of it owned by
// `owner` (or, when it is null or holds no vertex bytes, a new or that
// mesh taken over under the owner's name). Outside play mode the error
// about leaking meshes is logged first.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner);
