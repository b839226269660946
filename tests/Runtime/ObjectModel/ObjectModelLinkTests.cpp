#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"

// The object-model suite links the core and object-model libraries whole and
// runs with the player's memory set-up.
TEST(ObjectModelSuite, AllocatesThroughTheMemoryManager)
{
    void* block = ORVEX_MALLOC(kMemBaseObject, 32);
    ASSERT_NE(block, nullptr);
    ORVEX_FREE(kMemBaseObject, block);
}

#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

// The message parameter types register themselves from a library file that
// nothing references: the process registry sees them only because the
// library is linked whole.
TEST(ObjectModelSuite, StaticTypeRegistrationFromTheLibraryReachesTheProcessRegistry)
{
    ASSERT_TRUE(StaticTypeRegistration::Contains(RegisterMessageParameterTypes));
    ASSERT_FALSE(HasTypeRegistry());
    ASSERT_TRUE(InitializeObjectModel());

    const RuntimeTypeRecord* object = FindTypeByPersistentTypeID(0);
    ASSERT_EQ(object, GetObjectTypeRecord());
    EXPECT_EQ(object->runtimeTypeIndex, 0u);
    EXPECT_TRUE(object->isAbstract);
    const RuntimeTypeRecord* polygon = FindTypeByName("Polygon2D");
    ASSERT_EQ(polygon, &MessageParameterTypes::Polygon2D);
    EXPECT_EQ(polygon->persistentTypeID, kPersistentTypeIDPolygon2D);
    EXPECT_EQ(FindTypeByName("rootmotiondata", true), &MessageParameterTypes::RootMotionData);
    EXPECT_EQ(FindTypeByPersistentTypeID(kPersistentTypeIDVoid), &MessageParameterTypes::Void);
    // Object with EditorExtension, NamedObject, GameObject, Component,
    // Behaviour, Transform, RectTransform, the three game-manager bases,
    // TagManager, DelayedCallManager, the settings managers (build, player,
    // input, graphics, quality, resources, load-time methods), TimeManager,
    // PreloadData, Sprite and SpriteRenderer, Mesh, MeshFilter, Renderer,
    // MeshRenderer, SkinnedMeshRenderer, LineRenderer and TrailRenderer, BillboardAsset and BillboardRenderer,
    // SortingGroup, LODGroup, Canvas, CanvasGroup and CanvasRenderer, Camera and
    // Light, GUIElement, GUILayer and GUITexture, Flare, LensFlare and FlareLayer, Halo and HaloLayer, Projector,
    // Skybox,
    // AssetBundle and AssetBundleManifest,
    // Shader, ScriptMapper, Material, ShaderVariantCollection, CGProgram,
    // ComputeShader,
    // Texture, Texture2D, Cubemap, Texture3D, Texture2DArray, CubemapArray,
    // BaseVideoTexture, MovieTexture and WebCamTexture, AudioManager, SampleClip and AudioClip,
    // AudioBehaviour, AudioSource and AudioListener, AudioFilter with its chorus,
    // distortion, echo, high-pass, low-pass and reverb filters,
    // AudioReverbZone,
    // SparseTexture, LowerResBlitTexture, RenderTexture and CustomRenderTexture,
    // LightmapSettings, OcclusionArea, OcclusionPortal, OcclusionCullingData,
    // OcclusionCullingSettings and RenderSettings, LightProbes, LightProbeGroup and LightProbeProxyVolume,
    // ReflectionProbe,
    // TextAsset, MonoScript, MonoBehaviour and MonoManager, PhysicsManager,
    // PhysicMaterial, Rigidbody, Collider and the box, sphere, capsule, mesh
    // and wheel colliders and the character controller, Cloth,
    // ConstantForce, Joint and the hinge, spring, fixed, character and
    // configurable joints, Physics2DSettings, Rigidbody2D,
    // PhysicsMaterial2D, Collider2D and the box, circle, capsule, edge,
    // polygon and composite 2D colliders, Joint2D, AnchoredJoint2D and the
    // nine 2D joints, Effector2D and the five effectors,
    // PhysicsUpdateBehaviour2D and ConstantForce2D, Motion, AnimationClip and
    // RuntimeAnimatorController, AnimatorController and
    // AnimatorOverrideController, Avatar, AvatarMask, Animation,
    // Animator, ParticleSystem and ParticleSystemRenderer, the legacy particle
    // emitter, its ellipsoid and mesh kinds, animator, renderer and world
    // collider, WebCamTexture, VideoClip, VideoPlayer, NavMeshData, NavMeshProjectSettings,
    // NavMeshSettings, NavMeshObstacle, NavMeshAgent and OffMeshLink,
    // ClusterInputManager, NetworkManager, MasterServerInterface, CloudWebServicesManager,
    // OrvexConnectSettings, OrvexAnalyticsManager, OrvexAdsManager, CrashReportManager,
    // PerformanceReportingManager, NetworkView, the
    // audio clip, behaviour, filter, listener, source
    // and reverb classes, the mixer, its groups and snapshots,
    // Canvas, CanvasRenderer and CanvasGroup, Font, TextMesh and GUIText,
    // TerrainData, Terrain and TerrainCollider, WindZone, SpeedTreeWindAsset
    // and Tree, SubstanceArchive, ProceduralMaterial and ProceduralTexture, and the twelve
    // pseudo types, each a root of its own.
    EXPECT_EQ(GetTypeRegistry().GetTypeCount(), 208u);
    const RuntimeTypeRecord* named = FindTypeByName("NamedObject");
    ASSERT_EQ(named, &NamedObject::GetTypeStatic());
    EXPECT_EQ(named->persistentTypeID, 130);
    EXPECT_TRUE(named->isAbstract);
    EXPECT_EQ(named->base, FindTypeByPersistentTypeID(18));
    EXPECT_TRUE(named->IsDerivedFrom(EditorExtension::GetTypeStatic()));
    EXPECT_TRUE(named->IsDerivedFrom(*object));
    EXPECT_EQ(object->descendantCount, 196u);
    EXPECT_EQ(polygon->descendantCount, 1u);
    EXPECT_GE(polygon->runtimeTypeIndex, 1u);
    EXPECT_EQ(FindOrCreateTypeForPersistentID(77777), FindOrCreateTypeForPersistentID(77777));
    EXPECT_EQ(CleanupObjectModel(), 0u);
    EXPECT_FALSE(HasTypeRegistry());
    EXPECT_FALSE(HasInstanceIDMap());
}
