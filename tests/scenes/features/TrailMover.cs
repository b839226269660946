// The trail feature scene's script: it moves its object in a straight line
// from `from` to `to`, an equal step each frame over `frames` frames, and
// then keeps it there, so the object's trail renderer records points along
// that segment and the picture settles once it has arrived.
using OrvexEngine;

namespace Scenes
{
    public class TrailMover : MonoBehaviour
    {
        public Vector3 from = new Vector3(0, 0, 0);
        public Vector3 to = new Vector3(0, 0, 0);
        public int frames = 100;

        int done;

        void Update()
        {
            if (done >= frames)
                return;
            done++;
            float k = (float)done / frames;
            transform.position = new Vector3(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k,
                                             from.z + (to.z - from.z) * k);
        }
    }
}
