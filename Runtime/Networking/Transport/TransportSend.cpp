// The sending side of a connection: the main thread queues messages (split
// into fragments on fragmented channels), the connection's worker packs them
// into user packets of the negotiated layout, keeps reliable ones in the send
// window and resends them until acknowledged.

#include <cstring>

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportHost.h"

namespace
{
// The buffer a reliable message keeps for its resends is written in place;
// a buffer that other connections share (a multicast message) is first
// exchanged for one of this connection's own. Null when none can be had.
PacketBuffer* OwnBuffer(PacketBuffer* buffer)
{
    // A count of one means no other connection still refers to the bytes, so the caller may
    // overwrite them where they are.
    if (buffer->references.load(std::memory_order_acquire) == 1)
        return buffer;
    // The new buffer comes back without the old content. The caller fills it with the encoded
    // message and drops its own reference on the shared one; on null the caller still holds that
    // reference.
    PacketBuffer* own = buffer->bus->Acquire();
    if (own == nullptr)
        NetworkLog(kLogModeError, "Error: Cannot allocate new packet for sending\n");
    return own;
}

// kMaxPlacedItems bounds each of the three item arrays in PackLayoutB, which closes the packet
// when a group is full. kBlockOverhead is the room set aside for the header of the reliable block,
// charged once, with the first message that opens the block.
enum
{
    kMaxPlacedItems = 256,
    kBlockOverhead = 5,
};

// Compares the whole qos value and not the kQosReliable flag: sequenced, fragmented or
// state-update channels can carry that flag too, but their messages need fields of their own and
// so are not combined in layout A.
bool IsPureReliable(uint8_t qos)
{
    return qos == static_cast<uint8_t>(QosType::Reliable);
}
} // namespace

// ---- Main thread

