// Assets of the resource folders by path, built-in resources and unloading.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    // An asynchronous resource load. Made by the engine without a
    // constructor: it writes the path and type behind the native operation.
    public partial class ResourceRequest : AsyncOperation
    {
#pragma warning disable 649
        internal string m_Path;
        internal Type m_Type;
#pragma warning restore 649

        ResourceRequest() {}

        public Object asset { get { return Resources.Load(m_Path, m_Type); } }
    }

    public sealed partial class Resources
    {
        public static Object Load(string path) { return Load(path, typeof(Object)); }
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);

        public static Object[] LoadAll(string path) { return LoadAll(path, typeof(Object)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);

        public static ResourceRequest LoadAsync(string path) { return LoadAsync(path, typeof(Object)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ResourceRequest LoadAsync(string path, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }
}
