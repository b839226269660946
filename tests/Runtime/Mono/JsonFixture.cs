// Script classes for the JSON suite and a driver that makes the scripts'
// calls, giving back the text or the exception as "Type: message".
using System;
using OrvexEngine;

namespace JsonFixture
{
    [Serializable]
    public class Plain
    {
        public static int constructed;
        public int a = 5;

        public Plain()
        {
            ++constructed;
        }
    }

    public class Script : MonoBehaviour
    {
        public int a = 3;
    }

    public static class Driver
    {
        static string Describe(Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }

        public static string Compact()
        {
            return JsonUtility.ToJson(new Plain());
        }

        public static string Pretty()
        {
            return JsonUtility.ToJson(new Plain(), true);
        }

        public static string OfNull()
        {
            return JsonUtility.ToJson(null) == "" ? "empty" : "text";
        }

        public static string OfScript()
        {
            return JsonUtility.ToJson(new Script());
        }

        public static string FromText(string json)
        {
            try
            {
                Plain p = JsonUtility.FromJson<Plain>(json);
                return p == null ? "null" : "a=" + p.a;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Overwrite(string json)
        {
            try
            {
                Plain p = new Plain();
                p.a = 1;
                JsonUtility.FromJsonOverwrite(json, p);
                return "a=" + p.a;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string EngineTypes()
        {
            string result = "";
            try { JsonUtility.ToJson(new GameObject()); } catch (Exception e) { result += Describe(e) + "|"; }
            try { JsonUtility.FromJson("{}", typeof(GameObject)); } catch (Exception e) { result += Describe(e) + "|"; }
            try { JsonUtility.FromJsonOverwrite("{}", new GameObject()); } catch (Exception e) { result += Describe(e); }
            return result;
        }
    }
}
