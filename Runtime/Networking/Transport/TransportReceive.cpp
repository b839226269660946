// The receiving side of a connection: the worker checks a user packet
// against the connection's state, enters its id into the packet window,
// frees acknowledged messages of the send window, accepts reliable messages
// through the acknowledgement bits, orders, reassembles and delivers them
// onto the host's received-event bus; the main thread takes those events
// one message (or one combined entry) per call.

#include <cstring>

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportHost.h"

namespace
{
// Joins two bytes, most significant first: 0x01, 0x2C gives 1 << 8 | 44 = 300.
uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
} // namespace

// A packet that fails the state, peer or session check is dropped and counted without touching the
// connection. One that passes them but is oversized, has an unreadable header or jumps too far
// ahead closes the connection instead.
void TransportHost::HandleUserPacket(int, PacketBuffer& buffer)
{
    const uint8_t* data = buffer.Data();
    size_t length = buffer.length;
    uint16_t connectionId = Read16(data);
    // Id 0 is not a user connection, and the upper bound keeps the index inside m_Connections.
    // Such packets are dropped without being counted.
    if (connectionId == 0 || connectionId >= m_SlotCount)
        return;
    TransportConnection& connection = m_Connections[connectionId];
    ConnectionSlot& slot = *connection.slot;
    uint32_t state = slot.GetState();
    if (state != kSlotConfirmed && state != kSlotConnected && state != kSlotAccepted)
    {
        m_Counters.foreignDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!FromPeer(connection, buffer))
    {
        m_Counters.foreignDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The connection id alone cannot tell a late packet of an earlier connection on this slot from
    // a current one; the session id in bytes 4 and 5 does.
    if (Read16(data + 4) != connection.peerSessionId)
    {
        NetworkLog(kLogModeWarning, "Warning: received user packet belongs to wrong session\n");
        m_Counters.foreignDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const ConnectionConfig& c = slot.config->m_Config;
    if (length > size_t(m_Configs.m_LargestPacketSize) + kMinDatagramSize)
    {
        NetworkLog(kLogModeWarning, "Warning: received not well-formed packet, connection {%d} will be closed\n",
                   connectionId);
        Close(connection, kTransportBadMessage);
        return;
    }
    uint16_t packetId = Read16(data + 2);
    // The first user packet in the accepted state serves as the peer's confirmation. The same
    // wheel link is reused for the ping timer, so it has to be removed before it is added again.
    if (state == kSlotAccepted)
    {
        GetWheel(connection).Remove(connection.connectLink);
        GetWheel(connection).AddPing(connection.connectLink, connection.id, c.m_PingTimeout);
        Confirm(connection, packetId);
    }
    UserPacketHeader header;
    // Zero means the header could not be read; any other value is the offset at which the messages
    // begin.
    size_t headerSize = ReadUserPacketHeader(data, length, c.m_AcksType, &header);
    if (headerSize == 0)
    {
        Close(connection, kTransportBadMessage);
        return;
    }
    uint32_t lost = 0;
    // The window is asked before acknowledgements and messages are handled, so a packet that
    // arrives twice takes effect once. A duplicate also leaves lastReceive as it was.
    ReceivedPacketWindow::Result result = connection.receivedPackets.Accept(packetId, &lost);
    if (result == ReceivedPacketWindow::kDuplicate)
    {
        NetworkLog(kLogModeLog, "Log: Packet has been already received, connection {%d}\n", connectionId);
        return;
    }
    if (result == ReceivedPacketWindow::kTooFar)
    {
        NetworkLog(kLogModeWarning, "Warning: lost enormous amount of packet, connection {%d} will be closed\n",
                   connectionId);
        Close(connection, kTransportBadMessage);
        return;
    }
    // Skipped packets count as expected ones too: with lost = 3, m_Counted grows by 4 and m_Lost
    // by 3. That keeps m_Lost a share of m_Counted.
    connection.loss.m_Counted += lost + 1;
    connection.loss.m_Lost += lost;
    connection.lastReceive = GetNetworkTimeMs();
    if (c.m_AcksType != 0)
    {
        uint32_t acknowledged = 0;
        // An acknowledgement outside the send window is only logged; the messages of the same
        // packet are still handled below.
        if (!connection.sendWindow.Acknowledge(connection.reliableId, header.ackBase, header.ackBits,
                                               connection.receivedReliable.GetBitCount(), &GetWheel(connection),
                                               &acknowledged))
            NetworkLog(kLogModeWarning,
                       "Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out "
                       "Id {%d}\n",
                       connectionId, header.ackBase, connection.reliableId);
    }
    // acksOwed is cleared so that a nonzero value afterwards can only come from this packet. With
    // 2 owed before, a packet without reliable messages puts the 2 back, while one with a reliable
    // message leaves 3 and schedules an acknowledgement.
    uint8_t owedBefore = connection.acksOwed;
    connection.acksOwed = 0;
    HandleMessages(connection, data + headerSize, length - headerSize, buffer);
    bool raised = connection.acksOwed != 0;
    if (!raised)
        connection.acksOwed = owedBefore;
    // HandleMessages can end in Close, so the state is read again here instead of using the copy
    // taken at the start.
    if (raised && connection.slot->GetState() != kSlotClosing)
        ScheduleAckSend(connection);
    PublishRates(connection);
}

// Walks the messages in wire order and delivers each as it is read, so those ahead of a malformed
// one have already been delivered when the connection is closed. A false from DeliverMessage ends
// the whole packet, not just the one message.
void TransportHost::HandleMessages(TransportConnection& connection, const uint8_t* data, size_t size,
                                   PacketBuffer& buffer)
{
    ConnectionSlot& slot = *connection.slot;
    // The readers work from this channel table. message.channel is used below as a plain index, so
    // it must lie within the table's count.
    ChannelTable table = {slot.config->m_Channels, slot.config->m_ChannelCount};
    TransportMessage message;
    if (connection.version == kLayoutA)
    {
        LayoutAReader reader(data, size, table);
        while (reader.Next(&message))
        {
            uint8_t flags = slot.channels[message.channel].flags;
            if (flags & kQosReliable)
            {
                // Every result but kRefused makes an acknowledgement owed, even when the message
                // is not accepted anew, so a peer that resends because an acknowledgement got lost
                // is answered again. Only kAccepted goes on to delivery, which keeps a resent
                // message from being delivered twice.
                AckBits::Result check = connection.receivedReliable.Accept(message.reliableId);
                if (check != AckBits::kRefused)
                    connection.acksOwed = 3;
                if (check != AckBits::kAccepted)
                    continue;
            }
            if (!DeliverMessage(connection, message, buffer))
                return;
        }
        // Next returns false both at the end of the packet and on an error; only the reader's
        // result tells the two apart.
        if (reader.GetResult() != PacketReadResult::Ok)
        {
            ReportPacketReadResult(reader.GetResult());
            Close(connection, kTransportBadMessage);
        }
        return;
    }
    LayoutBReader reader(data, size, table);
    for (;;)
    {
        LayoutBReader::Item item = reader.Next(&message);
        if (item == LayoutBReader::kEnd)
            return;
        if (item == LayoutBReader::kRefused)
        {
            ReportPacketReadResult(reader.GetResult());
            Close(connection, kTransportBadMessage);
            return;
        }
        // A block has one reliable id for all its messages, so it is accepted or skipped as a
        // whole. Messages of an accepted block then arrive with inBlock set and pass by the
        // per-message check below.
        if (item == LayoutBReader::kBlockStart)
        {
            AckBits::Result check = connection.receivedReliable.Accept(message.blockId);
            if (check != AckBits::kRefused)
                connection.acksOwed = 3;
            if (check != AckBits::kAccepted)
                reader.SkipBlock();
            continue;
        }
        uint8_t flags = slot.channels[message.channel].flags;
        if (!message.inBlock && (flags & kQosReliable))
        {
            // Outside a block, only a channel that also has kQosAllCost may carry a reliable
            // message, which then has an id of its own.
            if ((flags & kQosAllCost) == 0)
            {
                // Reliable messages travel only inside blocks.
                ReportPacketReadResult(PacketReadResult::Malformed);
                Close(connection, kTransportBadMessage);
                return;
            }
            AckBits::Result check = connection.receivedReliable.Accept(message.reliableId);
            if (check != AckBits::kRefused)
                connection.acksOwed = 3;
            if (check != AckBits::kAccepted)
                continue;
        }
        if (!DeliverMessage(connection, message, buffer))
            return;
    }
}

// Takes over the event in both cases: on success the bus holds it, on failure it is freed here
// together with its buffer reference or block. The caller must not use the event afterwards.
bool TransportHost::PostData(TransportConnection& connection, WorkerEvent* event)
{
    if (m_Runtime.PostMainThreadEvent(m_HostId, event))
        return true;
    // A full bus drops the message and counts it; nothing waits.
    m_Counters.eventsDropped.fetch_add(1, std::memory_order_relaxed);
    m_Runtime.GetStatistics().CountDropped();
    m_Runtime.FreeEvent(event);
    (void)connection;
    return false;
}

// Returns true for a message that is dropped as outdated or for want of an event, so the caller
// goes on with the packet. False means that the bus refused an event or that a bad fragment closed
// the connection. The payload is not copied here; the event points into the packet buffer.
bool TransportHost::DeliverMessage(TransportConnection& connection, const TransportMessage& message,
                                   PacketBuffer& buffer)
{
    ConnectionSlot& slot = *connection.slot;
    ChannelSlot& channelSlot = slot.channels[message.channel];
    ChannelRecord& record = connection.channels[message.channel];
    uint8_t flags = channelSlot.flags;
    if (flags & kQosFragmented)
        return DeliverFragment(connection, message);
    bool stateUpdate = (flags & kQosStateUpdate) != 0;
    bool sequenced = (flags & kQosSequenced) != 0;
    // State updates and unreliable sequenced messages are dropped when they arrive late: after 10,
    // a 12 goes on and a 9 does not. Reliable sequenced messages skip this test, because the
    // window below has to put them in order rather than lose them.
    if ((stateUpdate || (sequenced && !(flags & kQosReliable))) &&
        !IsSequenceNewer(message.sequence, record.lastReceivedSequence))
        return true;
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        m_Counters.eventsDropped.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // Each event holds its own reference, which FreeEvent gives back. A packet with three messages
    // therefore stays alive until the last of the three events is freed.
    buffer.Retain();
    event->data = &buffer;
    event->dataKind = kEventDataBuffer;
    // Stored relative to the start of the buffer: a payload at byte 14 gives offset 14, which
    // ReturnData adds to the same base.
    event->offset = static_cast<uint16_t>(message.payload - buffer.Data());
    event->value = static_cast<uint32_t>(message.payloadSize);
    event->hostId = static_cast<uint16_t>(m_HostId);
    event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    event->connectionId = connection.id;
    event->channel = message.channel;
    event->sessionId = slot.sessionId.load(std::memory_order_acquire);
    // These flags tell the main thread how to split a combined message, since it has no access to
    // the reader used here. In layout A the length width follows the configured maximum, because
    // one byte counts only up to 255.
    if (message.combined)
        event->flags |= kEventCombined;
    if (connection.version != kLayoutA)
        event->flags |= kEventLayoutB;
    else if (slot.config->m_Config.m_MaxCombinedReliableMessageSize >= 256)
        event->flags |= kEventTwoByteLengths;
    // A state update does not go through the bus itself. It waits in pendingReceived, where a
    // newer one replaces it, and a marker without data announces it. If two updates arrive before
    // the main thread reads, the first is freed, the first marker yields the second update and the
    // second marker finds nothing.
    if (stateUpdate)
    {
        record.lastReceivedSequence = message.sequence;
        if (WorkerEvent* replaced = channelSlot.pendingReceived.exchange(event, std::memory_order_acq_rel))
            m_Runtime.FreeEvent(replaced);
        WorkerEvent* marker = m_Runtime.AllocateEvent();
        if (marker == nullptr)
            return true;
        marker->hostId = event->hostId;
        marker->hostGeneration = event->hostGeneration;
        marker->connectionId = connection.id;
        marker->channel = message.channel;
        marker->sessionId = event->sessionId;
        return PostData(connection, marker);
    }
    // The window holds a message until those before it have come. If 5 is next and 6 and 7 arrive
    // first, both are kept; when 5 arrives, the loop posts 5, 6 and 7. An event the window does
    // not store still belongs to this method and is freed.
    if (sequenced && (flags & kQosReliable))
    {
        if (record.sequence == nullptr || record.sequence->Store(message.sequence, event) != SequenceWindow::kStored)
        {
            m_Runtime.FreeEvent(event);
            return true;
        }
        while (WorkerEvent* next = static_cast<WorkerEvent*>(record.sequence->TakeNext()))
        {
            if (!PostData(connection, next))
                break;
        }
        return true;
    }
    // Recorded only once an event exists, so a message lost to an empty pool does not push the
    // sequence forward.
    if (sequenced)
        record.lastReceivedSequence = message.sequence;
    return PostData(connection, event);
}

// Feeds one fragment to the channel's window and posts whatever messages are complete after that.
// Returns false only when a violation has closed the connection; lost events and a channel without
// a window return true.
bool TransportHost::DeliverFragment(TransportConnection& connection, const TransportMessage& message)
{
    ConnectionSlot& slot = *connection.slot;
    ChannelRecord& record = connection.channels[message.channel];
    if (record.fragments == nullptr)
        return true;
    // A combined message is entered as fragment 0 of 1, so it takes the same path through the
    // window as a fragmented one.
    uint8_t index = message.combined ? 0 : message.fragmentIndex;
    uint8_t count = message.combined ? 1 : message.fragmentCount;
    FragmentWindow::Result result =
        record.fragments->Add(message.fragmentId, index, count, message.payload, message.payloadSize, message.combined);
    if (result == FragmentWindow::kViolation)
    {
        NetworkLog(kLogModeWarning, "Warning: received not well-formed packet, connection {%d} will be closed\n",
                   connection.id);
        Close(connection, kTransportBadMessage);
        return false;
    }
    FragmentWindow::Complete complete;
    // Each block taken here belongs to this method until an event carries it. Without an event it
    // has to go back to its allocator directly; otherwise FreeEvent returns it, guided by
    // kEventDataBlock.
    while (record.fragments->TakeComplete(&complete))
    {
        WorkerEvent* event = m_Runtime.AllocateEvent();
        if (event == nullptr)
        {
            m_Runtime.GetFragmentedMessageAllocator().Deallocate(complete.block);
            m_Counters.eventsDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        event->data = complete.block;
        event->dataKind = kEventDataBlock;
        event->offset = 0;
        event->value = static_cast<uint32_t>(complete.size);
        event->hostId = static_cast<uint16_t>(m_HostId);
        event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
        event->connectionId = connection.id;
        event->channel = message.channel;
        event->sessionId = slot.sessionId.load(std::memory_order_acquire);
        event->flags = static_cast<uint8_t>((complete.combined ? kEventCombined : 0) |
                                            (connection.version != kLayoutA ? kEventLayoutB : 0));
        // The result is not needed: PostData has already freed a refused event, and the loop must
        // go on to take the remaining complete blocks.
        PostData(connection, event);
    }
    return true;
}

// ---- Main thread

bool TransportHost::HasPendingEvent() const
{
    // m_Current counts as pending because a partly read combined message, or one too long for the
    // caller's buffer, is no longer on the bus. A true result does not promise an event, as
    // Receive may find only outdated ones.
    return m_Current != nullptr || const_cast<TransportHost*>(this)->GetReceivedEvents().GetCount() != 0;
}

TransportEventType TransportHost::Receive(int* connectionId, int* channelId, uint8_t* buffer, int size, int* received,
                                          TransportError* error)
{
    if (IsMulticastPrepared())
    {
        NetworkLog(kLogModeError, "Broadcast or group sending have not finished yet");
        *error = kTransportBadOperation;
        return kNoEvent;
    }
    TransportEventType type = ReceiveEvent(connectionId, channelId, buffer, size, received, error);
    // The last broadcast stays readable only until another event is returned.
    if (type != kNoEvent && type != kBroadcastEvent)
        ReleaseLastBroadcast();
    return type;
}

// Loops until there is something to report or the bus is empty; outdated events, used-up markers
// and internal state steps are consumed on the way. m_Current comes first, so the rest of a
// combined message is returned ahead of later events.
TransportEventType TransportHost::ReceiveEvent(int* connectionId, int* channelId, uint8_t* buffer, int size,
                                               int* received, TransportError* error)
{
    for (;;)
    {
        if (m_Current != nullptr)
        {
            TransportEventType type = ReturnData(connectionId, channelId, buffer, size, received, error);
            // kNoEvent here means that ReturnData freed an unreadable message and cleared
            // m_Current, so the loop moves on to the bus.
            if (type != kNoEvent)
                return type;
            continue;
        }
        WorkerEvent* event = GetReceivedEvents().Pop();
        if (event == nullptr)
            return kNoEvent;
        // This test has to come before the next one, which discards events with connection id 0.
        // The event is not freed, because m_LastBroadcast now holds it.
        if (event->hostGeneration == m_Runtime.GetHostGeneration(m_HostId) && event->connectionId == 0 &&
            event->channel == kStateChannel && event->dataKind == kEventDataBuffer)
        {
            // A discovery packet: kept for the broadcast queries.
            ReleaseLastBroadcast();
            m_LastBroadcast = event;
            *connectionId = 0;
            *channelId = 0;
            *received = static_cast<int>(event->value);
            return kBroadcastEvent;
        }
        // A different generation marks an event left over from an earlier host with the same id.
        if (event->hostGeneration != m_Runtime.GetHostGeneration(m_HostId) || event->connectionId == 0 ||
            event->connectionId >= m_SlotCount)
        {
            m_Runtime.FreeEvent(event);
            continue;
        }
        ConnectionSlot& slot = m_Slots[event->connectionId];
        if (event->sessionId != slot.sessionId.load(std::memory_order_acquire))
        {
            NetworkLog(kLogModeLog, "Log: Dropping evnt belonging wrong session\n");
            m_Runtime.FreeEvent(event);
            continue;
        }
        // Copied because a state event is freed before its id is reported.
        uint16_t id = event->connectionId;
        // A state event carries no state of its own; it only prompts a look at the slot. A
        // repeated or late one finds nothing to do and is skipped.
        if (event->channel == kStateChannel)
        {
            m_Runtime.FreeEvent(event);
            uint32_t state = slot.GetState();
            if (state == kSlotConfirmed && slot.ChangeState(kSlotConfirmed, kSlotConnected))
            {
                *connectionId = id;
                *channelId = 0;
                *received = 0;
                return kConnectEvent;
            }
            // Closing takes two steps. Moving to kSlotCloseSeen stops data from being returned,
            // and the worker is then told to go on; the caller hears of the disconnect only when
            // the slot has reached kSlotCleanedUp.
            if (state == kSlotClosing && slot.ChangeState(kSlotClosing, kSlotCloseSeen))
            {
                WorkerEvent* answer = m_Runtime.AllocateEvent();
                if (answer != nullptr)
                {
                    answer->kind = kWorkerEventDisconnect;
                    answer->hostId = static_cast<uint16_t>(m_HostId);
                    answer->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
                    answer->connectionId = id;
                    answer->sessionId = slot.sessionId.load(std::memory_order_acquire);
                    m_Runtime.PostEvent(slot.worker.load(std::memory_order_acquire), answer);
                }
                continue;
            }
            // The error is taken and reset to 0 for the slot's next use. The new session id must
            // be stored before the slot becomes free, so that events still queued from the old
            // connection fail the session check above.
            if (state == kSlotCleanedUp)
            {
                *error = static_cast<TransportError>(slot.error.exchange(0, std::memory_order_acq_rel));
                slot.sessionId.store(DrawSessionId(slot.sessionId.load(std::memory_order_acquire)),
                                     std::memory_order_release);
                slot.ChangeState(kSlotCleanedUp, kSlotFree);
                *connectionId = id;
                *channelId = 0;
                *received = 0;
                return kDisconnectEvent;
            }
            continue;
        }
        // kSlotClosing is not in this list, so messages still unread when a connection starts
        // closing are dropped.
        uint32_t state = slot.GetState();
        if (state != kSlotConfirmed && state != kSlotConnected && state != kSlotAccepted)
        {
            m_Runtime.FreeEvent(event);
            continue;
        }
        if (event->data == nullptr)
        {
            // A state update's marker: the newest received message.
            WorkerEvent* newest =
                slot.channels[event->channel].pendingReceived.exchange(nullptr, std::memory_order_acq_rel);
            m_Runtime.FreeEvent(event);
            if (newest == nullptr)
                continue;
            event = newest;
        }
        m_Current = event;
        m_CurrentPosition = 0;
    }
}

// Returns one message, or one entry of a combined message, and frees the event after the last. If
// the buffer is too small, received still gets the size needed and the event stays in m_Current.
TransportEventType TransportHost::ReturnData(int* connectionId, int* channelId, uint8_t* buffer, int size,
                                             int* received, TransportError* error)
{
    WorkerEvent* event = m_Current;
    // The data is either a PacketBuffer object, whose bytes come from Data(), or a bare block of
    // reassembled bytes.
    const uint8_t* base = event->dataKind == kEventDataBuffer ? static_cast<PacketBuffer*>(event->data)->Data()
                                                              : static_cast<const uint8_t*>(event->data);
    const uint8_t* payload = base + event->offset;
    size_t length = event->value;
    const uint8_t* message = payload;
    size_t messageSize = length;
    bool last = true;
    if (event->flags & kEventCombined)
    {
        // Reading resumes where the last call stopped, so one entry is parsed per call.
        CombinedEntryReader reader(payload + m_CurrentPosition, length - m_CurrentPosition,
                                   (event->flags & kEventLayoutB) != 0, (event->flags & kEventTwoByteLengths) != 0);
        bool stateUpdate = (m_Slots[event->connectionId].channels[event->channel].flags & kQosStateUpdate) != 0;
        const uint8_t* entry = nullptr;
        size_t entrySize = 0;
        bool found = reader.Next(&entry, &entrySize);
        if (found && stateUpdate)
        {
            // Only the newest entry of a state update counts.
            const uint8_t* later = nullptr;
            size_t laterSize = 0;
            while (reader.Next(&later, &laterSize))
            {
                entry = later;
                entrySize = laterSize;
            }
        }
        // One unreadable entry ends the whole message, as the start of the next entry cannot be
        // found without it.
        if (!found || reader.IsMalformed())
        {
            m_Runtime.FreeEvent(event);
            m_Current = nullptr;
            return kNoEvent;
        }
        message = entry;
        messageSize = entrySize;
        // Measured from the payload's start, not from where this reader began. An entry at offset
        // 1 with 5 bytes gives 6; with a length of 12 more follows, with a length of 6 it was the
        // last.
        size_t next = static_cast<size_t>(entry + entrySize - payload);
        last = next >= length || stateUpdate;
        // The position moves only past an entry that fits the given size, so a repeated call with
        // more room gets the same entry. A negative size counts as 0.
        if (messageSize <= static_cast<size_t>(size < 0 ? 0 : size))
            m_CurrentPosition = next;
    }
    *connectionId = event->connectionId;
    *channelId = event->channel;
    *received = static_cast<int>(messageSize);
    if (buffer == nullptr || messageSize > static_cast<size_t>(size < 0 ? 0 : size))
    {
        // The event stays for a call with a large enough buffer.
        *error = kTransportMessageTooLong;
        return kDataEvent;
    }
    if (messageSize != 0)
        std::memcpy(buffer, message, messageSize);
    if (last)
    {
        m_Runtime.FreeEvent(event);
        m_Current = nullptr;
    }
    return kDataEvent;
}
