// Buffers and messages of script sockets: the framed packet (12-byte header
// before every message), raw streams, datagrams and WebSocket frames; the
// receive loops and the hand-over of each message to the networking event or
// to the socket's server; the sends.
#include <errno.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/net-sockets/reliable_udp.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/net-sockets/web_socket_client.h"

// Set by the command line (-networkdebug).
bool g_DebugNetworkOutput = false;

namespace {

// Grows an owned block to at least `size` bytes (contents kept).
void Grow(uint8_t*& block, int32_t& capacity, int32_t size) {
    // Growth is to the exact size asked for and a block never shrinks, so the fragment and send
    // blocks are reused from message to message. The block may move: a pointer taken into it
    // before the call must not be used after it.
    if (size <= capacity) return;
    block = static_cast<uint8_t*>(KV_REALLOC(block, size_t(size)));
    capacity = size;
}

// The size takes 64 bits because a WebSocket header can declare a length far beyond 2^31; UnpackWS
// clamps larger unsigned values to INT64_MAX before calling.
void DiscardWarning(int64_t size, int socketId) {
    dbg_csol->Output(
        "WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase "
        "message size limit\n",
        static_cast<long long>(size), socketId);
}

}  // namespace

// Sixteen bytes to a line: the offset in hex, the bytes in hex, then the same bytes as characters
// with a dot for everything but letters and digits. 20 bytes give a full line at 00000000 and one
// of four bytes at 00000010.
void debug_display_buffer(const uint8_t* data, int32_t length) {
    for (int32_t line = 0; line < length; line += 16) {
        const int32_t n = length - line < 16 ? length - line : 16;
        dbg_csol->Output("%08x :: ", unsigned(line));
        for (int32_t i = 0; i < n; ++i) dbg_csol->Output(" %02x", data[line + i]);
        dbg_csol->Output("\t");
        for (int32_t i = 0; i < n; ++i) {
            const int c = data[line + i];
            dbg_csol->Output(" %c", isalnum(c) ? c : '.');
        }
        dbg_csol->Output("\n");
    }
}

// ---- accumulator ---------------------------------------------------------------------

vxSocketAcc::~vxSocketAcc() { KV_FREE(m_pBuffer); }

// Replaces the contents with n bytes. The data is often the tail of this same block, because the
// unpackers parse carried bytes in place; hence the fresh block before the free, and memmove
// rather than memcpy below. With n of 0 only the fill is reset and the block is kept.
void vxSocketAcc::Store(const uint8_t* data, int32_t n) {
    if (n > m_maxSize) {
        // The bytes may lie inside the old block: copy them out first.
        auto* fresh = static_cast<uint8_t*>(KV_ALLOC(size_t(n)));
        memcpy(fresh, data, size_t(n));
        KV_FREE(m_pBuffer);
        m_pBuffer = fresh;
        m_maxSize = n;
    } else if (n > 0) {
        memmove(m_pBuffer, data, size_t(n));
    }
    m_used = n;
}

// Adds n bytes after those already held. Unlike Store, the data must lie outside this block, since
// the realloc may move it before the copy.
void vxSocketAcc::Append(const uint8_t* data, int32_t n) {
    const int64_t need = int64_t(m_used) + n;
    if (need > m_maxSize) {
        m_pBuffer = static_cast<uint8_t*>(KV_REALLOC(m_pBuffer, size_t(need)));
        m_maxSize = int32_t(need);
    }
    if (n > 0) memcpy(m_pBuffer + m_used, data, size_t(n));
    m_used = int32_t(need);
}

// ---- construction --------------------------------------------------------------------

vxSocket::vxSocket(int type, int32_t limit) : m_Type(type), m_messageLimit(limit) {}

// Without the buffer, ProcessUDP returns at once and ReadAndProcessDataStream reads nothing from
// the descriptor, until AllocateBuffer is called.
vxSocket::vxSocket(int descriptor, int type, int32_t limit, bool withBuffer)
    : m_descriptor(descriptor), m_Type(type), m_messageLimit(limit) {
    if (withBuffer) AllocateBuffer(4096);
}

vxSocket::~vxSocket() {
    CloseWSConnection();
    delete m_wsURL;
    KV_FREE(m_pRecvBuffer);
    KV_FREE(m_pSendBuffer);
    KV_FREE(m_pFragments);
    KV_FREE(m_wsProtocol);
    Close();
}

