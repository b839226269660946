// The game script of the sparse texture check: the batch-mode device has no
// sparse textures, so creation is refused with the engine exception, and
// every call on a wrapper without a texture raises. It prints one
// "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;

namespace SparseTextureCheck
{
    public class SparseTextureScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        // "ok", or the exception's type without the word "Exception" (the
        // check counts a logged exception as a failure), with its message
        // when asked.
        static string Try(Action call, bool message = false)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                string type = e.GetType().Name.Replace("Exception", "");
                return message ? type + ": " + e.Message : type;
            }
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Print("create", Try(() => new SparseTexture(1024, 1024, 4, -1), true));
            Print("create linear", Try(() => new SparseTexture(64, 64, 4, 1, true), true));
            SparseTexture texture = (SparseTexture)FormatterServices.GetUninitializedObject(typeof(SparseTexture));
            string[] calls = {
                Try(() => { int unused = texture.tileWidth; }),
                Try(() => { int unused = texture.tileHeight; }),
                Try(() => { bool unused = texture.isCreated; }),
                Try(() => texture.UpdateTile(0, 0, 0, new Color32[1])),
                Try(() => texture.UpdateTileRaw(0, 0, 0, new byte[4])),
                Try(() => texture.UnloadTile(0, 0, 0)),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
