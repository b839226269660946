// The game script of the bundle check: on its first frame it opens the
// bundle the check wrote into the data folder, prints its asset names, what
// Contains answers for a name written with capitals and the text of the
// loaded text asset, unloads it with its objects and shows that the bundle
// is gone.
using System;
using System.IO;
using OrvexEngine;

namespace BundleCheck
{
    public class BundleScript : MonoBehaviour
    {
        void Start()
        {
            AssetBundle bundle = AssetBundle.LoadFromFile(Path.GetFullPath("Sample_Data/check.bundle"));
            if (bundle == null)
            {
                Console.WriteLine("No bundle");
                Console.WriteLine("Done");
                return;
            }
            Console.WriteLine("Names " + string.Join(",", bundle.GetAllAssetNames()));
            Console.WriteLine("Contains " + bundle.Contains("Assets/Greeting.TXT"));
            TextAsset text = bundle.LoadAsset<TextAsset>("greeting");
            Console.WriteLine("Text " + (text != null ? text.text : "<none>"));
            bundle.Unload(true);
            try
            {
                bundle.Contains("greeting");
                Console.WriteLine("Unloaded still answers");
            }
            catch (NullReferenceException)
            {
                Console.WriteLine("Unloaded");
            }
            Console.WriteLine("Done");
        }
    }
}
