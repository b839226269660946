// The hardware cursor as scripts see it: its visibility and lock mode, kept
// by the screen manager, and the cursor image made from a texture. The engine implements the calls natively
// ("OrvexEngine.Cursor::<method>").
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum CursorLockMode
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    }

    public enum CursorMode
    {
        Auto = 0,
        ForceSoftware = 1,
    }

    public sealed class Cursor
    {
        public static extern bool visible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern CursorLockMode lockState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The cursor made from the texture, the hot spot in its pixels; null
        // restores the default cursor.
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetCursor(Texture2D texture, ref Vector2 hotspot, CursorMode cursorMode);
    }
}