bool TransportHost::QueueMessage(uint16_t connectionId, uint8_t channel, const uint8_t* data, uint16_t size,
                                 TransportError* error)
{
    // The id tests come first because the last one indexes m_Slots; the order of the three
    // conditions keeps an out-of-range id from reaching the array.
    if (connectionId == 0 || connectionId >= m_SlotCount || m_Slots[connectionId].GetState() != kSlotConnected)
    {
        NetworkLog(kLogModeError, "Attempt to send to not connected connection {%d}", connectionId);
        *error = kTransportBadConnection;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    const ConnectionConfig& c = slot.config->m_Config;
    ChannelSlot& channelSlot = slot.channels[channel];
    // The largest payload that still leaves kMinPacketSize bytes for headers. The subtraction is
    // guarded because the values are unsigned: a packet size at or below the minimum gives 0 and
    // not a huge number.
    uint32_t maxLength = c.m_PacketSize > kMinPacketSize ? c.m_PacketSize - kMinPacketSize : 0;
    bool fragmented = (channelSlot.flags & kQosFragmented) != 0;
    if (!fragmented && (size > maxLength || size >= 0x8000))
    {
        NetworkLog(kLogModeError,
                   "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: "
                   "{%d}, max length {%d} ",
                   channel, connectionId, c.m_PacketSize, size, maxLength);
        *error = kTransportMessageTooLong;
        return false;
    }
    // Two budgets apply: room is what this connection may still queue, poolFree (below) what the
    // whole host may still have in use. Both stop at 0 instead of wrapping when the count has
    // reached or passed its limit.
    uint32_t queued = slot.queued.load(std::memory_order_acquire);
    uint32_t room = c.m_MaxSentMessageQueueSize > queued ? c.m_MaxSentMessageQueueSize - queued : 0;
    uint32_t poolFree = m_SentMessagePoolSize > GetSentEventsInUse() ? m_SentMessagePoolSize - GetSentEventsInUse() : 0;
    PacketBus& buffers = m_Runtime.GetSentMessagesBus();
    uint32_t hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    if (fragmented)
    {
        // A fragment must fit one packet beside its headers.
        uint32_t piece = c.m_FragmentSize;
        if (piece > maxLength)
            piece = maxLength;
        if (piece == 0)
            piece = 1;
        // Rounds up, so the last fragment may be short. For a size of 2500 and a piece of 1000
        // this is (2500 + 999) / 1000 = 3, and the fragments hold 1000, 1000 and 500 bytes.
        uint32_t count = (size + piece - 1) / piece;
        // More fragments than the queue can hold even when empty: waiting would not help, so the
        // error is "too long". The next test covers a queue that is merely too full at the moment,
        // reported as lack of resources, and also keeps count within the events array.
        if (count > c.m_MaxSentMessageQueueSize)
        {
            NetworkLog(kLogModeError, "Number of fragments {%d} is greater than maximum allowed {%d}", count,
                       c.m_MaxSentMessageQueueSize);
            *error = kTransportMessageTooLong;
            return false;
        }
        if (count > room || count > kMaxFragmentCount)
        {
            NetworkLog(kLogModeError, "no free events for long message in the event queue");
            *error = kTransportNoResources;
            return false;
        }
        if (poolFree < count)
        {
            NetworkLog(kLogModeError, "no free events for long message in the pool");
            *error = kTransportNoResources;
            return false;
        }
        // The fragments are gathered here first and pushed only once all of them exist, so the
        // worker does not see the beginning of a message whose rest could not be allocated.
        WorkerEvent* events[kMaxFragmentCount];
        for (uint32_t i = 0; i < count; ++i)
        {
            PacketBuffer* buffer = buffers.Acquire();
            WorkerEvent* event = buffer != nullptr ? m_Runtime.AllocateEvent() : nullptr;
            if (event == nullptr)
            {
                // Undoes the partial work: the buffer of this round has no event yet and is
                // released directly, while FreeEvent releases the earlier events together with the
                // buffers they carry. The counters have not been raised yet, so they need no
                // correction.
                if (buffer != nullptr)
                    buffer->Release();
                for (uint32_t k = 0; k < i; ++k)
                    m_Runtime.FreeEvent(events[k]);
                NetworkLog(kLogModeError, "no free memory for long message");
                *error = kTransportMessageTooLong;
                return false;
            }
            uint32_t at = i * piece;
            // The remainder for the last fragment, a full piece for the others.
            uint32_t length = size - at < piece ? size - at : piece;
            std::memcpy(buffer->Data(), data + at, length);
            buffer->length = static_cast<uint16_t>(length);
            event->kind = kQueuedMessage;
            event->data = buffer;
            event->dataKind = kEventDataBuffer;
            event->value = length;
            event->channel = channel;
            // The packers rely on index 0 to start a new fragment id; the following indexes reuse
            // that id.
            event->fragmentIndex = static_cast<uint8_t>(i);
            event->fragmentCount = static_cast<uint8_t>(count);
            event->connectionId = connectionId;
            event->hostGeneration = hostGeneration;
            events[i] = event;
        }
        // Counted before the push, because the worker can pop and release an event as soon as it
        // is in the queue. Counting afterwards would let the release be subtracted before the
        // addition, and an unsigned count would wrap.
        slot.queued.fetch_add(count, std::memory_order_acq_rel);
        m_SentEventsInUse.fetch_add(count, std::memory_order_acq_rel);
        // Pushed in index order: the packers give the id taken at fragment 0 to the fragments that
        // follow it on the channel, so a different order would attach fragments to the previous
        // message's id.
        for (uint32_t i = 0; i < count; ++i)
            slot.outgoing->Push(events[i]);
        return true;
    }
    if (room == 0)
    {
        NetworkLog(kLogModeError, "no free events for message in the queue");
        *error = kTransportNoResources;
        return false;
    }
    bool stateUpdate = (channelSlot.flags & kQosStateUpdate) != 0;
    // A state update can need two events, the message itself and the marker that gives it a place
    // in the queue; other messages need one.
    if (poolFree < (stateUpdate ? 2u : 1u))
    {
        NetworkLog(kLogModeError, "no free events for message in the pool");
        *error = kTransportNoResources;
        return false;
    }
    PacketBuffer* buffer = buffers.Acquire();
    if (buffer == nullptr)
    {
        NetworkLog(kLogModeError, "No memory to allocate message with len {%d} ", size);
        *error = kTransportNoResources;
        return false;
    }
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        buffer->Release();
        NetworkLog(kLogModeError, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionId,
                   channel);
        *error = kTransportNoResources;
        return false;
    }
    // An empty message is allowed, and its data pointer may then be null, which memcpy must not be
    // given even for zero bytes.
    if (size != 0)
        std::memcpy(buffer->Data(), data, size);
    buffer->length = size;
    event->data = buffer;
    event->dataKind = kEventDataBuffer;
    event->value = size;
    event->channel = channel;
    event->fragmentCount = 1;
    event->connectionId = connectionId;
    event->hostGeneration = hostGeneration;
    // Ordinary messages each take their own place in the queue. From here to the return the event
    // changes hands: after the push it belongs to the worker.
    if (!stateUpdate)
    {
        event->kind = kQueuedMessage;
        slot.queued.fetch_add(1, std::memory_order_acq_rel);
        m_SentEventsInUse.fetch_add(1, std::memory_order_acq_rel);
        slot.outgoing->Push(event);
        return true;
    }
    // The newest message replaces the waiting one; only the first of them
    // puts a marker into the queue, so the send takes the newest.
    event->kind = kPendingMessage;
    // Raised before the exchange, for the same reason as above: once the event is in the channel's
    // slot the worker can take it and lower the count.
    m_SentEventsInUse.fetch_add(1, std::memory_order_acq_rel);
    // The slot holds one message, and both threads take it out by exchange, so whichever thread
    // receives a pointer is its sole owner and must free it.
    WorkerEvent* replaced = channelSlot.pendingOutgoing.exchange(event, std::memory_order_acq_rel);
    if (replaced != nullptr)
    {
        // The older update was not picked up yet, so it is dropped and no further marker is
        // pushed. Three updates queued before the worker looks thus cost one marker and one place
        // in the queue, and the third message is the one that is sent.
        m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
        m_Runtime.FreeEvent(replaced);
        return true;
    }
    WorkerEvent* marker = m_Runtime.AllocateEvent();
    if (marker == nullptr)
    {
        NetworkLog(kLogModeError, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionId,
                   channel);
        *error = kTransportNoResources;
        return false;
    }
    // The marker carries no data. The packer reads its channel, then takes the message from that
    // channel's slot. It is the marker, and not the message, that counts against the connection's
    // queue limit.
    marker->kind = kQueuedMessage;
    marker->channel = channel;
    marker->connectionId = connectionId;
    slot.queued.fetch_add(1, std::memory_order_acq_rel);
    m_SentEventsInUse.fetch_add(1, std::memory_order_acq_rel);
    slot.outgoing->Push(marker);
    return true;
}

// QueueMessage only puts messages into the connection's queue and wakes nobody. This posts an
// event to the worker that owns the connection, which queues it and wakes the thread.
bool TransportHost::SendQueued(uint16_t connectionId, TransportError* error)
{
    if (GetConnected(connectionId, error) == nullptr)
        return false;
    ConnectionSlot& slot = m_Slots[connectionId];
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    event->kind = kWorkerEventSend;
    event->hostId = static_cast<uint16_t>(m_HostId);
    // The generation and session id are stamped at posting time, because the host entry or the
    // slot may have been reused for another owner by the time the worker reads the event.
    event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    event->connectionId = connectionId;
    event->sessionId = slot.sessionId.load(std::memory_order_acquire);
    m_Runtime.PostEvent(slot.worker.load(std::memory_order_acquire), event);
    return true;
}