// Starts over with a new block: bytes in the old one are lost, whereas the receive loops enlarge
// theirs with a realloc that keeps what was read.
void vxSocket::AllocateBuffer(int32_t size) {
    KV_FREE(m_pRecvBuffer);
    m_pRecvBuffer = static_cast<uint8_t*>(KV_ALLOC(size_t(size)));
    m_recvBufferSize = size;
}

bool vxSocket::GrowSendBuffer(int32_t size) {
    if (size < 0) return false;
    Grow(m_pSendBuffer, m_SendBufferSize, size);
    return true;
}

// ---- framed parser -------------------------------------------------------------------

bool vxSocket::UnpackKVS(uint8_t*& cursor, uint8_t*& end, uint8_t*& data, int32_t& length) {
    // 1. The rest of an over-size message is passed over.
    if (m_acc.m_skip > 0) {
        // Skipping may span several calls. With 5000 bytes to skip and 4096 at hand, all 4096 are
        // passed over and 904 remain for the next call.
        const int64_t n = std::min<int64_t>(m_acc.m_skip, end - cursor);
        cursor += n;
        m_acc.m_skip -= int32_t(n);
    }
    // 2. Carried bytes go first.
    if (m_acc.m_used != 0) {
        // The parse now runs inside the accumulator's own block, so the data handed out points
        // there and holds only until the next Append or Store. The fill is zeroed so that the
        // caller's next turn goes on from the cursor instead of appending the block to itself;
        // step 6 stores again whatever is left over.
        m_acc.Append(cursor, int32_t(end - cursor));
        cursor = m_acc.m_pBuffer;
        end = m_acc.m_pBuffer + m_acc.m_used;
        m_acc.m_used = 0;
    }
    int64_t len = end - cursor;
    // 3. A server's client in its greeting or upgrade.
    if (m_pServer != nullptr && m_state == kSocketGreeting) {
        // Exactly 16 bytes are taken and the rest stays at the cursor for the next turn, when the
        // handler may have changed the state. If 10 bytes come first, they are stored, and the
        // call that brings 6 more delivers all 16.
        if (len >= 16) {
            data = cursor;
            length = 16;
            cursor += 16;
            return true;
        }
        m_acc.Store(cursor, int32_t(len));
        cursor = end;
        return false;
    }
    if (m_pServer != nullptr && m_state == kSocketUpgrade) {
        if (len <= 0) return false;
        data = cursor;
        length = int32_t(len);
        cursor = end;
        return true;
    }
    // 4. Raw streams: the bytes as they came.
    if (IsStreamType(m_Type) && m_raw) {
        // A raw stream has no message borders: one call hands out everything at hand, and the
        // message limit is not applied.
        if (len <= 0) return false;
        data = cursor;
        length = int32_t(len);
        cursor = end;
        return true;
    }
    // 5. Framed packets.
    while (len >= 12) {
        // Three little-endian words start a packet. Both the tag and the header size must match.
        // The third word counts the payload alone under kPacketTag, but the whole packet from its
        // first byte under kDebugPacketTag, which is why the two branches compare and advance
        // differently.
        const uint32_t tag = WordLE(cursor);
        const int32_t headerSize = int32_t(WordLE(cursor + 4));
        const int32_t size = int32_t(WordLE(cursor + 8));
        if (tag == kPacketTag && headerSize == kPacketHeaderSize) {
            // A size word of 0x80000000 or more reads as negative. It has to be caught before the
            // limit test, which it would pass.
            if (size < 0) goto malformed;
            if (size <= m_messageLimit) {
                // With 20 bytes left and a size of 8, 20 - 12 = 8 is enough: the 8 payload bytes
                // go out and the cursor moves by 20. A size of 0 is a valid, empty message.
                if (len - 12 >= size) {
                    data = cursor + 12;
                    length = size;
                    cursor += 12 + int64_t(size);
                    return true;
                }
                break;  // incomplete
            }
            DiscardWarning(size, m_socketId);
            // Only part of the over-size message is here. With a size of 100000 and 4096 bytes at
            // hand, 4084 of them are payload, so 95916 are left to skip in later calls.
            if (len - 12 < size) {
                // A datagram ends where it ends: the next one is not the rest
                // of this message.
                if (IsStreamType(m_Type)) m_acc.m_skip = int32_t(size - (len - 12));
                cursor = end;
                return false;
            }
            // The over-size message is here in full, so it is stepped over and the packet behind
            // it is still parsed. The cursor and len must move together, as len is not computed
            // again in the loop.
            cursor += 12 + int64_t(size);
            len -= 12 + int64_t(size);
            continue;
        }
        if (tag == kDebugPacketTag && headerSize == kDebugPacketHeaderSize) {
            if (size < 0) goto malformed;
            if (size <= m_messageLimit) {
                if (size <= len && size >= kDebugPacketMinSize) {
                    data = cursor;
                    length = size;
                    cursor += size;
                    return true;
                }
                // A size below the minimum is malformed however many bytes have arrived; waiting
                // for more would not mend it.
                if (size < kDebugPacketMinSize) goto malformed;
                break;  // incomplete
            }
            DiscardWarning(size, m_socketId);
            if (size > len) {
                if (IsStreamType(m_Type)) m_acc.m_skip = int32_t(size - len);
                cursor = end;
                return false;
            }
            cursor += size;
            len -= size;
            continue;
        }
    // Reached by the gotos and also by falling through when neither tag matches. A stream offers
    // no way to find the next header, so everything at hand is dropped and parsing starts afresh
    // with the next bytes.
    malformed:
        if (IsStreamType(m_Type)) {
            dbg_csol->Output(
                "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n",
                m_socketId);
            cursor = end;
            return false;
        }
        break;  // a datagram without a header
    }
    // 6. The rest.
    if (IsDatagramType(m_Type)) {
        // All that remains goes out as one message and nothing is carried to the next datagram.
        // This returns true even when no bytes are left, so a caller must ask once per datagram,
        // as ProcessUDP does; a loop on the result would not end.
        data = cursor;
        length = int32_t(len);
        cursor = end;
        return true;
    }
    // An incomplete header or packet is kept and put in front of the next bytes by step 2.
    if (len > 0) m_acc.Store(cursor, int32_t(len));
    cursor = end;
    return false;
}

