#pragma once

// A plug-in of the networking kit: an object attached to one peer through
// RakPeerInterface::AttachPlugin, whose calls send over that peer. The
// peer's owner reads the replies from its own Receive loop and hands them to
// the plug-in's readers. A plug-in sits on at most one peer; attaching it
// again to the same peer does nothing.

namespace orvexrak
{
class RakPeerInterface;

class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    // The peer it is attached to, or null.
    RakPeerInterface* GetPeer() const { return m_Peer; }

    // Called by the peer.
    virtual void OnAttach(RakPeerInterface* peer) { m_Peer = peer; }
    virtual void OnDetach(RakPeerInterface* peer)
    {
        if (m_Peer == peer)
            m_Peer = nullptr;
    }

private:
    RakPeerInterface* m_Peer = nullptr;
};
} // namespace orvexrak
