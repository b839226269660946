// What an animator reports to scripts about its states, transitions, clips
// and parameters.
namespace OrvexEngine
{
    public partial struct AnimatorStateInfo
    {
    }

    public partial struct AnimatorTransitionInfo
    {
    }

    public partial struct AnimatorClipInfo
    {
    }

    public partial class AnimatorControllerParameter
    {
    }
}
