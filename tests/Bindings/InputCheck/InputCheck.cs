// A game script that reads the input classes from the sample's cube and
// prints what it sees, with the texts of the argument errors it catches.
using System;
using OrvexEngine;

namespace Checks
{
    public class InputCheck : MonoBehaviour
    {
        int frame;

        static void Raises(string what, Func<bool> call)
        {
            try
            {
                call();
                Console.WriteLine(what + ": no exception");
            }
            catch (ArgumentException e)
            {
                Console.WriteLine(what + ": " + e.Message);
            }
        }

        void Update()
        {
            if (++frame != 2)
                return;
            Raises("GetKey(570)", () => Input.GetKey((KeyCode)570));
            Raises("GetMouseButton(7)", () => Input.GetMouseButton(7));
            Raises("GetKey(\"nope\")", () => Input.GetKey("nope"));
            Console.WriteLine("GetKey(None): " + Input.GetKey(KeyCode.None));
            Console.WriteLine("anyKey: " + Input.anyKey);
            Console.WriteLine("Horizontal: " + Input.GetAxis("Horizontal"));
            Console.WriteLine("Fire1: " + Input.GetButton("Fire1"));
            Console.WriteLine("joysticks: " + Input.GetJoystickNames().Length);
            Vector3 mouse = Input.mousePosition;
            Console.WriteLine("mousePosition: " + mouse.x + " " + mouse.y + " " + mouse.z);
            Quaternion q = Input.gyro.attitude;
            Console.WriteLine("attitude: " + q.x + " " + q.y + " " + q.z + " " + q.w);
            Console.WriteLine("location status: " + Input.location.status);
            LocationInfo info = Input.location.lastData;
            Console.WriteLine("latitude: " + info.latitude);
            Console.WriteLine("compass: " + Input.compass.trueHeading + " " + Input.compass.enabled);
            Cursor.lockState = CursorLockMode.Locked;
            Console.WriteLine("lockState: " + Cursor.lockState);
            Console.WriteLine("displays: " + Display.displays.Length + " main active " + Display.main.active);
            Console.WriteLine("Done");
        }
    }
}
