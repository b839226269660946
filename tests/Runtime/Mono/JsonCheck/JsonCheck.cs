// A game script's use of JsonUtility, run by json-script-probe: prints,
// after a marker line, the compact text, the text of objects read back from the compact and the
// pretty text, the text of an object read from changed text, then the
// pretty text itself (its own lines, last).
using System;
using OrvexEngine;

namespace JsonCheck
{
    [Serializable]
    public class Sample
    {
        public int a = 5;
        public Vector3 v = new Vector3(1, 2, 3);
        public bool b = true;
    }

    public static class Program
    {
        public static int Main()
        {
            Sample sample = new Sample();
            string compact = JsonUtility.ToJson(sample);
            string pretty = JsonUtility.ToJson(sample, true);
            // The engine's own log shares the output: the texts follow this line.
            Console.WriteLine("--- JsonUtility ---");
            Console.WriteLine(compact);
            Console.WriteLine(JsonUtility.ToJson(JsonUtility.FromJson<Sample>(compact)));
            Console.WriteLine(JsonUtility.ToJson(JsonUtility.FromJson<Sample>(pretty)));
            Console.WriteLine(JsonUtility.ToJson(JsonUtility.FromJson<Sample>("{\"b\":false,\"v\":{\"y\":-4},\"a\":7}")));
            Console.WriteLine(pretty);
            Console.Out.Flush();
            return 0;
        }
    }
}
