// Text for scripts: fonts made from names or from the system's fonts with
// their characters' records, TextMesh (a text in the scene), GUIText (a
// text on the screen) and TextGenerator, which lays a text out in a
// rectangle into vertices, characters and lines. The records keep the
// engine's layouts (CharacterInfo 52 bytes, UIVertex 76, UICharInfo 12,
// UILineInfo 16) and are copied as they are.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum FontStyle
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    }

    public enum TextAlignment
    {
        Left = 0,
        Center = 1,
        Right = 2,
    }

    public enum HorizontalWrapMode
    {
        Wrap = 0,
        Overflow = 1,
    }

    public enum VerticalWrapMode
    {
        Truncate = 0,
        Overflow = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float advance;
        public int size;
        public FontStyle style;
        public bool flipped;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
        public float leading;
    }

    public sealed partial class Font : Object
    {
        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }
        Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }

        public static Font CreateDynamicFontFromOSFont(string fontname, int size)
        {
            return new Font(new string[] {fontname}, size);
        }

        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size)
        {
            return new Font(fontnames, size);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateFont(Font self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateDynamicFont(Font self, string[] names, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetOSInstalledFontNames();

        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasCharacter(char c);

        public extern string[] fontNames
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern CharacterInfo[] characterInfo
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void RequestCharactersInTexture(string characters)
        {
            RequestCharactersInTexture(characters, 0, FontStyle.Normal);
        }

        public void RequestCharactersInTexture(string characters, int size)
        {
            RequestCharactersInTexture(characters, size, FontStyle.Normal);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RequestCharactersInTexture(string characters, int size, FontStyle style);

        public bool GetCharacterInfo(char ch, out CharacterInfo info)
        {
            return GetCharacterInfo(ch, out info, 0, FontStyle.Normal);
        }

        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size)
        {
            return GetCharacterInfo(ch, out info, size, FontStyle.Normal);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, FontStyle style);

        public extern bool dynamic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int ascent
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int lineHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class TextMesh : Component
    {
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Font font
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern FontStyle fontStyle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float offsetZ
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern TextAlignment alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern TextAnchor anchor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float characterSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float lineSpacing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float tabSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool richText
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
    }

    public sealed partial class GUIText : GUIElement
    {
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector2 pixelOffset
        {
            get { Vector2 value; Internal_GetPixelOffset(out value); return value; }
            set { INTERNAL_CALL_Internal_SetPixelOffset(this, ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetPixelOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetPixelOffset(GUIText self, ref Vector2 value);

        public extern Font font
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern TextAlignment alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern TextAnchor anchor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float lineSpacing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float tabSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern FontStyle fontStyle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool richText
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
    }

    // The settings of one TextGenerator.Populate.
    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }

        ~TextGenerator() { Dispose_cpp(); }

        // Frees the native record once; later calls do nothing.
        public void Dispose() { Dispose_cpp(); }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            int error;
            return PopulateWithErrors(str, settings, out error);
        }

        // The error bits of the layout: 1 a size, 2 a style asked of a font
        // that is not dynamic, 4 no font.
        public bool PopulateWithErrors(string str, TextGenerationSettings settings, out int error)
        {
            if (settings.fontSize == 0 && settings.font != null && !settings.font.dynamic)
                settings.fontSize = settings.font.fontSize;
            Color color = settings.color;
            Vector2 extents = settings.generationExtents;
            Vector2 pivot = settings.pivot;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref color, settings.fontSize,
                settings.scaleFactor, settings.lineSpacing, (int)settings.fontStyle, settings.richText,
                settings.resizeTextForBestFit, settings.resizeTextMinSize, settings.resizeTextMaxSize,
                (int)settings.verticalOverflow, (int)settings.horizontalOverflow, settings.generateOutOfBounds,
                (int)settings.textAnchor, ref extents, ref pivot, false, settings.alignByGeometry, out error);
        }

        public Rect rectExtents
        {
            get { Rect value; INTERNAL_get_rectExtents(out value); return value; }
        }

        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int characterCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public int characterCountVisible
        {
            get { return characterCount - 1; }
        }

        public extern int lineCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int fontSizeUsedForBestFit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Dispose_cpp();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self, string str, Font font, ref Color color,
            int fontSize, float scaleFactor, float lineSpacing, int style, bool richText, bool resizeTextForBestFit,
            int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow, int horizontalOverflow,
            bool generateOutOfBounds, int anchor, ref Vector2 extents, ref Vector2 pivot, bool keepOutOfBounds,
            bool alignByGeometry, out int error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rectExtents(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLinesInternal(object lines);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UIVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UICharInfo[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UILineInfo[] GetLinesArray();
    }
}