// ---- Worker: the pending ring

WorkerEvent* TransportHost::PeekPending(TransportConnection& connection)
{
    // Moves events from the queue shared with the main thread into a ring that belongs to the
    // worker, then returns the oldest without removing it. A packer that has to stop therefore
    // leaves the message in place, and the next send starts with it.
    ConnectionSlot& slot = *connection.slot;
    // Fills up to the ring's capacity; what is beyond that waits in the shared queue, which keeps
    // the order.
    while (connection.pendingCount < connection.pendingCapacity)
    {
        WorkerEvent* event = static_cast<WorkerEvent*>(slot.outgoing->Pop());
        if (event == nullptr)
            break;
        // The write position wraps around: with a capacity of 8, head 6 and count 3, the new event
        // goes to (6 + 3) % 8 = 1.
        connection.pending[(connection.pendingHead + connection.pendingCount) % connection.pendingCapacity] = event;
        ++connection.pendingCount;
    }
    return connection.pendingCount == 0 ? nullptr : connection.pending[connection.pendingHead];
}

// Only advances the ring and frees nothing. The caller keeps the pointer it got from PeekPending
// and has to release it, or hand it on, itself.
void TransportHost::PopPending(TransportConnection& connection)
{
    if (connection.pendingCount == 0)
        return;
    connection.pendingHead = (connection.pendingHead + 1) % connection.pendingCapacity;
    --connection.pendingCount;
}

void TransportHost::ScheduleSend(TransportConnection& connection, uint32_t delay)
{
    // One send timer per connection. If it is already running, the new delay is ignored, even a
    // shorter one, so the first request decides when the next send happens.
    if (!connection.sendLink.IsLinked())
        GetWheel(connection).AddSend(connection.sendLink, delay, GetNetworkTimeMs());
}

void TransportHost::ScheduleAckSend(TransportConnection& connection)
{
    // Armed with half the acknowledgement delay. As with the send timer, a running one is left as
    // it is.
    if (!connection.ackLink.IsLinked())
        GetWheel(connection).AddAckSend(connection.ackLink, connection.slot->config->m_Config.m_AckDelay / 2);
}

// Computed anew at each use from the current round-trip time, so resends armed later follow
// changes in the connection's latency.
uint32_t TransportHost::GetResendTimeout(TransportConnection& connection)
{
    const ConnectionConfig& c = connection.slot->config->m_Config;
    return ComputeResendTimeout(c.m_ResendTimeout, m_Runtime.GetConfig().m_MinTimerTimeout, connection.roundTrip.m_RTT,
                                c.m_AckDelay);
}

// A connection builds at most one packet at a time, and resends and new messages share it. Callers
// must check the result before writing: on failure there is no packet, and a retry is scheduled,
// so they have to leave their messages queued.
bool TransportHost::EnsurePacket(TransportConnection& connection)
{
    if (connection.packet != nullptr)
        return true;
    connection.packet = m_Runtime.GetSentPacketBus().Acquire();
    if (connection.packet == nullptr)
    {
        NetworkLog(kLogModeError, "Error: Cannot allocate new packet for sending\n");
        ScheduleSend(connection, m_Runtime.GetConfig().m_MinTimerTimeout);
        return false;
    }
    // The header's room is skipped for now; SendUserPacket fills it in when the packet leaves. A
    // length equal to headerLength therefore means that the packet holds no messages.
    connection.packetLength = connection.headerLength;
    return true;
}

// Completes the packet under construction and passes it to the reactor. Afterwards
// connection.packet is null whatever the result, so code that wants to go on writing must call
// EnsurePacket again.
bool TransportHost::SendUserPacket(TransportConnection& connection)
{
    PacketBuffer* packet = connection.packet;
    if (packet == nullptr)
        return false;
    ConnectionSlot& slot = *connection.slot;
    const ConnectionConfig& c = slot.config->m_Config;
    uint32_t now = GetNetworkTimeMs();
    connection.lastSend = now;
    // The packet's own overhead is charged here, once per packet; the messages were charged one by
    // one when they were packed.
    connection.bucket.TakePacketOverhead();
    UserPacketHeader header = {};
    header.connectionId = connection.peerConnectionId;
    // Taken even when the datagram is then refused, so the ids on the wire can have gaps.
    header.packetId = ++connection.packetId;
    header.sessionId = slot.sessionId.load(std::memory_order_acquire);
    // The acknowledgements are read at the last moment, so a packet that was started earlier still
    // reports what has been received up to now. Any user packet carries them, whether it holds
    // messages or not.
    header.ackBase = connection.receivedReliable.GetBase();
    std::memcpy(header.ackBits, connection.receivedReliable.GetWords(), sizeof(header.ackBits));
    // A nonzero offset leaves room for a relay prefix in front of the user header. headerLength
    // covers both parts, which is why the offset is subtracted from the room given to the header
    // below.
    if (connection.headerOffset != 0)
        WriteRelayPrefix(connection.peerRelayNode, connection.ownRelayNode, packet->Data(), connection.headerOffset);
    WriteUserPacketHeader(header, c.m_AcksType, packet->Data() + connection.headerOffset,
                          static_cast<size_t>(connection.headerLength - connection.headerOffset));
    packet->length = static_cast<uint16_t>(connection.packetLength);
    packet->address = connection.address;
    packet->addressLength = connection.addressLength;
    // Detached before it is handed over, so nothing on this connection can append to a buffer the
    // reactor may be sending.
    connection.packet = nullptr;
    connection.packetLength = 0;
    bool sent = false;
    // Packets not larger than the minimum datagram are not handed over, and the result is false
    // without a log entry.
    if (packet->length > kMinDatagramSize)
    {
        sent = m_Runtime.SendDatagram(m_HostId, packet);
        if (!sent)
            NetworkLog(kLogModeError, "Error: Socket output queue is full\n");
    }
    // The builder's reference is dropped whether or not the datagram was accepted. Reliable
    // content does not depend on it: the send window holds a buffer of its own for each entry, and
    // OnResend sends from there.
    packet->Release();
    // The plain load avoids a write to the flag for each packet when nobody asked to be told. The
    // exchange then clears the request, so one request gives one callback, which runs on this
    // worker thread.
    if (connection.notifySendable.load(std::memory_order_acquire) &&
        connection.notifySendable.exchange(false, std::memory_order_acq_rel))
        m_Runtime.GetConfig().m_ConnectionSendable(m_HostId, connection.id);
    PublishRates(connection);
    return sent;
}

