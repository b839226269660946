// What a game sees of its window: every tenth frame the size the main camera
// renders at and the main display's rendering and system sizes, as
//   check: size camera=WxH display=WxH system=WxH
// from frame 20 on, "check: ready" once at frame 20, and "check: key=A"
// in the frame the A key goes down. player_window_check.py reads the lines.
using OrvexEngine;

namespace PlayerWindowCheck
{
    public class PlayerWindowScript : MonoBehaviour
    {
        int frame;

        void Update()
        {
            ++frame;
            if (Input.GetKeyDown(KeyCode.A))
                Debug.Log("check: key=A");
            if (frame < 20 || frame % 10 != 0)
                return;
            Camera camera = Camera.main;
            Display display = Display.main;
            Debug.Log("check: size camera=" + (camera != null ? camera.pixelWidth + "x" + camera.pixelHeight : "none") +
                      " display=" + display.renderingWidth + "x" + display.renderingHeight +
                      " system=" + display.systemWidth + "x" + display.systemHeight);
            if (frame == 20)
                Debug.Log("check: ready");
        }
    }
}
