// The legacy screen-space GUI: elements placed by their transforms as
// fractions of a camera's viewport, drawn by the camera's GUILayer, which
// also answers which element lies under a screen position. Graphics.
// DrawTexture draws a texture into a screen rectangle (GUI pixels) with the
// same routine.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public partial class GUIElement : Behaviour
    {
        public bool HitTest(Vector3 screenPosition)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition, null);
        }

        public bool HitTest(Vector3 screenPosition, Camera camera)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition, camera);
        }

        public Rect GetScreenRect()
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, null, out value);
            return value;
        }

        public Rect GetScreenRect(Camera camera)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector3 screenPosition, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    public sealed partial class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Rect pixelInset
        {
            get { Rect value; INTERNAL_get_pixelInset(out value); return value; }
            set { INTERNAL_set_pixelInset(ref value); }
        }

        // A copy: changing the offset changes nothing until it is set back.
        public extern RectOffset border
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pixelInset(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pixelInset(ref Rect value);
    }

    public sealed partial class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }

    // Graphics.DrawTexture's record; the native side reads it with this
    // layout.
    [StructLayout(LayoutKind.Sequential)]
    internal struct InternalDrawTextureArguments
    {
        public Rect screenRect;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public int pass;
        public Texture texture;
        public Material mat;
    }

    public sealed partial class Graphics
    {
        public static void DrawTexture(Rect screenRect, Texture texture)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, null, -1);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Material mat)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat, -1);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Material mat, int pass)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder)
        {
            DrawTexture(screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, null, -1);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, Material mat, int pass)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder,
                        new Color32(128, 128, 128, 128), mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder,
                                       int rightBorder, int topBorder, int bottomBorder, Color32 color, Material mat,
                                       int pass)
        {
            InternalDrawTextureArguments arguments = new InternalDrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = color;
            arguments.pass = pass;
            arguments.texture = texture;
            arguments.mat = mat;
            Internal_DrawTexture(ref arguments);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawTexture(ref InternalDrawTextureArguments arguments);
    }
}