// ---- WebSocket frames ----------------------------------------------------------------

bool WebSocketUtil::EncodeWSPacket(uint8_t* out, int32_t& size, const uint8_t* data, int32_t length, bool mask,
                                   bool text) {
    const int header = length < 126 ? 2 : length < 65536 ? 4 : 10;
    const int64_t need = int64_t(length) + header + (mask ? 4 : 0);
    // When the room is short or there is no output, nothing is written and size is set to the
    // bytes needed, so a caller can grow its block and call again. A length of 200 needs 204 bytes
    // unmasked and 208 masked.
    if (need > size || out == nullptr) {
        size = int32_t(need);
        return false;
    }
    // The high bit marks a final frame and the low four bits are the opcode, 1 for text and 2 for
    // binary: every message leaves as a single frame.
    out[0] = text ? 0x81 : 0x82;
    const uint8_t maskBit = mask ? 0x80 : 0;
    if (header == 2) {
        out[1] = uint8_t(maskBit | length);
    } else if (header == 4) {
        // 126 announces a 16-bit length, high byte first: 200 is written as 126, 0x00, 0xC8.
        out[1] = uint8_t(maskBit | 126);
        out[2] = uint8_t(length >> 8);
        out[3] = uint8_t(length);
    } else {
        out[1] = uint8_t(maskBit | 127);
        const uint64_t n = uint64_t(length);
        for (int i = 0; i < 8; ++i) out[2 + i] = uint8_t(n >> (56 - 8 * i));
    }
    uint8_t* payload = out + header;
    if (mask) {
        const uint32_t key = uint32_t(Timing_Time());
        memcpy(payload, &key, 4);
        const uint8_t* k = payload;
        payload += 4;
        for (int32_t i = 0; i < length; ++i) payload[i] = uint8_t(data[i] ^ k[i & 3]);
    } else if (length > 0) {
        memcpy(payload, data, size_t(length));
    }
    size = int32_t(need);
    return true;
}

