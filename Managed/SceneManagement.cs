// Scenes as scripts see them: a scene is its handle, 0 for none; every query
// looks the handle up again, so a scene that is gone reads as invalid. The
// engine calls Internal_SceneLoaded when a load has been integrated,
// Internal_SceneUnloaded when a scene's objects are gone and
// Internal_ActiveSceneChanged when another scene (or none) becomes active;
// they raise sceneLoaded, sceneUnloaded and activeSceneChanged.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using OrvexEngine.Events;

namespace OrvexEngine.SceneManagement
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene
    {
#pragma warning disable 649
        int m_Handle;
#pragma warning restore 649

        public int handle { get { return m_Handle; } }

        public bool IsValid() { return IsValidInternal(m_Handle); }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        public string path { get { return GetPathInternal(m_Handle); } }
        public string name
        {
            get { return GetNameInternal(m_Handle); }
            set { SetNameInternal(m_Handle, value); }
        }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }
        public int rootCount { get { return GetRootCountInternal(m_Handle); } }
        // Engine-side facts no script API shows: the load state (0 not
        // loaded, 2 loaded, another value while loading) and the scene
        // asset's GUID text.
        internal int loadingState { get { return GetLoadingStateInternal(m_Handle); } }
        internal string guid { get { return GetGUIDInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        // The engine stores into the list's array: it is sized first.
        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new ArgumentNullException("rootGameObjects");
            if (rootGameObjects.Capacity < rootCount)
                rootGameObjects.Capacity = rootCount;
            rootGameObjects.Clear();
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public static bool operator ==(Scene lhs, Scene rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator !=(Scene lhs, Scene rhs) { return lhs.m_Handle != rhs.m_Handle; }
        public override int GetHashCode() { return m_Handle; }
        public override bool Equals(object other)
        {
            return other is Scene && m_Handle == ((Scene)other).m_Handle;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsValidInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool GetIsLoadedInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetLoadingStateInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetBuildIndexInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetRootCountInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetPathInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetNameInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetGUIDInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetNameInternal(int sceneHandle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetRootGameObjectsInternal(int sceneHandle, List<GameObject> resultRootList);
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    public partial class SceneManager
    {
        public static event OrvexAction<Scene, LoadSceneMode> sceneLoaded;
        public static event OrvexAction<Scene> sceneUnloaded;
        public static event OrvexAction<Scene, Scene> activeSceneChanged;

        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
        {
            if (sceneLoaded != null)
                sceneLoaded(scene, mode);
        }

        static void Internal_SceneUnloaded(Scene scene)
        {
            if (sceneUnloaded != null)
                sceneUnloaded(scene);
        }

        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            if (activeSceneChanged != null)
                activeSceneChanged(previousActiveScene, newActiveScene);
        }

        public static extern int sceneCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern int sceneCountInBuildSettings
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static Scene GetActiveScene()
        {
            Scene scene;
            INTERNAL_CALL_GetActiveScene(out scene);
            return scene;
        }
        public static bool SetActiveScene(Scene scene) { return INTERNAL_CALL_SetActiveScene(ref scene); }
        public static Scene GetSceneByPath(string scenePath)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByPath(scenePath, out scene);
            return scene;
        }
        public static Scene GetSceneByName(string name)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByName(name, out scene);
            return scene;
        }
        public static Scene GetSceneByBuildIndex(int buildIndex)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByBuildIndex(buildIndex, out scene);
            return scene;
        }
        public static Scene GetSceneAt(int index)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneAt(index, out scene);
            return scene;
        }

        public static void LoadScene(string sceneName, LoadSceneMode mode = LoadSceneMode.Single)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }
        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode = LoadSceneMode.Single)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }
        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode = LoadSceneMode.Single)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode = LoadSceneMode.Single)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }

        public static bool UnloadScene(Scene scene) { return INTERNAL_CALL_UnloadSceneInternal(ref scene); }
        public static bool UnloadScene(string sceneName)
        {
            bool success;
            UnloadSceneNameIndexInternal(sceneName, -1, true, out success);
            return success;
        }
        public static bool UnloadScene(int sceneBuildIndex)
        {
            bool success;
            UnloadSceneNameIndexInternal("", sceneBuildIndex, true, out success);
            return success;
        }
        public static AsyncOperation UnloadSceneAsync(Scene scene)
        {
            return INTERNAL_CALL_UnloadSceneAsyncInternal(ref scene);
        }
        public static AsyncOperation UnloadSceneAsync(string sceneName)
        {
            bool success;
            return UnloadSceneNameIndexInternal(sceneName, -1, false, out success);
        }
        public static AsyncOperation UnloadSceneAsync(int sceneBuildIndex)
        {
            bool success;
            return UnloadSceneNameIndexInternal("", sceneBuildIndex, false, out success);
        }

        public static Scene CreateScene(string sceneName)
        {
            Scene scene;
            INTERNAL_CALL_CreateScene(sceneName, out scene);
            return scene;
        }
        public static void MergeScenes(Scene sourceScene, Scene destinationScene)
        {
            INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene);
        }
        public static void MoveGameObjectToScene(GameObject go, Scene scene)
        {
            INTERNAL_CALL_MoveGameObjectToScene(go, ref scene);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetActiveScene(out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetActiveScene(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByPath(string scenePath, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByName(string name, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByBuildIndex(int buildIndex, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneAt(int index, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex,
                                                                             bool isAdditive, bool mustCompleteNextFrame);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AsyncOperation UnloadSceneNameIndexInternal(string sceneName, int sceneBuildIndex,
                                                                          bool immediately, out bool outSuccess);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_UnloadSceneInternal(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation INTERNAL_CALL_UnloadSceneAsyncInternal(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateScene(string sceneName, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MergeScenes(ref Scene sourceScene, ref Scene destinationScene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveGameObjectToScene(GameObject go, ref Scene scene);
    }

    public static partial class SceneUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetScenePathByBuildIndex(int buildIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetBuildIndexByScenePath(string scenePath);
    }
}
