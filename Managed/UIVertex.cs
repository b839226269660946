// A vertex of text and UI geometry, as the text generator writes it and the
// canvas renderer's stream helpers split and build it: 76 bytes (position,
// normal, a byte colour, four texture-coordinate pairs, tangent).
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector2 uv2;
        public Vector2 uv3;
        public Vector4 tangent;

        // The default vertex: normal (0, 0, -1), white, tangent (1, 0, 0, -1).
        public static UIVertex simpleVert = new UIVertex
        {
            position = new Vector3(0f, 0f, 0f),
            normal = new Vector3(0f, 0f, -1f),
            tangent = new Vector4(1f, 0f, 0f, -1f),
            color = new Color32(255, 255, 255, 255),
        };
    }
}
