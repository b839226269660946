// The VR check's tracked-node script: on its third frame it prints the left
// hand's position, whether the first VR joystick's button 0 is held, that
// joystick's name and the raw "Horizontal" axis its axis 0 drives, as the
// recorder runtime reports them ("vr tracked: name=value").
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.VR;

namespace VRCheck
{
    public class TrackedReport : MonoBehaviour
    {
        int seen;

        static string Text(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        void Update()
        {
            if (++seen != 3)
                return;
            Vector3 hand = InputTracking.GetLocalPosition(VRNode.LeftHand);
            Console.WriteLine("vr tracked: hand=" + Text(hand.x) + " " + Text(hand.y) + " " + Text(hand.z));
            Console.WriteLine("vr tracked: button=" + Input.GetKey("joystick 1 button 0"));
            string[] joysticks = Input.GetJoystickNames();
            Console.WriteLine("vr tracked: joystick=" + (joysticks.Length > 0 ? joysticks[0] : ""));
            Console.WriteLine("vr tracked: axis=" + Text(Input.GetAxisRaw("Horizontal")));
            Console.Out.Flush();
        }
    }
}
