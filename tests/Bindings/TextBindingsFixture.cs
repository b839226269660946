// Script-side probe of the text bindings suite: a handler of
// Font.textureRebuilt that logs the font it is given.
using OrvexEngine;

namespace OrvexTextFixture
{
    public static class TextProbe
    {
        static void Heard(Font font)
        {
            Debug.Log("rebuilt heard " + (font == null ? "null" : font.name));
        }

        public static void Listen()
        {
            Font.textureRebuilt += Heard;
        }

        public static void StopListening()
        {
            Font.textureRebuilt -= Heard;
        }
    }
}
