#pragma once

// The renderer that draws its game object's MeshFilter mesh, in its least
// form: the Renderer fields, then "m_AdditionalVertexStreams" ("PPtr<Mesh>",
// meta 0x1). The mesh binding, bounds and render nodes come with the mesh
// class.
//
// Threading: main thread.
//
// Persistent id 23.

#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"

class MeshRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode) {}

    ORVEX_DECLARE_CLASS(MeshRenderer, Renderer)

    const PPtr<Object>& GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    void SetAdditionalVertexStreams(const PPtr<Object>& mesh) { m_AdditionalVertexStreams = mesh; }

private:
    ClassNamedPPtr<kMeshReferenceTypeName> m_AdditionalVertexStreams;
};
