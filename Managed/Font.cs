// The font asset as scripts see it: a handle on the engine's font (a skin's
// font, the GUI's default font) and the notification that a dynamic font's
// atlas was rebuilt, after which texture coordinates taken from it are stale.
using System;

namespace OrvexEngine
{
    public sealed partial class Font : Object
    {
        public static event Action<Font> textureRebuilt;

        // Called by the engine after the font's atlas was rebuilt.
        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = textureRebuilt;
            if (handler != null)
                handler(font);
        }
    }
}
