#pragma once

// The cameras' view of the VR device: the query table of the camera layer
// (CameraServices::vr), each entry answering from the current device
// (GetVRDevice) and neutrally without one. The VR wiring publishes it.

struct VRDeviceQueries;

const VRDeviceQueries& GetVRCameraQueries();