// Hands out one whole message per call, joined from its fragments if need be. The data points into
// the input, the accumulator or the fragment block, so it must be used before the next call.
// Masked payloads are decoded in place, which changes the caller's bytes.
bool vxSocket::UnpackWS(uint8_t*& cursor, uint8_t*& end, uint8_t*& data, int32_t& length, bool& text) {
    if (m_wsAcc.m_skip > 0) {
        const int64_t n = std::min<int64_t>(m_wsAcc.m_skip, end - cursor);
        cursor += n;
        m_wsAcc.m_skip -= int32_t(n);
    }
    // Before the upgrade is done the bytes are not frames yet and pass through untouched. The
    // state is read on every call, so once a handler changes it the following bytes are parsed as
    // frames.
    if (m_state == kSocketUpgrade) {
        if (cursor >= end) return false;
        data = cursor;
        length = int32_t(end - cursor);
        cursor = end;
        return true;
    }
    if (m_wsAcc.m_used != 0) {
        m_wsAcc.Append(cursor, int32_t(end - cursor));
        cursor = m_wsAcc.m_pBuffer;
        end = m_wsAcc.m_pBuffer + m_wsAcc.m_used;
        m_wsAcc.m_used = 0;
    }
    while (cursor < end) {
        const int64_t left = end - cursor;
        // Each break for want of bytes leaves the cursor at the frame's first byte. The whole
        // frame is stored and parsed again from its start when more arrives.
        if (left < 2) break;
        const uint8_t first = cursor[0];
        const int opcode = first & 0x0F;
        const bool final = (first & 0x80) != 0;
        const bool masked = (cursor[1] & 0x80) != 0;
        uint64_t payloadLength = cursor[1] & 0x7F;
        int64_t header = 2;
        if (payloadLength == 126) {
            if (left < 4) break;
            payloadLength = uint64_t(cursor[2]) << 8 | cursor[3];
            header = 4;
        } else if (payloadLength == 127) {
            if (left < 10) break;
            payloadLength = 0;
            for (int i = 0; i < 8; ++i) payloadLength = payloadLength << 8 | cursor[2 + i];
            header = 10;
        }
        // The four key bytes count as header and are its last ones, which is why the key is found
        // at payload - 4 below.
        if (masked) header += 4;
        if (left < header) break;
        const uint64_t available = uint64_t(left - header);
        if (opcode == 0 || opcode == 1 || opcode == 2) {
            if (payloadLength > uint64_t(m_messageLimit)) {
                DiscardWarning(payloadLength > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(payloadLength), m_socketId);
                if (available < payloadLength) {
                    // Lengths past 2^31 are skipped in pieces of at most 2^31 - 1.
                    const uint64_t missing = payloadLength - available;
                    m_wsAcc.m_skip = int32_t(missing > uint64_t(INT32_MAX) ? INT32_MAX : missing);
                    cursor = end;
                    return false;
                }
                cursor += header + int64_t(payloadLength);
                continue;
            }
        } else if (payloadLength > uint64_t(m_messageLimit)) {
            // A control frame longer than the limit: dropped as over-size.
            DiscardWarning(payloadLength > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(payloadLength), m_socketId);
            cursor = end;
            return false;
        }
        // Nothing is decoded until the frame is complete. Unmasking a partial payload and then
        // storing it would apply the XOR twice when the frame is parsed again.
        if (available < payloadLength) break;
        uint8_t* payload = cursor + header;
        const auto n = int32_t(payloadLength);
        if (masked) {
            const uint8_t* key = payload - 4;
            for (int32_t i = 0; i < n; ++i) payload[i] ^= key[i & 3];
        }
        switch (opcode) {
        case 0:
        case 1:
        case 2: {
            // Continuation frames have opcode 0 and say nothing of the kind, so it is remembered
            // from the frame that began the message.
            if (opcode == 1) m_wsText = true;
            if (opcode == 2) m_wsText = false;
            cursor += header + n;
            if (final && opcode != 0) {
                data = payload;
                length = n;
                text = m_wsText;
                m_fragmentFill = 0;
                return true;
            }
            // A first fragment starts the block anew; a continuation adds to it. A non-final text
            // frame of 3 bytes followed by a final continuation of 2 delivers one text message of
            // 5.
            if (opcode != 0) m_fragmentFill = 0;
            const int64_t fill = int64_t(m_fragmentFill) + n;
            // Each fragment has passed the limit by itself; this holds their sum to it as well.
            if (fill > m_messageLimit) {
                DiscardWarning(fill, m_socketId);
                m_fragmentFill = 0;
                continue;
            }
            Grow(m_pFragments, m_fragmentCapacity, int32_t(fill));
            if (n > 0) memcpy(m_pFragments + m_fragmentFill, payload, size_t(n));
            m_fragmentFill = int32_t(fill);
            if (final) {
                data = m_pFragments;
                length = m_fragmentFill;
                text = m_wsText;
                m_fragmentFill = 0;
                return true;
            }
            continue;
        }
        case 8:
            // The close code is two bytes, high byte first: 0x03 0xE8 prints as 1000. The close is
            // only logged here and the bytes after it are dropped.
            if (n >= 2)
                dbg_csol->Output("Socket(%d): Connection closed, error code %d.\n", m_socketId,
                                 int(payload[0]) << 8 | payload[1]);
            else
                dbg_csol->Output("Socket(%d): Connection closed, no error.\n", m_socketId);
            cursor = end;
            return false;
        case 9: {
            // The pong carries the ping's payload, in whichever length form
            // it needs.
            int32_t size = 0;
            // The first call, without output, only yields the size; the second writes the frame.
            // Its first byte then becomes 0x8A, a final pong. The fragment fill is left alone, so
            // a ping may come between the fragments of a message.
            WebSocketUtil::EncodeWSPacket(nullptr, size, payload, n, false, false);
            std::vector<uint8_t> pong(static_cast<size_t>(size));
            WebSocketUtil::EncodeWSPacket(pong.data(), size, payload, n, false, false);
            pong[0] = 0x8A;
            Write(pong.data(), size);
            cursor += header + n;
            continue;
        }
        case 10:
            cursor += header + n;
            continue;
        default:
            dbg_csol->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_socketId,
                             opcode, first, int(left));
            cursor = end;
            return false;
        }
    }
    if (cursor < end) m_wsAcc.Store(cursor, int32_t(end - cursor));
    cursor = end;
    return false;
}

