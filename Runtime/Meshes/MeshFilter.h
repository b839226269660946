#pragma once

// The component that holds the mesh of a game object, in its least form:
// its stored reference ("m_Mesh", "PPtr<Mesh>", after the Component fields).
// Handing the mesh to the renderer and the instanced mesh come with the mesh
// class.
//
// Threading: main thread.
//
// Persistent id 33.

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

inline constexpr char kMeshReferenceTypeName[] = "PPtr<Mesh>";

class MeshFilter : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(MeshFilter, Component)

    const PPtr<Object>& GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(const PPtr<Object>& mesh) { m_Mesh = mesh; }

private:
    ClassNamedPPtr<kMeshReferenceTypeName> m_Mesh;
};