// Decides what happens to the packet after packing. With messages in it, it goes out. Holding just
// the header, it is kept for later use unless forced, in which case it is sent for the
// acknowledgements in its header.
void TransportHost::FinishSend(TransportConnection& connection, bool forced)
{
    if (connection.packet == nullptr)
    {
        // The packet can be missing when a packer sent one and could not get the next. Only a
        // forced send is worth another attempt, since there is no content waiting in a packet.
        if (!forced || !EnsurePacket(connection))
            return;
    }
    if (connection.packetLength > connection.headerLength)
    {
        SendUserPacket(connection);
        return;
    }
    if (!forced)
        return;
    SendUserPacket(connection);
    // One header-only packet settles one owed acknowledgement; the rest follow by timer. With
    // three owed, this leaves two and arms the timer, so they are spread out and not sent at once.
    if (connection.acksOwed > 0)
        --connection.acksOwed;
    if (connection.acksOwed > 0)
        ScheduleAckSend(connection);
}

// Gets a packet, fills it with the layout negotiated for the connection, then flushes. When the
// slot is not connected, no queued messages are packed, but resends already in the packet, or a
// forced acknowledgement, still go out.
void TransportHost::SendMessages(TransportConnection& connection, bool forced)
{
    if (!EnsurePacket(connection))
        return;
    if (connection.slot->GetState() == kSlotConnected)
    {
        if (connection.version == kLayoutA)
            PackLayoutA(connection, forced);
        else
            PackLayoutB(connection, forced);
    }
    FinishSend(connection, forced);
}

// Runs when a window entry's timer fires. The entry's buffer holds the message as it was first
// encoded, with its reliable id, so it is copied unchanged and a repeat carries the same id as the
// first sending.
void TransportHost::OnResend(TransportConnection& connection, TimerLink* link)
{
    ReliableSendWindow::Entry* entry = connection.sendWindow.FindByLink(link);
    // An acknowledged entry ends here without arming its timer again, which is what stops the
    // resends.
    if (entry == nullptr || entry->acknowledged || entry->buffer == nullptr)
        return;
    const ConnectionConfig& c = connection.slot->config->m_Config;
    size_t size = entry->buffer->length;
    // Sends the current packet first when the entry would not fit: with a packet size of 1400,
    // 1000 bytes built and an entry of 500, the sum of 1500 is too much.
    if (connection.packet != nullptr && connection.packetLength + size > c.m_PacketSize)
        SendUserPacket(connection);
    if (!EnsurePacket(connection))
    {
        NetworkLog(kLogModeError, "Error: no free messages for send packet\n");
        // The timer has already fired, so without arming it again here the message would have no
        // further resend.
        GetWheel(connection).AddResend(entry->link, c.m_MinUpdateTimeout);
        return;
    }
    std::memcpy(connection.packet->Data() + connection.packetLength, entry->buffer->Data(), size);
    connection.packetLength += size;
    // Armed again at once, so the message repeats until it is acknowledged. All-cost entries use
    // their own configured timeout and not the one derived from the round trip.
    GetWheel(connection).AddResend(entry->link, entry->allCost ? c.m_AllCostTimeout : GetResendTimeout(connection));
    // The copy is left in the packet for a moment instead of being sent alone, so resends that
    // fall due close together, and new messages, can share one datagram.
    ScheduleSend(connection, m_Runtime.GetConfig().m_MinTimerTimeout);
}

// ---- Worker: layout A

