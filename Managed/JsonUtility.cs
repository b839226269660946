// JSON text of script objects: the serializable fields of an object as one
// JSON object, and objects filled from such text. Engine objects other than
// script behaviours are refused; text that does not parse or whose root is no
// object raises an ArgumentException with the reason.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public static class JsonUtility
    {
        public static string ToJson(object obj)
        {
            return ToJson(obj, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object obj, bool prettyPrint);

        public static T FromJson<T>(string json)
        {
            return (T)FromJson(json, typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
