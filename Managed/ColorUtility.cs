// Colour text: one of the colour names ("red", "cyan", ...) or "#" with 3,
// 4, 6 or 8 hexadecimal digits.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial struct Color
    {
        public static implicit operator Color(Color32 c)
        {
            return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f);
        }
    }

    public static class ColorUtility
    {
        // The colour is written whether or not the text is valid.
        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 bytes;
            bool valid = DoTryParseHtmlColor(htmlString, out bytes);
            color = bytes;
            return valid;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);
    }
}
