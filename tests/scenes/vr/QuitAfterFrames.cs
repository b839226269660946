// The VR check's script: it quits the game after ten frames.
using OrvexEngine;

namespace VRCheck
{
    public class QuitAfterFrames : MonoBehaviour
    {
        public int frames = 10;
        int seen;

        void Update()
        {
            if (++seen == frames)
                Application.Quit();
        }
    }
}
