// Billboard impostors: an asset with a small flat mesh, the image
// rectangles it is textured from, its size and material, and the renderer
// that draws one facing the camera. The asset's arrays also travel through
// lists, whose arrays are kept when long enough.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class BillboardAsset : Object
    {
        public BillboardAsset() { Internal_Create(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(BillboardAsset self);

        public extern float width
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int imageCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int indexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // New arrays of the asset's data, or its data into a list (the
        // list's array is kept when long enough).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetImageTexCoords();
        public void GetImageTexCoords(List<Vector4> imageTexCoords)
        {
            if (imageTexCoords == null)
                throw new ArgumentNullException("imageTexCoords");
            GetImageTexCoordsInternal(imageTexCoords);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2[] GetVertices();
        public void GetVertices(List<Vector2> vertices)
        {
            if (vertices == null)
                throw new ArgumentNullException("vertices");
            GetVerticesInternal(vertices);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ushort[] GetIndices();
        public void GetIndices(List<ushort> indices)
        {
            if (indices == null)
                throw new ArgumentNullException("indices");
            GetIndicesInternal(indices);
        }

        // From arrays, or from a list's first Count items.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetImageTexCoords(Vector4[] imageTexCoords);
        public void SetImageTexCoords(List<Vector4> imageTexCoords) { SetImageTexCoordsInternalList(imageTexCoords); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVertices(Vector2[] vertices);
        public void SetVertices(List<Vector2> vertices) { SetVerticesInternalList(vertices); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(ushort[] indices);
        public void SetIndices(List<ushort> indices) { SetIndicesInternalList(indices); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetImageTexCoordsInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetImageTexCoordsInternalList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVerticesInternalList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetIndicesInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIndicesInternalList(object list);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MakeMaterialProperties(MaterialPropertyBlock block, Camera camera);
    }

    public sealed partial class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
