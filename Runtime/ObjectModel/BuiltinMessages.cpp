#include "Runtime/ObjectModel/BuiltinMessages.h"

#include "Runtime/ObjectModel/MessageParameterTypes.h"

namespace
{
// Presets the class name so that a message reads sensibly before its class
// registers; registration overwrites the whole record.
RuntimeTypeRecord NamedClassRecord(const char* className)
{
    RuntimeTypeRecord record;
    record.className = className;
    return record;
}
} // namespace

RuntimeTypeRecord BuiltinMessageClassTypes::Component = NamedClassRecord("Component");
RuntimeTypeRecord BuiltinMessageClassTypes::GameObject = NamedClassRecord("GameObject");
RuntimeTypeRecord BuiltinMessageClassTypes::Collider = NamedClassRecord("Collider");
RuntimeTypeRecord BuiltinMessageClassTypes::Collider2D = NamedClassRecord("Collider2D");
RuntimeTypeRecord BuiltinMessageClassTypes::Joint2D = NamedClassRecord("Joint2D");
RuntimeTypeRecord BuiltinMessageClassTypes::Mesh = NamedClassRecord("Mesh");
RuntimeTypeRecord BuiltinMessageClassTypes::SpriteTiling;

// Defined in this order: construction order is the global list order.
ScriptMessageId kOnDidModifyMotion("OnDidModifyMotion", 0, nullptr);
ScriptMessageId kOnDidDeleteMotion("OnDidDeleteMotion", 0, nullptr);
ScriptMessageId kOnDidModifyAvatar("OnDidModifyAvatar", 0, nullptr);
ScriptMessageId kOnDidModifyAnimatorController("OnDidModifyAnimatorController", 0, nullptr);
ScriptMessageId kOnDidModifyOverrideClip("OnDidModifyOverrideClip", 0, nullptr);
ScriptMessageId kOnLayersChanged("OnLayersChanged", 0, nullptr);
ScriptMessageId kOnDidAddComponent("OnDidAddComponent", 0, &BuiltinMessageClassTypes::Component);
ScriptMessageId kOnDidRemoveComponent("OnDidRemoveComponent", 0, &BuiltinMessageClassTypes::Component);
ScriptMessageId kOnPreCull("OnPreCull", kScriptMessageModuleOption | kScriptMessageVisible, nullptr);
ScriptMessageId kOnPostRender("OnPostRender", kScriptMessageModuleOption | kScriptMessageVisible, nullptr);
ScriptMessageId kOnPreRender("OnPreRender", kScriptMessageModuleOption | kScriptMessageVisible, nullptr);
ScriptMessageId kOnWillRenderObject("OnWillRenderObject",
                                    kScriptMessageInterestMask | kScriptMessageModuleOption | kScriptMessageVisible,
                                    nullptr);
ScriptMessageId kOnControllerColliderHit("OnControllerColliderHit", kScriptMessageVisible,
                                         &MessageParameterTypes::MonoObject);
ScriptMessageId kForceRecreateCollider("ForceRecreateCollider", 0, nullptr);
ScriptMessageId kOnBecameVisible("OnBecameVisible", kScriptMessageVisible, nullptr);
ScriptMessageId kOnBecameInvisible("OnBecameInvisible", kScriptMessageVisible, nullptr);
ScriptMessageId kOnDidModifyMeshDelete("OnDidModifyMeshDelete", 0, &BuiltinMessageClassTypes::Mesh);
ScriptMessageId kOnDidModifyMeshBounds("OnDidModifyMeshBounds", 0, nullptr);
ScriptMessageId kOnDidModifyMesh("OnDidModifyMesh", 0, nullptr);
ScriptMessageId kOnMeshFilterChanged("OnMeshFilterChanged", 0, nullptr);
ScriptMessageId kOnSetPolygon2D("OnSetPolygon2D", 0, &MessageParameterTypes::Polygon2D);
ScriptMessageId kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", 0,
                                              &BuiltinMessageClassTypes::SpriteTiling);
ScriptMessageId kOnAnimatorMove("OnAnimatorMove",
                                kScriptMessageInterestMask | kScriptMessageModuleOption | kScriptMessageVisible,
                                nullptr);
ScriptMessageId kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, &MessageParameterTypes::RootMotionData);
ScriptMessageId kOnAnimatorIK("OnAnimatorIK",
                              kScriptMessageInterestMask | kScriptMessageModuleOption | kScriptMessageVisible,
                              &MessageParameterTypes::Int);
ScriptMessageId kOnParticleCollision("OnParticleCollision", kScriptMessageVisible,
                                     &BuiltinMessageClassTypes::GameObject);
ScriptMessageId kOnParticleTrigger("OnParticleTrigger", kScriptMessageVisible, nullptr);
ScriptMessageId kOnTriggerEnter("OnTriggerEnter", kScriptMessageVisible, &BuiltinMessageClassTypes::Collider);
ScriptMessageId kOnTriggerExit("OnTriggerExit", kScriptMessageVisible, &BuiltinMessageClassTypes::Collider);
ScriptMessageId kOnTriggerStay("OnTriggerStay", kScriptMessageInterestMask | kScriptMessageVisible,
                               &BuiltinMessageClassTypes::Collider);