void TransportHost::PackLayoutA(TransportConnection& connection, bool)
{
    // Takes queued messages one at a time and writes each straight into the current packet. The
    // loop ends when the queue is empty, the send window is full, the bucket asks for a wait, or
    // no packet can be had.
    ConnectionSlot& slot = *connection.slot;
    const ConnectionConfig& c = slot.config->m_Config;
    // A one-byte length reaches 255, so as soon as the configured limit allows entries of 256
    // bytes, each entry's length takes two bytes.
    bool twoByteLengths = c.m_MaxCombinedReliableMessageSize >= 256;
    uint8_t combined[2048];
    for (;;)
    {
        WorkerEvent* event = PeekPending(connection);
        if (event == nullptr)
            return;
        uint8_t channel = event->channel;
        ChannelSlot& channelSlot = slot.channels[channel];
        uint8_t qos = channelSlot.qos;
        uint8_t flags = channelSlot.flags;
        WorkerEvent* message = event;
        if (flags & kQosStateUpdate)
        {
            // Takes the newest message out of the channel's slot. If there is none, the marker has
            // nothing left to stand for and is just released.
            message = channelSlot.pendingOutgoing.exchange(nullptr, std::memory_order_acq_rel);
            if (message == nullptr)
            {
                PopPending(connection);
                ReleaseMessage(connection, event);
                continue;
            }
            // The marker is done with; the message travels on.
            PopPending(connection);
            ReleaseMessage(connection, event);
        }
        bool reliable = (flags & kQosReliable) != 0;
        // In this layout each reliable message needs its own window entry, and a combined one
        // counts as a single message. With none free, packing pauses for about the time an
        // acknowledgement takes: an ack delay of 33 and a round trip of 60 give 33 + 30 = 63 ms.
        if (reliable && connection.sendWindow.GetFree() == 0)
        {
            if (message != event)
                channelSlot.pendingOutgoing.store(message, std::memory_order_release);
            FinishSend(connection, false);
            ScheduleSend(connection, c.m_AckDelay + connection.roundTrip.m_RTT / 2);
            return;
        }
        PacketBuffer* buffer = static_cast<PacketBuffer*>(message->data);
        size_t payloadSize = message->value;
        size_t size = GetLayoutAMessageSize(qos, payloadSize);
        // Zero means the bytes were granted; any other value is the time to wait before trying
        // again, which is passed on to the send timer.
        uint32_t wait = connection.bucket.Take(static_cast<uint32_t>(size), GetNetworkTimeMs());
        if (wait != 0)
        {
            if (message != event)
                channelSlot.pendingOutgoing.store(message, std::memory_order_release);
            FinishSend(connection, false);
            // A wait beyond the disconnect timeout closes the connection instead of arming a
            // timer.
            if (wait > c.m_DisconnectTimeout)
                Close(connection, kTransportOk);
            else
                ScheduleSend(connection, wait);
            return;
        }
        if (connection.packetLength + size > c.m_PacketSize)
        {
            SendUserPacket(connection);
            if (!EnsurePacket(connection))
            {
                if (message != event)
                    channelSlot.pendingOutgoing.store(message, std::memory_order_release);
                return;
            }
        }
        // From here on the message is committed to this packet. A state update's marker was
        // already popped above.
        if (message == event)
            PopPending(connection);
        TransportMessage out = {};
        out.channel = channel;
        out.payload = buffer != nullptr ? buffer->Data() : nullptr;
        out.payloadSize = payloadSize;
        WorkerEvent* absorbed[64];
        uint32_t absorbedCount = 0;
        if (IsPureReliable(qos) && payloadSize <= c.m_MaxCombinedReliableMessageSize)
        {
            // Small reliable messages that follow on the channel ride along.
            size_t used =
                WriteCombinedEntry(out.payload, payloadSize, false, twoByteLengths, combined, sizeof(combined));
            // Stops at the configured count, the first message included: with a limit of 10, nine
            // are absorbed. The limit of 63 keeps within the absorbed array.
            while (used != 0 && absorbedCount < 63 && absorbedCount + 1u < c.m_MaxCombinedReliableMessageCount)
            {
                WorkerEvent* next = PeekPending(connection);
                // Looks only at the head of the queue. A message for another channel, or one that
                // is too large, ends the run, so nothing is overtaken.
                if (next == nullptr || next->channel != channel || next->value > c.m_MaxCombinedReliableMessageSize)
                    break;
                size_t entry = (twoByteLengths ? 2 : 1) + next->value;
                // The bucket is asked only after the size test passed. A refusal merely ends the
                // run: the message stays in the ring, and the outer loop deals with the wait.
                if (connection.packetLength + GetLayoutAMessageSize(qos, used + entry) > c.m_PacketSize ||
                    connection.bucket.Take(static_cast<uint32_t>(entry), GetNetworkTimeMs()) != 0)
                    break;
                PacketBuffer* nextBuffer = static_cast<PacketBuffer*>(next->data);
                size_t written = WriteCombinedEntry(nextBuffer->Data(), next->value, false, twoByteLengths,
                                                    combined + used, sizeof(combined) - used);
                if (written == 0)
                    break;
                used += written;
                absorbed[absorbedCount++] = next;
                PopPending(connection);
            }
            // With nothing absorbed, the scratch copy is ignored and the message goes out in plain
            // form from its own buffer.
            if (absorbedCount != 0)
            {
                out.combined = true;
                out.payload = combined;
                out.payloadSize = used;
            }
        }
        ChannelRecord& record = connection.channels[channel];
        if (flags & kQosFragmented)
        {
            // Fragments are queued in order, so index 0 starts a new id and the others continue
            // with the one stored in the channel's record.
            if (message->fragmentIndex == 0)
                record.sendFragmentId = NextFragmentedMessageId(record.sendFragmentId);
            out.fragmentId = record.sendFragmentId;
            out.fragmentIndex = message->fragmentIndex;
            out.fragmentCount = message->fragmentCount;
        }
        else if (flags & (kQosSequenced | kQosStateUpdate))
            out.sequence = ++record.sendSequence;
        // A combined message gets one id, so its entries are acknowledged and resent together.
        if (reliable)
            out.reliableId = ++connection.reliableId;
        uint8_t* at = connection.packet->Data() + connection.packetLength;
        size_t written = WriteLayoutAMessage(out, qos, at, c.m_PacketSize - connection.packetLength);
        connection.packetLength += written;
        // Reliable messages keep their encoded form, header included, for OnResend. When the
        // payload is combined, this one buffer holds all the entries, so the absorbed messages can
        // be released below.
        PacketBuffer* kept = reliable && buffer != nullptr && written != 0 ? OwnBuffer(buffer) : nullptr;
        if (kept != nullptr && kept != buffer)
        {
            buffer->Release();
            buffer = kept;
        }
        if (kept != nullptr)
        {
            // The message's own buffer keeps the bytes for resends.
            std::memmove(buffer->Data(), at, written);
            buffer->length = static_cast<uint16_t>(written);
            // The window owns the buffer now. FreeEvent releases whatever an event carries, so the
            // event must let go of it first.
            message->data = nullptr;
            message->dataKind = kEventDataNone;
            ReliableSendWindow::Entry* entry = connection.sendWindow.Push(out.reliableId, buffer);
            entry->allCost = (flags & kQosAllCost) != 0;
            GetWheel(connection)
                .AddResend(entry->link, (flags & kQosAllCost) ? c.m_AllCostTimeout : GetResendTimeout(connection));
        }
        if (message->kind == kPendingMessage)
        {
            // A state update was counted in m_SentEventsInUse but not in the slot's queue count,
            // where its marker stood for it, so just the one counter is lowered.
            m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
            m_Runtime.FreeEvent(message);
        }
        else
            ReleaseMessage(connection, message);
        for (uint32_t i = 0; i < absorbedCount; ++i)
            ReleaseMessage(connection, absorbed[i]);
    }
}