// ---- receiving -----------------------------------------------------------------------

bool vxSocket::ReadAndProcessDataStream(vxServer* server) {
    if (m_pServer == nullptr && (m_Type == eSocketType_ws || m_Type == eSocketType_wss)) {
        // A WebSocket client socket reads through its WebSocket client.
        if (m_wsClient == nullptr) return false;
        bool any = false;
        const uint8_t* message = nullptr;
        int32_t messageLength = 0;
        bool text = false;
        // The client pointer is tested before every read, so a handler that clears it ends the
        // loop.
        while (m_wsClient != nullptr && m_wsClient->ReceiveMessage(message, messageLength, text)) {
            any = true;
            // The message is copied: delivering it may not disturb the client.
            std::vector<uint8_t> copy(message, message + messageLength);
            uint8_t* cursor = copy.data();
            uint8_t* end = cursor + copy.size();
            uint8_t* data = nullptr;
            int32_t length = 0;
            if (UnpackKVS(cursor, end, data, length))
                HandleMessage(server, data, length, text ? 2 : 1);
            else
                dbg_csol->Output("Got a WebSocket message, but UnpackKVS() didn't like it, dropping!\n");
        }
        return any;
    }
    if (m_pRecvBuffer == nullptr) return false;
    int waiting = Peek();
    if (waiting <= 0) {
        // Nothing waiting may also be a peer that has gone: a read tells. Only
        // a server asks (for a client its poll found ready); the frame's read
        // of every other socket does not need to know.
        if (m_descriptor < 0 || server == nullptr) return false;
        uint8_t probe;
        // MSG_PEEK leaves the byte in the queue. An error that only means "nothing now" reports
        // the peer as still there, 0 means it has closed, and a byte means data came after the
        // first look, so the count is taken again.
        const int r = int(recv(m_descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT));
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;  // still there
        if (r <= 0) return false;
        waiting = Peek();
        if (waiting <= 0) return false;
    }
    int32_t filled = 0;
    while (waiting > 0) {
        if (waiting > m_recvBufferSize - filled) {
            // The new size fits what is waiting plus 16384 spare. With 4096 bytes of room, none
            // filled and 10000 waiting, it is 4096 + 5904 + 16384 = 26384.
            const int64_t grown = int64_t(m_recvBufferSize) + (waiting - (m_recvBufferSize - filled)) + 16384;
            if (grown > INT32_MAX) break;
            m_pRecvBuffer = static_cast<uint8_t*>(KV_REALLOC(m_pRecvBuffer, size_t(grown)));
            m_recvBufferSize = int32_t(grown);
        }
        // Into all the room there is: a read that leaves room over took
        // everything waiting, and no second look is needed.
        const int room = m_recvBufferSize - filled;
        const int r = int(recv(m_descriptor, m_pRecvBuffer + filled, size_t(room), MSG_DONTWAIT | m_sendFlags));
        // A failed read ends only the reading: bytes received in earlier turns are still parsed
        // below.
        if (r <= 0) break;
        filled += r;
        waiting = r < room ? 0 : Peek();
    }
    if (filled == 0) return false;
    uint8_t* cursor = m_pRecvBuffer;
    uint8_t* end = m_pRecvBuffer + filled;
    uint8_t* data = nullptr;
    int32_t length = 0;
    if (m_pServer != nullptr && m_Type == eSocketType_ws) {
        bool text = false;
        uint8_t* message = nullptr;
        int32_t messageLength = 0;
        // Two layers: UnpackWS yields messages and UnpackKVS the packets inside them. A packet may
        // span several WebSocket messages, as its start is carried in m_acc. The drop flag is
        // tested before each step, so a handler can stop the parse and the bytes left are
        // abandoned.
        while (!m_dropPending && UnpackWS(cursor, end, message, messageLength, text)) {
            // Separate pointers are needed because UnpackKVS may redirect them into its
            // accumulator, while the outer pair must keep its place among the frames.
            uint8_t* c = message;
            uint8_t* e = message + messageLength;
            while (!m_dropPending && UnpackKVS(c, e, data, length)) HandleMessage(server, data, length, text ? 2 : 1);
        }
        return true;
    }
    while (!m_dropPending && UnpackKVS(cursor, end, data, length)) HandleMessage(server, data, length, -1);
    return true;
}