ScriptMessageId kOnCollisionEnter("OnCollisionEnter", kScriptMessageInterestMask | kScriptMessageVisible,
                                  &MessageParameterTypes::Collision);
ScriptMessageId kOnCollisionExit("OnCollisionExit", kScriptMessageInterestMask | kScriptMessageVisible,
                                 &MessageParameterTypes::Collision);
ScriptMessageId kOnCollisionStay("OnCollisionStay", kScriptMessageInterestMask | kScriptMessageVisible,
                                 &MessageParameterTypes::Collision);
ScriptMessageId kOnJointBreak("OnJointBreak", kScriptMessageVisible, &MessageParameterTypes::Float);
ScriptMessageId kOnDidVelocityChange("OnDidVelocityChange", kScriptMessageInterestMask | kScriptMessageModuleOption,
                                     &MessageParameterTypes::Vector3f);
ScriptMessageId kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kScriptMessageVisible,
                                                 &MessageParameterTypes::Int, "NetworkConnectionError");
ScriptMessageId kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kScriptMessageVisible,
                                                &MessageParameterTypes::Int, "NetworkDisconnection");
ScriptMessageId kOnMasterServerEvent("OnMasterServerEvent", kScriptMessageVisible, &MessageParameterTypes::Int,
                                     "MasterServerEvent");
ScriptMessageId kOnServerInitialized("OnServerInitialized", kScriptMessageVisible, &MessageParameterTypes::Int,
                                     "NetworkPlayer");
ScriptMessageId kOnPlayerConnected("OnPlayerConnected", kScriptMessageVisible, &MessageParameterTypes::Int,
                                   "NetworkPlayer");
ScriptMessageId kOnConnectedToServer("OnConnectedToServer", kScriptMessageVisible, nullptr);
ScriptMessageId kOnPlayerDisconnected("OnPlayerDisconnected", kScriptMessageVisible, &MessageParameterTypes::Int,
                                      "NetworkPlayer");
ScriptMessageId kOnDisconnectedFromServer("OnDisconnectedFromServer", kScriptMessageVisible,
                                          &MessageParameterTypes::Int, "NetworkDisconnection");
ScriptMessageId kOnFailedToConnect("OnFailedToConnect", kScriptMessageVisible, &MessageParameterTypes::Int,
                                   "NetworkConnectionError");
ScriptMessageId kOnCollisionEnter2D("OnCollisionEnter2D", kScriptMessageInterestMask | kScriptMessageVisible,
                                    &MessageParameterTypes::Collision2D);
ScriptMessageId kOnCollisionExit2D("OnCollisionExit2D", kScriptMessageInterestMask | kScriptMessageVisible,
                                   &MessageParameterTypes::Collision2D);
ScriptMessageId kOnCollisionStay2D("OnCollisionStay2D", kScriptMessageInterestMask | kScriptMessageVisible,
                                   &MessageParameterTypes::Collision2D);
ScriptMessageId kOnTriggerEnter2D("OnTriggerEnter2D", kScriptMessageVisible, &BuiltinMessageClassTypes::Collider2D);
ScriptMessageId kOnTriggerExit2D("OnTriggerExit2D", kScriptMessageVisible, &BuiltinMessageClassTypes::Collider2D);
ScriptMessageId kOnTriggerStay2D("OnTriggerStay2D", kScriptMessageVisible, &BuiltinMessageClassTypes::Collider2D);
ScriptMessageId kOnJointBreak2D("OnJointBreak2D", kScriptMessageVisible, &BuiltinMessageClassTypes::Joint2D);
ScriptMessageId kOnLevelWasLoaded("OnLevelWasLoaded", kScriptMessageVisible, &MessageParameterTypes::Int);
ScriptMessageId kOnTerrainChanged("OnTerrainChanged", kScriptMessageVisible, &MessageParameterTypes::Int,
                                  "TerrainChangedFlags");
ScriptMessageId kOnRectTransformRemoved("OnRectTransformRemoved", kScriptMessageVisible, nullptr);
ScriptMessageId kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", kScriptMessageVisible, nullptr);
ScriptMessageId kOnTransformChanged("OnTransformChanged", kScriptMessageInterestMask, &MessageParameterTypes::Int);
ScriptMessageId kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", kScriptMessageVisible, nullptr);
ScriptMessageId kOnTransformParentChanged("OnTransformParentChanged", kScriptMessageVisible, nullptr);
ScriptMessageId kOnTransformChildrenChanged("OnTransformChildrenChanged", kScriptMessageVisible, nullptr);
ScriptMessageId kOnCanvasGroupChanged("OnCanvasGroupChanged", kScriptMessageVisible, nullptr);
ScriptMessageId kOnApplicationPause("OnApplicationPause", kScriptMessageVisible, &MessageParameterTypes::Bool);
ScriptMessageId kOnApplicationFocus("OnApplicationFocus", kScriptMessageVisible, &MessageParameterTypes::Bool);
ScriptMessageId kOnApplicationQuit("OnApplicationQuit", kScriptMessageVisible, nullptr);
ScriptMessageId kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", kScriptMessageVisible, nullptr);