// ---- Worker: layout B

namespace
{
// A message placed into the packet being built; several messages of one
// channel make a combined one.
struct PlacedItem
{
    // The item's messages form a list linked through the events' next pointers, from first to
    // last; the item owns them until the packet is written.
    WorkerEvent* first;
    WorkerEvent* last;
    // One means a plain message, more a combined one, and the meaning of content changes with it:
    // the bare payload for one, the entries with their length fields for several.
    uint32_t count;
    // Entries' bytes when combined (lengths included); payload of one.
    size_t content;
    uint8_t channel;
    uint8_t qos;
    uint8_t sequence;
    uint8_t fragmentId;
    uint8_t fragmentIndex;
    uint8_t fragmentCount;
    // Whether later messages of the channel may still join this item; false for all-cost messages
    // and for fragments of a split message.
    bool open;
};

// The encoded size of an item. It has to match what WriteItem produces, because PackLayoutB uses
// it to decide whether the packet has room, and the block header announces the sum of these sizes.
size_t ItemSize(const PlacedItem& item)
{
    if (item.count <= 1)
    {
        // The length field's own size depends on the length it holds, so an item can grow by more
        // than the bytes added. Callers therefore compare two complete sizes instead of adding up
        // payloads.
        size_t length = GetLayoutBFieldsSize(item.qos, false) + item.content;
        return 1 + GetLayoutBLengthSize(length) + length;
    }
    size_t length = GetLayoutBFieldsSize(item.qos, true) + item.content;
    return 2 + GetLayoutBLengthSize(length) + length;
}

// A message inside a combined one: its length field, then the payload.
size_t EntrySize(size_t payload)
{
    return GetLayoutBLengthSize(payload) + payload;
}

// Encodes one item at out and returns the bytes written. A single message is read directly from
// its buffer; several are first joined in scratch, which is free for reuse as soon as the call
// returns.
size_t WriteItem(const PlacedItem& item, uint8_t* out, size_t room, uint8_t* scratch, size_t scratchSize)
{
    TransportMessage message = {};
    message.channel = item.channel;
    message.sequence = item.sequence;
    message.fragmentId = item.fragmentId;
    message.fragmentIndex = item.fragmentIndex;
    message.fragmentCount = item.fragmentCount;
    if (item.count <= 1)
    {
        PacketBuffer* buffer = static_cast<PacketBuffer*>(item.first->data);
        message.payload = buffer != nullptr ? buffer->Data() : nullptr;
        message.payloadSize = item.first->value;
        return WriteLayoutBMessage(message, item.qos, out, room);
    }
    size_t used = 0;
    // Follows the list up to a null next, so the last event must not still point to another one.
    for (WorkerEvent* event = item.first; event != nullptr; event = event->next)
    {
        PacketBuffer* buffer = static_cast<PacketBuffer*>(event->data);
        used += WriteCombinedEntry(buffer->Data(), event->value, true, false, scratch + used, scratchSize - used);
    }
    message.combined = true;
    message.payload = scratch;
    message.payloadSize = used;
    return WriteLayoutBMessage(message, item.qos, out, room);
}
} // namespace

