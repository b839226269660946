#pragma once

// The networking library's one wiring entry ("networking" in the player's
// wiring list). Installing it publishes the transport's global object in its
// module slot when the transport runs; uninstalling empties that slot and
// the transport's frame slot (player-loop order 68,
// PlayerLoopSlot::ORNetStaticUpdate). The transport's Init and Shutdown
// write and clear the frame slot through the two calls below, so no other
// file of the library touches the loop table.
//
// The frame function drives a reactor without a thread of its own
// (ReactorModel 2) and calls the game's managed static
// OrvexEngine.Networking.NetworkIdentity.ORNetStaticUpdate (assembly
// "OrvexEngine.Networking.dll") when the loaded assemblies have it; the
// method is looked up again after each assembly reload.
//
// Threading: main thread.

void InstallNetworkingWiring();
void UninstallNetworkingWiring();

void WriteTransportFrameSlot();
void ClearTransportFrameSlot();
// One pass of the frame function (what slot 68 calls).
void TransportStaticUpdate();
