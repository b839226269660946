// An event of an animation clip as handed to a script's method.
namespace OrvexEngine
{
    public partial class AnimationEvent
    {
    }
}
