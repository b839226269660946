// The skinned strip's script: at each of its `frames` it holds its object's
// legacy clip at the matching entry of `times` (speed 0, so every later
// frame samples that time again), and three frames later it captures the
// screen as pose<n>.png in the data folder, logging the tip bone's pose;
// three frames after the last capture the game quits.
using OrvexEngine;

namespace Scenes
{
    public class SkinPoser : MonoBehaviour
    {
        public string clip = "";
        public float[] times = new float[0];
        public int[] frames = new int[0];

        int frame;

        void Update()
        {
            frame++;
            Animation animation = (Animation)GetComponent(typeof(Animation));
            for (int i = 0; i < frames.Length && i < times.Length; i++)
            {
                if (frame == frames[i])
                {
                    AnimationState state = animation[clip];
                    state.speed = 0f;
                    state.time = times[i];
                }
                if (frame == frames[i] + 3)
                {
                    Transform tip = transform.Find("Root/Tip");
                    Debug.Log("SkinPoser: pose " + (i + 1) + " at " + times[i] + " s, tip rotation z " +
                              tip.localRotation.z + " w " + tip.localRotation.w);
                    Application.CaptureScreenshot("pose" + (i + 1) + ".png");
                }
            }
            if (frames.Length > 0 && frame == frames[frames.Length - 1] + 6)
                Application.Quit();
        }
    }
}
