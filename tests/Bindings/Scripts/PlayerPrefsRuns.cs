// Two runs over one set of player preferences: the first stores three values
// and a key it deletes again, the second prints what it finds (PREFS_RUN
// tells which run it is); both quit.
using System;
using OrvexEngine;

namespace PlayerPrefsCheck
{
    public class PlayerPrefsRuns : MonoBehaviour
    {
        void Start()
        {
            if (Environment.GetEnvironmentVariable("PREFS_RUN") == "write")
            {
                PlayerPrefs.SetInt("check int", 42);
                PlayerPrefs.SetFloat("check float", 2.5f);
                PlayerPrefs.SetString("check string", "gr\u00fc\u00dfe/../\u65e5\u672c");
                PlayerPrefs.SetInt("check deleted", 1);
                PlayerPrefs.DeleteKey("check deleted");
                PlayerPrefs.Save();
                Console.WriteLine("PlayerPrefsRuns: written");
            }
            else
            {
                Console.WriteLine("PlayerPrefsRuns: int=" + PlayerPrefs.GetInt("check int") + " float=" +
                                  PlayerPrefs.GetFloat("check float").ToString("R") + " string=" +
                                  PlayerPrefs.GetString("check string") + " deleted=" +
                                  PlayerPrefs.HasKey("check deleted"));
            }
            Application.Quit();
        }
    }
}
