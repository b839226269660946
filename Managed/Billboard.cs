// Billboard impostors: an asset with a small flat mesh, the image
// rectangles it is textured from, its size and material, and the renderer
// that draws one facing the camera.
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

        public Vector4[] GetImageTexCoords()
        {
            Vector4[] values = new Vector4[imageCount];
            GetImageTexCoordsImpl(values);
            return values;
        }
        public Vector2[] GetVertices()
        {
            Vector2[] values = new Vector2[vertexCount];
            GetVerticesImpl(values);
            return values;
        }
        public ushort[] GetIndices()
        {
            ushort[] values = new ushort[indexCount];
            GetIndicesImpl(values);
            return values;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetImageTexCoordsImpl(Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetImageTexCoords(Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesImpl(Vector2[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVertices(Vector2[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetIndicesImpl(ushort[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(ushort[] values);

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