void vxSocket::ProcessUDP() {
    if (m_pRecvBuffer == nullptr) return;
    while (m_descriptor >= 0) {
        const int waiting = Peek();
        if (waiting <= 0) {
            // An empty datagram waits with nothing to count.
            uint8_t probe;
            if (recv(m_descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT) < 0) return;
        }
        // The block must hold the whole datagram before the read, since a short read loses the
        // rest of it. It grows by 32768 a turn: for 50000 waiting bytes, 4096 becomes 36864, then
        // 69632.
        if (waiting > m_recvBufferSize) {
            m_pRecvBuffer = static_cast<uint8_t*>(KV_REALLOC(m_pRecvBuffer, size_t(m_recvBufferSize) + 32768));
            m_recvBufferSize += 32768;
            continue;
        }
        char* from = nullptr;
        int fromPort = 0;
        const int r = ReadFrom(m_pRecvBuffer, m_recvBufferSize, MSG_DONTWAIT, &from, &fromPort);
        if (r < 1) return;
        // The sender is recorded before the filter and the event run: the filter keeps its
        // received ids by this address and port.
        snprintf(m_address, sizeof m_address, "%s", from != nullptr ? from : "");
        m_port = fromPort;
        uint8_t* payload = m_pRecvBuffer;
        int32_t payloadLength = r;
        if (m_reliable &&
            !RelyFilterIncomingPacket(m_socketId, m_pRecvBuffer, r, m_address, m_port, payload, payloadLength))
            continue;
        uint8_t* cursor = payload;
        uint8_t* end = payload + payloadLength;
        uint8_t* data = nullptr;
        int32_t length = 0;
        if (UnpackKVS(cursor, end, data, length))
            SendDataToEvent(length, data, -1);
        else
            dbg_csol->Output("Got a UDP packet, but UnpackKVS() didn't like it, dropping!\n");
    }
}

// A null data pointer stands for the start of the receive block. The bytes are copied into a new
// buffer, so later reads cannot change what the event sees. An empty message still raises an
// event; if no buffer can be made, the message is dropped.
void vxSocket::SendDataToEvent(int32_t length, const uint8_t* data, int messageType) {
    if (data == nullptr) data = m_pRecvBuffer;
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("RCV : ");
        debug_display_buffer(data, length);
    }
    const int buffer = CreateBuffer(length, eBuffer_Format_Fixed, 1);
    if (buffer < 0) return;
    IBuffer* b = GetIBuffer(buffer);
    if (length > 0) memcpy(b->m_pData, data, size_t(length));
    b->m_usedSize = uint32_t(length);
    ThrowNetworkEvent(m_socketId, buffer, length, messageType);
}

