// Canvas renderers: a UI element's mesh, materials (and those of the pop
// pass drawn after its children), textures, colour, clipping rectangle and
// cull switch, each over its internal call. The values reach the canvas once
// a frame, just before its batches are rebuilt. The static stream helpers
// split a list of UI vertices into channel lists and build one back.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class CanvasRenderer : Component
    {
        public void SetColor(Color color) { INTERNAL_CALL_SetColor(this, ref color); }
        public Color GetColor()
        {
            Color color;
            INTERNAL_CALL_GetColor(this, out color);
            return color;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColor(CanvasRenderer self, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetColor(CanvasRenderer self, out Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetAlpha();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAlpha(float alpha);

        public void EnableRectClipping(Rect rect) { INTERNAL_CALL_EnableRectClipping(this, ref rect); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnableRectClipping(CanvasRenderer self, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableRectClipping();
        public extern bool hasRectClipping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMesh(Mesh mesh);
        public extern int materialCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int popMaterialCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Material GetMaterial(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPopMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Material GetPopMaterial(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAlphaTexture(Texture texture);

        public extern bool cull
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool hasPopInstruction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        public extern bool hasMoved
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int relativeDepth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int absoluteDepth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
                                                List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals,
                                                List<Vector4> tangents, List<int> indices)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
            SplitIndiciesStreamsInternal(verts, indices);
        }
        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
                                                List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals,
                                                List<Vector4> tangents, List<int> indices)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
        }
        public static void AddUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
                                             List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals,
                                             List<Vector4> tangents)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitUIVertexStreamsInternal(object verts, object positions, object colors, object uv0S,
                                                        object uv1S, object normals, object tangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitIndiciesStreamsInternal(object verts, object indices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CreateUIVertexStreamInternal(object verts, object positions, object colors, object uv0S,
                                                        object uv1S, object normals, object tangents, object indices);
    }
}
