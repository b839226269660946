// The game script of the graphics utility check: in its first frame it
// converts a few floats with Mathf.FloatToHalf and prints each half as
// "half <value>: <hex>", then "Done".
using System;
using System.Globalization;
using OrvexEngine;

namespace GraphicsUtilityCheck
{
    public class HalfScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, float value)
        {
            Console.WriteLine("half " + name + ": " + Mathf.FloatToHalf(value).ToString("X4", CultureInfo.InvariantCulture));
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Print("65520", 65520f);
            Print("1", 1f);
            Print("-0", -0f);
            Print("2^-24", 5.96046448e-08f);
            Print("2^-25", 2.98023224e-08f);
            Print("0.1", 0.1f);
            Console.WriteLine("Done");
        }
    }
}