// The message type is 2 for WebSocket text, 1 for WebSocket binary and -1 for other sockets.
void vxSocket::HandleMessage(vxServer* server, uint8_t* data, int32_t length, int messageType) {
    if (server != nullptr)
        server->ProcessDataPacket(this, data, length, messageType);
    else
        SendDataToEvent(length, data, messageType);
}

// ---- sending -------------------------------------------------------------------------

int vxSocket::SendPacket(const void* data, int32_t length) {
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("WRI : ");
        debug_display_buffer(static_cast<const uint8_t*>(data), length);
    }
    // The upper bound keeps length + 12 within 32 bits. The result is that of Write, whose count
    // includes the 12 header bytes.
    if (length < 0 || length > INT32_MAX - 12) return -1;
    GrowSendBuffer(length + 12);
    PutWordLE(m_pSendBuffer, kPacketTag);
    PutWordLE(m_pSendBuffer + 4, kPacketHeaderSize);
    PutWordLE(m_pSendBuffer + 8, uint32_t(length));
    if (length > 0) memcpy(m_pSendBuffer + 12, data, size_t(length));
    return Write(m_pSendBuffer, length + 12);
}

int vxSocket::SendUDPPacket(const char* host, int port, const void* data, int32_t length, bool framed) {
    if (length < 0 || length > INT32_MAX - 12) return -1;
    const int32_t size = framed ? length + 12 : length;
    GrowSendBuffer(size);
    uint8_t* out = m_pSendBuffer;
    if (framed) {
        PutWordLE(out, kPacketTag);
        PutWordLE(out + 4, kPacketHeaderSize);
        PutWordLE(out + 8, uint32_t(length));
        out += 12;
    }
    if (length > 0) memcpy(out, data, size_t(length));
    const int r = SendTo(host, port, m_pSendBuffer, size);
    // SendTo reports success as 0, and -2 and -3 reach the caller unchanged. On success the count
    // includes the header: 100 framed bytes return 112.
    if (r == -2 || r == -3) return r;
    if (r != 0) return -1;
    return size;
}

int vxSocket::SendWSPacket(const void* data, int32_t length, bool withHeader, bool text) {
    if (m_pServer == nullptr && m_wsClient == nullptr) return -1;
    // The margin of 64 covers the packet header of 12 and the longest frame header with its key,
    // 10 + 4.
    if (length < 0 || length > INT32_MAX - 64) return -1;
    const uint8_t* message = static_cast<const uint8_t*>(data);
    uint8_t* framed = nullptr;
    int32_t messageLength = length;
    if (withHeader) {
        // The packet header travels inside the WebSocket payload, where the receiver's UnpackKVS
        // looks for it. This copy is temporary and is freed on both paths below.
        framed = static_cast<uint8_t*>(KV_ALLOC(size_t(length) + 12));
        PutWordLE(framed, kPacketTag);
        PutWordLE(framed + 4, kPacketHeaderSize);
        PutWordLE(framed + 8, uint32_t(length));
        if (length > 0) memcpy(framed + 12, data, size_t(length));
        message = framed;
        messageLength = length + 12;
    }
    if (m_pServer == nullptr) {
        const bool sent = m_wsClient->SendWSPacket(message, messageLength, text);
        KV_FREE(framed);
        return sent ? length : -1;
    }
    int32_t size = m_SendBufferSize;
    // A failed first try leaves the needed size behind, so the second fits the grown block. The
    // framed copy may be freed only after that, as message can point into it.
    if (!WebSocketUtil::EncodeWSPacket(m_pSendBuffer, size, message, messageLength, false, text)) {
        GrowSendBuffer(size);
        WebSocketUtil::EncodeWSPacket(m_pSendBuffer, size, message, messageLength, false, text);
    }
    KV_FREE(framed);
    // A partial write counts as a failure. On success the caller gets its own length back, without
    // the headers: 200 bytes sent unframed take 204 on the wire and return 200.
    return Write(m_pSendBuffer, size) == size ? length : -1;
}