// Works in two stages, unlike layout A: messages are first placed into three groups, and the
// packet is written when it is full or the queue ends. The block's header precedes its content and
// states its length, so the members must be known before the first byte of it is written.
void TransportHost::PackLayoutB(TransportConnection& connection, bool)
{
    ConnectionSlot& slot = *connection.slot;
    const ConnectionConfig& c = slot.config->m_Config;
    PlacedItem allCost[kMaxPlacedItems];
    PlacedItem standalone[kMaxPlacedItems];
    PlacedItem block[kMaxPlacedItems];
    uint32_t allCostCount = 0;
    uint32_t standaloneCount = 0;
    uint32_t blockCount = 0;
    // Per channel: the group (1 stand-alone, 2 block, 0 none) and index of
    // its message in this packet.
    int16_t openIndex[256];
    uint8_t openGroup[256];
    // Clearing the groups is enough: an index is read only after the channel's group has matched.
    std::memset(openGroup, 0, sizeof(openGroup));
    // The length the packet will have once the placed items are written. It starts behind the
    // header and any resends already in the packet; packetLength itself does not move until
    // writePacket.
    size_t used = connection.packetLength;
    bool done = false;
    bool stopped = false;
    uint8_t scratch[2048];

    // Writes the all-cost messages, the stand-alone ones and then the reliable block, puts the
    // reliable parts into the send window and releases the events. It does not send: the caller
    // or, for the last packet, FinishSend does that.
    auto writePacket = [&]()
    {
        uint8_t* data = connection.packet->Data();
        size_t at = connection.packetLength;
        size_t limit = c.m_PacketSize;
        for (uint32_t i = 0; i < allCostCount; ++i)
        {
            PlacedItem& item = allCost[i];
            // Reliable ids are given out while writing, so they follow the order in the packet.
            // Starting from 10, two all-cost messages and a block get 11, 12 and 13.
            uint16_t id = ++connection.reliableId;
            TransportMessage message = {};
            message.channel = item.channel;
            message.reliableId = id;
            PacketBuffer* buffer = static_cast<PacketBuffer*>(item.first->data);
            message.payload = buffer->Data();
            message.payloadSize = item.first->value;
            size_t written = WriteLayoutBMessage(message, item.qos, data + at, limit - at);
            PacketBuffer* kept = OwnBuffer(buffer);
            if (kept == nullptr)
            {
                at += written;
                continue;
            }
            if (kept != buffer)
                buffer->Release();
            buffer = kept;
            std::memcpy(buffer->Data(), data + at, written);
            buffer->length = static_cast<uint16_t>(written);
            // The buffer now belongs to the window entry, so the release further down must find
            // the event empty.
            item.first->data = nullptr;
            item.first->dataKind = kEventDataNone;
            ReliableSendWindow::Entry* entry = connection.sendWindow.Push(id, buffer);
            entry->allCost = true;
            GetWheel(connection).AddResend(entry->link, c.m_AllCostTimeout);
            at += written;
        }
        for (uint32_t i = 0; i < standaloneCount; ++i)
            at += WriteItem(standalone[i], data + at, limit - at, scratch, sizeof(scratch));
        if (blockCount != 0)
        {
            size_t content = 0;
            for (uint32_t i = 0; i < blockCount; ++i)
                content += ItemSize(block[i]);
            // One id and one window entry cover the whole block, however many reliable messages it
            // holds.
            uint16_t id = ++connection.reliableId;
            // Remembered so that the block's header and all its items can be copied into the
            // resend buffer in one piece.
            size_t start = at;
            at += WriteLayoutBBlockHeader(id, content, data + at, limit - at);
            for (uint32_t i = 0; i < blockCount; ++i)
                at += WriteItem(block[i], data + at, limit - at, scratch, sizeof(scratch));
            // The first member's buffer keeps the block for resends.
            PacketBuffer* shared = static_cast<PacketBuffer*>(block[0].first->data);
            // The first member's payload may be overwritten now, because it has already been
            // written into the packet.
            PacketBuffer* buffer = OwnBuffer(shared);
            if (buffer != nullptr)
            {
                if (buffer != shared)
                    shared->Release();
                std::memcpy(buffer->Data(), data + start, at - start);
                buffer->length = static_cast<uint16_t>(at - start);
                block[0].first->data = nullptr;
                block[0].first->dataKind = kEventDataNone;
                ReliableSendWindow::Entry* entry = connection.sendWindow.Push(id, buffer);
                entry->allCost = false;
                GetWheel(connection).AddResend(entry->link, GetResendTimeout(connection));
            }
        }
        connection.packetLength = at;
        auto release = [&](PlacedItem* items, uint32_t count)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                WorkerEvent* event = items[i].first;
                while (event != nullptr)
                {
                    // Read before the event is released, since it may not be touched afterwards.
                    WorkerEvent* next = event->next;
                    if (event->kind == kPendingMessage)
                    {
                        m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
                        m_Runtime.FreeEvent(event);
                    }
                    else
                        ReleaseMessage(connection, event);
                    event = next;
                }
            }
        };
        release(allCost, allCostCount);
        release(standalone, standaloneCount);
        release(block, blockCount);
        allCostCount = standaloneCount = blockCount = 0;
        // Forgets the open items as well; otherwise a later message would be appended to an item
        // that is already written.
        std::memset(openGroup, 0, sizeof(openGroup));
    };

    while (!done)
    {
        WorkerEvent* event = PeekPending(connection);
        if (event == nullptr)
            break;
        uint8_t channel = event->channel;
        ChannelSlot& channelSlot = slot.channels[channel];
        uint8_t qos = channelSlot.qos;
        uint8_t flags = channelSlot.flags;
        WorkerEvent* message = event;
        if (flags & kQosStateUpdate)
        {
            message = channelSlot.pendingOutgoing.exchange(nullptr, std::memory_order_acq_rel);
            // The marker is used up whether or not a message was waiting for it.
            PopPending(connection);
            ReleaseMessage(connection, event);
            if (message == nullptr)
                continue;
        }
        bool reliable = (flags & kQosReliable) != 0;
        bool isAllCost = (flags & kQosAllCost) != 0;
        // Window entries: one per all-cost message, one for the block.
        uint32_t taken = allCostCount + (blockCount != 0 ? 1 : 0);
        // Placed items enter the window only in writePacket, so GetFree does not reflect them yet.
        // An all-cost message asks for its own entry and one held back for a block: with two
        // all-cost messages placed and no block, the third needs 2 + 2 = 4 free entries. Joining
        // an existing block needs none.
        uint32_t needed = isAllCost ? taken + 2 : (reliable && blockCount == 0) ? taken + 1 : 0;
        if (needed != 0 && connection.sendWindow.GetFree() < needed)
        {
            if (message != event)
                channelSlot.pendingOutgoing.store(message, std::memory_order_release);
            // Leaves the loop and not the method, so the items placed so far are still written at
            // the end.
            stopped = true;
            ScheduleSend(connection, c.m_AckDelay + connection.roundTrip.m_RTT / 2);
            break;
        }
        size_t payload = message->value;
        // What the message adds: a new item, or one more entry of the
        // channel's open message.
        PlacedItem* items = isAllCost ? allCost : reliable ? block : standalone;
        // A reference, so that the increment at the end of the loop raises the count of the group
        // chosen here.
        uint32_t& count = isAllCost ? allCostCount : reliable ? blockCount : standaloneCount;
        uint8_t group = reliable ? 2 : 1;
        // Fragments of a split message each need their own index, so they are not combined. A
        // message that fits one fragment is treated like an ordinary one.
        bool multiFragment = (flags & kQosFragmented) && message->fragmentCount > 1;
        // A newer state update takes the place of one already placed in this packet, so the packet
        // carries just the latest.
        bool replaces = (flags & kQosStateUpdate) && openGroup[channel] == group;
        bool appends =
            !isAllCost && !multiFragment && !replaces && openGroup[channel] == group && items[openIndex[channel]].open;
        size_t add;
        if (replaces)
        {
            PlacedItem& item = items[openIndex[channel]];
            size_t before = ItemSize(item);
            PlacedItem grown = item;
            grown.content = payload;
            // Only growth is charged. Replacing a payload by a smaller one adds 0, which leaves
            // used above the real length but not below it.
            add = ItemSize(grown) > before ? ItemSize(grown) - before : 0;
        }
        else if (appends)
        {
            PlacedItem& item = items[openIndex[channel]];
            PlacedItem grown = item;
            // The first append turns a plain message into a combined one, so the payload already
            // there gains a length field too. If such a field takes one byte, payloads of 10 and
            // 20 give a content of 11 + 21 = 32.
            if (grown.count == 1)
                grown.content = EntrySize(grown.content);
            grown.content += EntrySize(payload);
            grown.count += 1;
            add = ItemSize(grown) - ItemSize(item);
        }
        else
        {
            PlacedItem probe = {};
            probe.qos = qos;
            probe.count = 1;
            probe.content = payload;
            // The first message of the block also pays for the block's header: an item of 30 bytes
            // adds 35, the next one of the same size 30.
            add = ItemSize(probe) + (reliable && !isAllCost && blockCount == 0 ? kBlockOverhead : 0);
        }
        if (used + add > c.m_PacketSize || count >= kMaxPlacedItems ||
            (appends && items[openIndex[channel]].count >= 255))
        {
            // With nothing placed, writing the packet out would not make room through writePacket,
            // so the cases below deal with what else can be in the way.
            if (allCostCount + standaloneCount + blockCount == 0)
            {
                // Nothing else is in this packet: what is in it already
                // (resends) goes first.
                if (connection.packetLength > connection.headerLength)
                {
                    if (message != event)
                        channelSlot.pendingOutgoing.store(message, std::memory_order_release);
                    SendUserPacket(connection);
                    if (!EnsurePacket(connection))
                        return;
                    used = connection.packetLength;
                    continue;
                }
                // A message that can never fit is dropped.
                if (message == event)
                    PopPending(connection);
                // Without removing the message, the loop would peek at it again with an equally
                // empty packet and not end.
                if (message->kind == kPendingMessage)
                {
                    m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
                    m_Runtime.FreeEvent(message);
                }
                else
                    ReleaseMessage(connection, message);
                continue;
            }
            if (message != event)
                channelSlot.pendingOutgoing.store(message, std::memory_order_release);
            // The packet is full: it is written and sent, and the message is examined again
            // against a fresh one. If no new packet can be had, returning loses no placed items,
            // because writePacket has already emptied the groups.
            writePacket();
            SendUserPacket(connection);
            if (!EnsurePacket(connection))
                return;
            used = connection.packetLength;
            continue;
        }
        // Asked only after the room test, so a message that had to move to the next packet is
        // charged once. The charge is the payload plus a fixed overhead and not the exact encoded
        // size.
        uint32_t wait = connection.bucket.Take(static_cast<uint32_t>(payload + kMinPacketSize), GetNetworkTimeMs());
        if (wait != 0)
        {
            if (message != event)
                channelSlot.pendingOutgoing.store(message, std::memory_order_release);
            stopped = true;
            if (wait > c.m_DisconnectTimeout)
                Close(connection, kTransportOk);
            else
                ScheduleSend(connection, wait);
            break;
        }
        if (message == event)
            PopPending(connection);
        // WriteItem and the release walk the list until null, so a leftover link from elsewhere
        // must be cut.
        message->next = nullptr;
        used += add;
        ChannelRecord& record = connection.channels[channel];
        if (replaces)
        {
            PlacedItem& item = items[openIndex[channel]];
            WorkerEvent* old = item.first;
            if (old->kind == kPendingMessage)
            {
                m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
                m_Runtime.FreeEvent(old);
            }
            else
                ReleaseMessage(connection, old);
            // The item keeps its place and the sequence number it was given; the replaced message
            // was not sent, so no number is skipped.
            item.first = item.last = message;
            item.content = payload;
            continue;
        }
        if (appends)
        {
            PlacedItem& item = items[openIndex[channel]];
            // Repeats the calculation made for add above. The two must stay in step, or used would
            // no longer match what is written.
            if (item.count == 1)
                item.content = EntrySize(item.content);
            item.content += EntrySize(payload);
            item.count += 1;
            item.last->next = message;
            item.last = message;
            continue;
        }
        PlacedItem& item = items[count];
        // The arrays are not initialised, and entries are reused from packet to packet, so old
        // fields have to be cleared.
        item = PlacedItem{};
        item.first = item.last = message;
        item.count = 1;
        item.content = payload;
        item.channel = channel;
        item.qos = qos;
        item.open = !multiFragment && !isAllCost;
        if (flags & kQosFragmented)
        {
            if (message->fragmentIndex == 0)
                record.sendFragmentId = NextFragmentedMessageId(record.sendFragmentId);
            item.fragmentId = record.sendFragmentId;
            item.fragmentIndex = message->fragmentIndex;
            item.fragmentCount = message->fragmentCount;
        }
        else if (flags & (kQosSequenced | kQosStateUpdate))
            item.sequence = ++record.sendSequence;
        if (!isAllCost)
        {
            // A fragment also closes the channel's open item. Otherwise a later message could join
            // an item placed before the fragment and overtake it.
            if (multiFragment)
                openGroup[channel] = 0;
            else
            {
                openGroup[channel] = group;
                // The index the item has just been stored at, so this must come before the count
                // is raised.
                openIndex[channel] = static_cast<int16_t>(count);
            }
        }
        ++count;
    }
    (void)stopped;
    // Writes what is left without sending it; SendMessages calls FinishSend next, which sends the
    // packet because it now holds more than its header.
    if (allCostCount + standaloneCount + blockCount != 0)
        writePacket();
}
