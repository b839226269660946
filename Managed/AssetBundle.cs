// Asset bundles as scripts see them: opening a bundle from a file or from
// bytes, at once or through a create request; loading its assets at once or
// through an asset request; listing and unloading; and the manifest of a
// build of bundles. The engine implements the calls natively
// ("OrvexEngine.<Class>::<method>"). The engine makes the request objects
// without running a constructor, so they keep no field initialisers.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed class AssetBundleCreateRequest : AsyncOperation
    {
        AssetBundleCreateRequest() {}

        // The loaded bundle, or null when the load failed; read before the
        // load is done, it finishes the load first.
        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void DisableCompatibilityChecks();
    }

    public sealed class AssetBundleRequest : AsyncOperation
    {
        AssetBundleRequest() {}

        public extern Object asset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern Object[] allAssets
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class AssetBundle : Object
    {
        AssetBundle() {}

        public static AssetBundleCreateRequest LoadFromFileAsync(string path)
        {
            return LoadFromFileAsync(path, 0, 0);
        }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc)
        {
            return LoadFromFileAsync(path, crc, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc, ulong offset);

        public static AssetBundle LoadFromFile(string path)
        {
            return LoadFromFile(path, 0, 0);
        }
        public static AssetBundle LoadFromFile(string path, uint crc)
        {
            return LoadFromFile(path, crc, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromFile(string path, uint crc, ulong offset);

        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary)
        {
            return LoadFromMemoryAsync(binary, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary, uint crc);

        public static AssetBundle LoadFromMemory(byte[] binary)
        {
            return LoadFromMemory(binary, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromMemory(byte[] binary, uint crc);

        public extern Object mainAsset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isStreamedSceneAssetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Whether the bundle holds an asset of that name (ASCII case ignored).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Contains(string name);

        public Object LoadAsset(string name)
        {
            return LoadAsset_Internal(name, typeof(Object));
        }
        public Object LoadAsset(string name, Type type)
        {
            return LoadAsset_Internal(name, type);
        }
        public T LoadAsset<T>(string name) where T : Object
        {
            return LoadAsset_Internal(name, typeof(T)) as T;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object LoadAsset_Internal(string name, Type type);

        public AssetBundleRequest LoadAssetAsync(string name)
        {
            return LoadAssetAsync_Internal(name, typeof(Object));
        }
        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            return LoadAssetAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);

        // The asset and its sub-assets; an empty name gives every asset.
        public Object[] LoadAssetWithSubAssets(string name)
        {
            return LoadAssetWithSubAssets_Internal(name, typeof(Object));
        }
        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            return LoadAssetWithSubAssets_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name)
        {
            return LoadAssetWithSubAssetsAsync_Internal(name, typeof(Object));
        }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);

        // Unloads the bundle; with the flag, also every object loaded from it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetNames();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllScenePaths();
    }

    // The bundles of a build, their hashes and what each depends on.
    public sealed class AssetBundleManifest : Object
    {
        AssetBundleManifest() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundles();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundlesWithVariant();

        // The all-zero hash (with a warning) for a bundle the manifest lacks.
        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 hash;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out hash);
            return hash;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetAssetBundleHash(AssetBundleManifest self, string assetBundleName,
                                                            out Hash128 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetDirectDependencies(string assetBundleName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllDependencies(string assetBundleName);
    }
}
