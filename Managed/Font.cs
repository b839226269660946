// The font asset as scripts see it: the least form, a handle on the engine's
// font (a skin's font, the GUI's default font). Its members come with the
// text module.
namespace OrvexEngine
{
    public sealed class Font : Object {}
}
