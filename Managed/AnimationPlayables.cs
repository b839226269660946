// The animation playable wrappers the animation runtime creates and
// recognises; their members come with the animation playables.
namespace OrvexEngine.Experimental.Director
{
    public partial class AnimationPlayable
    {
    }

    public partial class AnimationClipPlayable
    {
    }

    public partial class AnimationMixerPlayable
    {
    }

    public partial class AnimationLayerMixerPlayable
    {
    }

    public partial class AnimationOffsetPlayable
    {
    }

    public partial class AnimatorControllerPlayable
    {
    }
}
