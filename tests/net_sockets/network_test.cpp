// Script sockets seen by a running game: the built-ins are called between
// the frames of a kvpack-written game, and an instance's networking event
// (other 68) records each async_load map with its buffer's bytes. Python
// peers on 127.0.0.1 check the bytes on the wire; the npm package ws on node
// is the independent web-socket server and client.
#include <gtest/gtest.h>

#include "platform/http_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/crc32.h"
#include "runtime/core/timing.h"
#include "runtime/io/base64.h"
#include "runtime/net-sockets/greeting.h"
#include "runtime/net-sockets/reliable_udp.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/net-sockets/web_socket_client.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/node/node_peer.h"
#include "tests/support/python_oracle.h"

using eventlog::Entry;
using kvtest::OwnedValue;

namespace {

// One networking event, copied out of its async_load map so that a test can look at it after the
// frames have gone on. Strings go to texts, other values to reals, and the contents of a buffer
// entry to bytes.
struct NetEvent {
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    std::string bytes;
    // A key the event lacks reads as -12345, which no test expects, so a missing entry fails a
    // comparison with a readable number. A test that wants a key to be absent asks reals.count
    // instead, and texts.at throws on a missing string.
    double Real(const std::string& k) const { return reals.count(k) ? reals.at(k) : -12345; }
};

const std::vector<std::string> kCodes = {"kvl_Object_ob_n_Other_68"};
// One object with one handler and one instance of it in the room. Each networking event is
// therefore recorded once, which is what lets the tests compare OfType counts exactly. The text
// holds bare members, without the outer braces.
const char* const kGame = R"(
  "objects": [{"name": "ob_n", "events": [{"event": "Other", "subtype": 68}]}],
  "rooms": [{"name": "rm", "instances": [{"object": "ob_n"}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 0, "instances": [100001]}]}])";

// Whether a TCP and a UDP socket can both take this port just now.
bool PortIsFree(int port) {
    // TCP and UDP ports are separate spaces, and the same Port(n) may serve either kind of socket,
    // so both must bind.
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int fd = socket(AF_INET6, type, 0);
        if (fd < 0) return false;
        const int off = 0;
        // With IPV6_V6ONLY off the bind covers IPv4 as well, so a port that an IPv4 program
        // already holds counts as taken too. The zeroed address below is the IPv6 wildcard, which
        // is what makes the bind cover every interface.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(uint16_t(port));
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Closed before the result is looked at, so neither way out of the loop leaves a
        // descriptor open and the port is free again for the server the test is about to make.
        close(fd);
        if (!bound) return false;
    }
    return true;
}

// Port n of this test program's servers: a free one, drawn at random below
// the kernel's ephemeral range so that neither the test programs running at
// once nor their outgoing connections pick it too. Each n keeps its port.
int Port(int n) {
    // The map lives as long as the process, so tests run in one process get different ports by
    // using different n. Port(9) is drawn but never bound, and serves as the port where nothing
    // listens.
    static std::map<int, int> ports;
    static std::mt19937 draw{std::random_device{}()};
    auto found = ports.find(n);
    if (found != ports.end()) return found->second;
    // PortIsFree cannot see a port that was handed out but not bound yet. The relay test, for one,
    // draws three ports before it opens a socket, and without this check two of them could be
    // equal.
    const auto taken = [&](int port) {
        for (const auto& kept : ports)
            if (kept.second == port) return true;
        return false;
    };
    int port = 0;
    do {
        port = std::uniform_int_distribution<int>(20000, 32000)(draw);
    } while (taken(port) || !PortIsFree(port));
    ports[n] = port;
    return port;
}

OwnedValue BufferRef(int index) {
    OwnedValue v;
    VXSetRef(&v.v, int(BUFFER_REF_TAG), index);
    return v;
}

// The copy goes straight into m_pData, past the buffer's own bookkeeping, so m_usedSize is set by
// hand to the number of bytes copied. The caller gets the index and frees it with FreeIBuffer.
int MakeBuffer(const std::string& bytes) {
    const int b = CreateBuffer(int(bytes.size()), eBuffer_Format_Fixed, 1);
    memcpy(GetIBuffer(b)->m_pData, bytes.data(), bytes.size());
    GetIBuffer(b)->m_usedSize = uint32_t(bytes.size());
    return b;
}

// Calls a built-in by name and gives its result as a number. A call that returns undefined gives
// -999, so it cannot pass for the 0 or -1 that the tests compare with. Calls expected to raise go
// to kvtest::CallBuiltin inside ErrorOf instead.
double Call(const char* name, std::vector<OwnedValue> args) {
    const OwnedValue result = kvtest::CallBuiltin(name, args);
    return KindOf(&result.v) == VALUE_UNDEFINED ? -999 : REAL_RValue_Ex(&result.v);
}

// Puts the words out low byte first whatever the machine's own order: 12 becomes 0c 00 00 00. This
// is the layout that the Python peers write with struct.pack('<I').
std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out += char(w >> (8 * i));
    return out;
}
// Three header words make 12 bytes before the payload, so Framed("ok") is 14 bytes long. The
// Python peers build the same header by hand.
std::string Framed(const std::string& payload) { return Words({kPacketTag, 12, uint32_t(payload.size())}) + payload; }
// Lower-case digits, to match what Python's bytes.hex() prints. The loop variable is unsigned
// because a plain char of 0x80 or more could be negative and would index before the digit table.
std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += std::string{d[c >> 4], d[c & 15]};
    return out;
}

// Runs the small game and keeps its networking events in arrival order. A test calls built-ins,
// steps frames until the events it waits for are there, and then checks events and the captured
// console text.
class NetworkInGame : public eventlog::EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        int index = -1;
        // The built-ins are registered once for the whole process. The lookup tells whether an
        // earlier test has done it already, and index is there only because the lookup needs
        // somewhere to write.
        if (!Code_Function_Find("network_create_socket", &index)) InitKVLFunctions();  // as start-up does
        eventlog::g_onEvent = [this](const Entry& e, CInstance*) {
            if (e.type != 7 || e.subtype != 68) return;
            NetEvent ev;
            // The callback captures nothing and gets the event through the context pointer c, so
            // the ev inside it is a pointer to the outer ev.
            AsyncMap_ForEach(
                g_HTTP_AsyncLoad,
                [](void* c, const RValue& key, const RValue& value) {
                    auto* ev = static_cast<NetEvent*>(c);
                    const std::string k = RValueText(&key);
                    if (KindOf(&value) == VALUE_STRING) {
                        ev->texts[k] = RValueText(&value);
                    } else if (KindOf(&value) == VALUE_REF) {
                        // The low 32 bits of the reference are the buffer index. If that index
                        // names no buffer, bytes stays empty while the index is still recorded
                        // under its key. The bytes are copied here, so the event does not depend
                        // on the buffer afterwards.
                        IBuffer* b = GetIBuffer(int(uint32_t(value.v64)));
                        if (b != nullptr) ev->bytes.assign(reinterpret_cast<char*>(b->m_pData), b->m_usedSize);
                        ev->reals[k] = double(uint32_t(value.v64));
                    } else {
                        ev->reals[k] = REAL_RValue_Ex(&value);
                    }
                },
                &ev);
            events.push_back(ev);
        };
        // The listener is already installed when the game starts, so no event from its first
        // moments is missed. The console is swapped only afterwards, which keeps start-up messages
        // out of console.text.
        Start(kCodes, kGame);
        saved = dbg_csol;
        dbg_csol = &console;
    }
    void TearDown() override {
        // Many tests return with sockets and servers still open, and networking is shut down here
        // for them. This happens while the capture console is installed, so anything printed goes
        // there. dbg_csol must then be put back, because it points at a member of this fixture.
        QuitNetworkingFunctions();
        dbg_csol = saved;
        EventLog::TearDown();
    }
    // Frames until done() or 10 s.
    template <class F>
    void StepUntil(F done) {
        // Gives up after 10 s without reporting it, so the caller has to assert what it waited
        // for. done() is asked before the first frame, and a condition that already holds runs no
        // frame at all. The short sleep leaves time for the peers to answer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Steps(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Returns copies, so a test can hold on to an event while further frames append to events. In
    // these tests type 1 is a connect, 2 a disconnect, 3 data and 4 the outcome of a background
    // connect. An event without a type matches none of them.
    std::vector<NetEvent> OfType(int type) const {
        std::vector<NetEvent> out;
        for (const NetEvent& e : events)
            if (e.Real("type") == type) out.push_back(e);
        return out;
    }
    std::vector<NetEvent> events;
    kvtest::CaptureConsole console;
    tagIConsole* saved = nullptr;
};

// A Python peer run on its own thread while the frames go on.
struct Peer {
    kvtest::PythonResult result;
    std::thread thread;
    bool done = false;
    Peer(const std::string& program, std::vector<std::string> args) {
        // The program and its arguments are captured by value, since the constructor's parameters
        // are gone while the thread still runs. The thread starts in the body, not in the
        // initializer list, because done is declared after thread and must have its initial value
        // first.
        thread = std::thread([this, program, args] {
            result = kvtest::RunPython(program, "", args, true);
            done = true;
        });
    }
    ~Peer() {
        // Destroying a joinable std::thread ends the program, so a test that leaves early through
        // an ASSERT waits here until its Python program has finished.
        if (thread.joinable()) thread.join();
    }
};

TEST(NetworkBuiltins, RegisteredInOrderWithTheirCounts) {
    int first = -1;
    if (!Code_Function_Find("network_create_socket", &first)) InitKVLFunctions();
    const std::pair<const char*, int> table[] = {
        {"network_create_socket", 1},     {"network_create_socket_ext", 2}, {"network_create_server", 3},
        {"network_create_server_raw", 3}, {"network_connect", 3},           {"network_connect_raw", 3},
        {"network_connect_async", 3},     {"network_connect_raw_async", 3}, {"network_send_packet", 3},
        {"network_send_raw", 3},          {"network_send_broadcast", 3},    {"network_send_udp", 5},
        {"network_send_udp_raw", 5},      {"network_resolve", 1},           {"network_destroy", 1},
        {"network_set_timeout", 3},       {"network_set_config", -1}};
    // Looked up again because first is still unset when the lookup above found nothing and the
    // registration ran. It is the base for the loop, which expects the seventeen built-ins to have
    // consecutive indices in the order of the table.
    ASSERT_TRUE(Code_Function_Find(table[0].first, &first));
    for (int i = 0; i < 17; ++i) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(table[i].first, &index)) << table[i].first;
        EXPECT_EQ(index, first + i) << table[i].first;
        // The count is the number of arguments a built-in takes. network_set_config has -1 because
        // its number varies: the tests here call it with one, two and three arguments.
        EXPECT_EQ(Function_GetArguments(index), table[i].second) << table[i].first;
    }
}

TEST_F(NetworkInGame, SlotsArgumentErrorsAndConfig) {
    EXPECT_EQ(Call("network_create_socket", {0}), 0);
    EXPECT_EQ(Call("network_create_socket", {0}), 1);
    // Slot 0 is freed while slot 1 stays in use, so the next socket must get 0 again and not 2.
    // From here on slot 0 holds a type 7 socket and slot 1 an unconnected TCP socket, and the
    // calls below rely on both.
    Call("network_destroy", {0});
    EXPECT_EQ(Call("network_create_socket", {7}), 0) << "the lowest free slot; type 7 sockets are made";
    const struct {
        const char* name;
        std::vector<OwnedValue> args;
        const char* error;
    } cases[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented"},
        {"network_create_server",
         {0, Port(0), 1015},
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, Port(0), 0}, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {7, Port(0), 4}, "Error: WSS not yet implemented"},
        {"network_set_config", {99}, "network_set_config : unknown parameter"},
        {"network_send_raw",
         {1, BufferRef(0), 0, 3},
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {"network_send_raw",
         {1, BufferRef(0), 0, 7},
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {"network_connect", {900, "127.0.0.1", 1}, "Illegal socket index"},
    };
    for (const auto& c : cases) {
        std::vector<OwnedValue> args = c.args;
        // These mistakes raise a script error, unlike the refused sends further down, which return
        // -1. The expected text only has to occur somewhere in the message, so whatever the
        // runtime puts around it does not matter.
        const std::string error = kvtest::ErrorOf([&] { kvtest::CallBuiltin(c.name, args); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    const int server = int(Call("network_create_server", {0, Port(1), 1014}));
    EXPECT_GE(server, 0) << "a limit of 1014 is taken";
    const int b = MakeBuffer("abcd");
    EXPECT_EQ(Call("network_send_packet", {server, BufferRef(b), 4}), -1);
    EXPECT_NE(console.text.find("network_send_packet() - can only be used on TCP sockets (not servers)\n"),
              std::string::npos);
    EXPECT_EQ(Call("network_send_packet", {1, BufferRef(b), 5}), -1) << "a size beyond the buffer is refused";
    EXPECT_EQ(Call("network_send_packet", {1, BufferRef(b), -1}), -1);
    FreeIBuffer(b);
}

TEST_F(NetworkInGame, PlatformSocketsTakeTheirOptionsAndAFailedCreationStillReportsTheConnect) {
    const int udp = int(Call("network_create_socket", {1}));
    ASSERT_GE(udp, 0);
    const int fd = g_SocketPool[udp].socket->m_descriptor;
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_ASYNC, 0) << "sockets are put into asynchronous mode";
    int off = 1;
    socklen_t size = sizeof off;
    ASSERT_EQ(getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, &size), 0);
    EXPECT_EQ(off, 0);

    // A type no platform socket is made for: the connect itself fails and says so.
    const int none = int(Call("network_create_socket", {3}));
    EXPECT_EQ(Call("network_connect_raw", {none, "127.0.0.1", Port(9)}), -1);
    EXPECT_NE(console.text.find("Connection to 127.0.0.1 failed"), std::string::npos) << console.text;
    Call("network_destroy", {none});
    Call("network_destroy", {udp});
}

// Reads the 18-byte greeting, answers with four words and reads the 12-byte reply. It then sends
// one 32-byte packet in pieces of 5, 10 and 17 bytes: the first cut falls inside the header, the
// second three bytes into the payload. The pauses make the pieces arrive as separate reads. Last
// come two packets in one write, the first with an empty payload.
const char* const kGreetingClient = R"(
import socket, struct, sys, time
port, p1, p2 = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
s = socket.create_connection(('127.0.0.1', port))
def read(n):
    b = b''
    while len(b) < n:
        c = s.recv(n - len(b))
        if not c: break
        b += c
    return b
print(read(18).hex())
s.sendall(struct.pack('<IIII', p1, p2, 16, 0))
print(read(12).hex())
pkt = struct.pack('<III', 0xDEADC0DE, 12, 20) + b'0123456789abcdefghij'
for part in (pkt[:5], pkt[5:15], pkt[15:]):
    s.sendall(part); time.sleep(0.15)
two = struct.pack('<III', 0xDEADC0DE, 12, 0) + struct.pack('<III', 0xDEADC0DE, 12, 3) + b'xyz'
s.sendall(two); time.sleep(0.2)
s.close()
)";

TEST_F(NetworkInGame, ServerGreetsTheClientThenDeliversSplitAndJoinedPacketsAndTheDisconnect) {
    const int port = Port(2);
    const int server = int(Call("network_create_server", {0, port, 4}));
    ASSERT_GE(server, 0);
    Peer peer(kGreetingClient, {std::to_string(port), std::to_string(kClientProof1), std::to_string(kClientProof2)});
    // Both conditions are needed: the peer can end before the game has run the frame that notices
    // the closed connection.
    StepUntil([&] { return peer.done && !OfType(2).empty(); });
    ASSERT_EQ(peer.result.status, 0) << peer.result.out;
    // The explicit length of 18 keeps the zero byte, which is sent after the 17 visible
    // characters. Built from the pointer alone, the string would end before it.
    EXPECT_EQ(peer.result.out, Hex(std::string("KV:Torvik-Connect\0", 18)) + "\n" +
                                   Hex(Words({kServerProof1, kServerProof2, 12})) + "\n");
    ASSERT_EQ(OfType(1).size(), 1u);
    const NetEvent connect = OfType(1)[0];
    EXPECT_EQ(connect.Real("id"), server);
    EXPECT_EQ(connect.Real("port"), port);
    EXPECT_EQ(connect.texts.at("ip"), "::ffff:127.0.0.1");
    const double client = connect.Real("socket");
    const std::vector<NetEvent> data = OfType(3);
    ASSERT_EQ(data.size(), 3u) << "split over three reads: once; two in one read: two";
    EXPECT_EQ(data[0].bytes, "0123456789abcdefghij");
    EXPECT_EQ(data[1].bytes, "");
    // A packet with no payload is still a message and produces its own event with size 0; it is
    // not swallowed as nothing to deliver.
    EXPECT_EQ(data[1].Real("size"), 0);
    EXPECT_EQ(data[2].bytes, "xyz");
    EXPECT_EQ(data[2].Real("id"), client);
    EXPECT_EQ(data[2].Real("server"), server);
    // The message_type entry belongs to web-socket data, so an event from a plain TCP connection
    // must not carry the key at all.
    EXPECT_FALSE(data[2].reals.count("message_type"));
    ASSERT_EQ(OfType(2).size(), 1u);
    EXPECT_EQ(OfType(2)[0].Real("socket"), client);
    EXPECT_EQ(OfType(2)[0].Real("other_port"), connect.Real("other_port"));
}

TEST_F(NetworkInGame, ClientAndServerInOneProgramGreetInWaitingAndBackgroundMode) {
    const int port = Port(3);
    const int server = int(Call("network_create_server", {0, port, 4}));
    ASSERT_GE(server, 0);
    const int client = int(Call("network_create_socket", {0}));
    // No frame runs between this call and its result, although the server that has to greet the
    // client lives in the same program. The waiting connect must therefore let the server do its
    // part, or the greeting could never finish.
    EXPECT_EQ(Call("network_connect", {client, "127.0.0.1", port}), 0) << console.text;
    const int b = MakeBuffer("ping");
    // On a TCP socket the result counts what goes on the wire: 12 bytes of header and 4 of payload
    // make 16.
    EXPECT_EQ(Call("network_send_packet", {client, BufferRef(b), 4}), 16);
    StepUntil([&] { return !OfType(3).empty(); });
    ASSERT_EQ(OfType(3).size(), 1u);
    EXPECT_EQ(OfType(3)[0].bytes, "ping");
    EXPECT_EQ(OfType(3)[0].Real("server"), server);

    const int second = int(Call("network_create_socket", {0}));
    // The background form returns the socket's own index at once and says nothing yet about
    // success. The outcome arrives later as an event of type 4.
    EXPECT_EQ(Call("network_connect_async", {second, "127.0.0.1", port}), second);
    StepUntil([&] { return !OfType(4).empty(); });
    ASSERT_EQ(OfType(4).size(), 1u);
    EXPECT_EQ(OfType(4)[0].Real("succeeded"), 1);
    EXPECT_EQ(OfType(4)[0].Real("socket"), second);

    // Nothing listens here: one event with success 0.
    const int third = int(Call("network_create_socket", {0}));
    EXPECT_EQ(Call("network_connect_async", {third, "127.0.0.1", Port(9)}), third);
    StepUntil([&] { return OfType(4).size() >= 2; });
    // A few more frames after the awaited event, so that a failure reported twice would show up in
    // the count below.
    Steps(3);
    ASSERT_EQ(OfType(4).size(), 2u);
    EXPECT_EQ(OfType(4)[1].Real("succeeded"), 0);
    FreeIBuffer(b);
}

// Client a stays connected while b arrives, which fills the server's limit of one. The pause lets
// the game's frames accept a first, so that it is surely b that is turned away.
const char* const kTwoClients = R"(
import socket, sys, time
port = int(sys.argv[1])
a = socket.create_connection(('127.0.0.1', port)); time.sleep(0.3)
b = socket.create_connection(('127.0.0.1', port)); b.settimeout(5)
print(b.recv(64))
)";

TEST_F(NetworkInGame, AFullServerRefusesWithBye) {
    const int port = Port(4);
    ASSERT_GE(Call("network_create_server_raw", {0, port, 1}), 0);
    Peer peer(kTwoClients, {std::to_string(port)});
    StepUntil([&] { return peer.done; });
    // Python prints the bytes object in its literal form, so a zero byte after the text would show
    // as \x00 and fail the comparison.
    EXPECT_EQ(peer.result.out, "b'KV:BYE'\n");
    ASSERT_EQ(OfType(1).size(), 1u) << "a raw server's client is connected at once";
    EXPECT_NE(console.text.find("Client Refused: "), std::string::npos);
}

// Sends 16 bytes, as many as a proper answer has, but all zero. The login therefore fails over the
// content of the proofs and not over a short read.
const char* const kBadAnswer = R"(
import socket, sys, time
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
s.recv(18); s.sendall(b'\0' * 16); time.sleep(0.3)
)";

TEST_F(NetworkInGame, AWrongGreetingAnswerIsDroppedWithoutEvents) {
    const int port = Port(5);
    ASSERT_GE(Call("network_create_server", {0, port, 2}), 0);
    Peer peer(kBadAnswer, {std::to_string(port)});
    StepUntil([&] { return peer.done; });
    Steps(5);
    // The client never counted as connected, so its leaving must not produce a disconnect event
    // either.
    EXPECT_TRUE(events.empty());
    EXPECT_NE(console.text.find("ERROR: login failed\n"), std::string::npos);
}

// The first datagram has no header and must arrive unchanged. The second carries the 12-byte
// header of a framed packet, which must be taken off.
const char* const kDatagrams = R"(
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(b'hello', ('127.0.0.1', int(sys.argv[1])))
s.sendto(struct.pack('<III', 0xDEADC0DE, 12, 3) + b'abc', ('127.0.0.1', int(sys.argv[1])))
)";

TEST_F(NetworkInGame, UdpDatagramsRawAndFramed) {
    const int port = Port(6);
    const int socket = int(Call("network_create_socket_ext", {1, port}));
    ASSERT_GE(socket, 0);
    Peer peer(kDatagrams, {std::to_string(port)});
    StepUntil([&] { return OfType(3).size() >= 2; });
    ASSERT_EQ(OfType(3).size(), 2u);
    EXPECT_EQ(OfType(3)[0].bytes, "hello");
    // A datagram's sender is given in plain IPv4 form, unlike the ::ffff: form in the connect
    // event of a TCP server.
    EXPECT_EQ(OfType(3)[0].texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(OfType(3)[1].bytes, "abc") << "a framed datagram arrives without its header";
}

TEST_F(NetworkInGame, ReliableUdpDeliversOnceAndReturnsThePayloadSize) {
    const int a = int(Call("network_create_socket_ext", {1, Port(7)}));
    const int b = int(Call("network_create_socket_ext", {1, Port(8)}));
    // Setting 2 makes a socket reliable. Both ends need it, since the receiver has to understand
    // the extra header and acknowledge the packet.
    Call("network_set_config", {2, a});
    Call("network_set_config", {2, b});
    const int buffer = MakeBuffer(std::string(100, 'r'));
    // The result is the payload's 100 bytes. The header that reliable sending adds is not counted
    // here, while RelySendUnreliable in the next test does count its own.
    EXPECT_EQ(Call("network_send_udp", {a, "127.0.0.1", Port(8), BufferRef(buffer), 100}), 100);
    StepUntil([&] { return !OfType(3).empty(); });
    // Further frames give a second copy the chance to arrive, so the count of one below really
    // means delivered once.
    Steps(3);
    ASSERT_EQ(OfType(3).size(), 1u);
    EXPECT_EQ(OfType(3)[0].bytes, std::string(100, 'r'));
    FreeIBuffer(buffer);
}

TEST_F(NetworkInGame, APlainPacketBetweenReliableSocketsArrivesUnacknowledgedAndIsNotKept) {
    const int a = int(Call("network_create_socket_ext", {1, Port(21)}));
    const int b = int(Call("network_create_socket_ext", {1, Port(22)}));
    Call("network_set_config", {2, a});
    Call("network_set_config", {2, b});
    const int buffer = MakeBuffer("plain bytes");
    // The list of packets awaiting an acknowledgement is shared by the whole process, so the test
    // compares with the count found here and does not assume zero.
    const int waiting = RelyPendingCount();
    EXPECT_EQ(RelySendUnreliable(a, "127.0.0.1", Port(22), buffer), 8 + 11) << "CRC and type before the bytes";
    EXPECT_EQ(RelyPendingCount(), waiting) << "nothing to resend";
    StepUntil([&] { return !OfType(3).empty(); });
    Steps(3);
    ASSERT_EQ(OfType(3).size(), 1u);
    EXPECT_EQ(OfType(3)[0].bytes, "plain bytes");
    EXPECT_EQ(RelyPendingCount(), waiting) << "and nothing acknowledged back";
    FreeIBuffer(buffer);
}

// A web-socket client written out by hand, masking its frames as clients must. It sends a text
// message, then a binary one in three fragments with a ping between the first two. The last
// fragment's 200 bytes need the 16-bit length form. It closes with the bytes 03 e8, which are the
// code 1000.
const char* const kWsClient = R"(
import base64, hashlib, os, socket, struct, sys, time
port = int(sys.argv[1])
s = socket.create_connection(('127.0.0.1', port)); s.settimeout(5)
key = base64.b64encode(os.urandom(16)).decode()
s.sendall(('GET /chat HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n'
           'Sec-WebSocket-Key: ' + key + '\r\n\r\n').encode())
answer = b''
while b'\r\n\r\n' not in answer: answer += s.recv(4096)
want = base64.b64encode(hashlib.sha1((key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').encode()).digest()).decode()
print('accept ok' if ('Sec-WebSocket-Accept: ' + want + '\r\n') in answer.decode() else answer)
def frame(op, payload, fin=True):
    k = os.urandom(4)
    n = len(payload)
    head = bytes([(0x80 if fin else 0) | op])
    head += bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack('>H', n)
    return head + k + bytes(c ^ k[i % 4] for i, c in enumerate(payload))
s.sendall(frame(1, b'hi'))
time.sleep(0.2)
s.sendall(frame(2, b'ab', False) + frame(9, b'png') + frame(0, b'cd', False)); time.sleep(0.2)
s.sendall(frame(0, b'e' * 200))
pong = b''
while len(pong) < 5: pong += s.recv(5 - len(pong))
print(pong.hex())
time.sleep(0.2)
s.sendall(frame(8, b'\x03\xe8')); time.sleep(0.2)
s.close()
)";

TEST_F(NetworkInGame, WebSocketServerUpgradesAndReassemblesFragmentsAroundAPing) {
    const int port = Port(10);
    const int server = int(Call("network_create_server_raw", {6, port, 4}));
    ASSERT_GE(server, 0);
    Peer peer(kWsClient, {std::to_string(port)});
    StepUntil([&] { return peer.done && !OfType(2).empty(); });
    ASSERT_EQ(peer.result.status, 0) << peer.result.out;
    // The pong's five bytes are 8a for a final pong frame, 03 for an unmasked length of three, and
    // 70 6e 67 for the ping's "png".
    EXPECT_EQ(peer.result.out, "accept ok\n8a03706e67\n") << "the pong carries the ping's payload";
    ASSERT_EQ(OfType(1).size(), 1u) << "a raw server's client connects once upgraded";
    const std::vector<NetEvent> data = OfType(3);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].bytes, "hi");
    // The event says 2 for text and 1 for binary, the same numbers that network_send_raw takes as
    // its last argument. They are not the web-socket opcodes, which are 1 for text and 2 for
    // binary.
    EXPECT_EQ(data[0].Real("message_type"), 2);
    EXPECT_EQ(data[1].bytes, "abcd" + std::string(200, 'e')) << "three fragments: one binary message";
    EXPECT_EQ(data[1].Real("message_type"), 1);
    EXPECT_NE(console.text.find("Connection closed, error code 1000."), std::string::npos);
    EXPECT_EQ(OfType(2).size(), 1u);
}

// The Upgrade value differs from websocket only in its capitals, so the test holds the server to
// an exact comparison.
const char* const kBadUpgrade = R"(
import socket, sys, time
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
s.sendall(b'GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: abc\r\n\r\n')
time.sleep(0.3)
)";

TEST_F(NetworkInGame, AnUpgradeWithTheWrongUpgradeValueFails) {
    const int port = Port(11);
    ASSERT_GE(Call("network_create_server_raw", {6, port, 4}), 0);
    Peer peer(kBadUpgrade, {std::to_string(port)});
    StepUntil([&] { return peer.done; });
    Steps(3);
    EXPECT_NE(console.text.find("WS handshake failed ('Upgrade' is not 'websocket')."), std::string::npos);
    EXPECT_TRUE(OfType(1).empty());
}

// Between two reliable sockets: drops the first copy of every datagram
// from A and sends every datagram from B twice.
const char* const kLossyRelay = R"(
import socket, sys, time, select
relay_port, a_port, b_port = map(int, sys.argv[1:4])
r = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM); r.bind(('::', relay_port))
seen = set(); end = time.time() + 6
while time.time() < end:
    if not select.select([r], [], [], 0.1)[0]: continue
    data, src = r.recvfrom(65536)
    if src[1] == a_port:
        if data[8:12] not in seen:
            seen.add(data[8:12]); print('dropped', flush=True); continue
        r.sendto(data, ('::ffff:127.0.0.1', b_port))
    else:
        r.sendto(data, ('::ffff:127.0.0.1', a_port)); r.sendto(data, ('::ffff:127.0.0.1', a_port))
)";

// The relay recognises a packet by the four bytes after the CRC and type words, which are its id,
// so a resend counts as the second copy and gets through. It runs for 6 s, long enough to see the
// resend that comes after 3 s.
TEST_F(NetworkInGame, ReliableUdpThroughALossyRelayArrivesOnceAfterAResend) {
    const int relay = Port(12), aPort = Port(13), bPort = Port(14);
    const int a = int(Call("network_create_socket_ext", {1, aPort}));
    const int b = int(Call("network_create_socket_ext", {1, bPort}));
    Call("network_set_config", {2, a});
    Call("network_set_config", {2, b});
    Peer peer(kLossyRelay, {std::to_string(relay), std::to_string(aPort), std::to_string(bPort)});
    // The relay needs time to bind its port. If the first datagram were sent earlier, the relay
    // would never see it and would drop the resend as the first copy, so delivery would come one
    // resend later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int buffer = MakeBuffer("reliable!");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("network_send_udp", {a, "127.0.0.1", relay, BufferRef(buffer), 9}), 9);
    StepUntil([&] { return !OfType(3).empty(); });
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_GT(waited, 3.0) << "the first copy was lost: delivered by the resend after 3 s";
    ASSERT_EQ(OfType(3).size(), 1u);
    EXPECT_EQ(OfType(3)[0].bytes, "reliable!");
    EXPECT_EQ(OfType(3)[0].Real("id"), b);
    // Stepping goes on until the relay ends, so that late resends and the doubled answers are all
    // processed before the count is checked again.
    StepUntil([&] { return peer.done; });  // the answers go on through the relay
    EXPECT_EQ(OfType(3).size(), 1u) << "resends after the acknowledgement and duplicates deliver nothing";
    EXPECT_NE(console.text.find("Already received packet"), std::string::npos) << "the doubled answers";
    FreeIBuffer(buffer);
}

// The independent web-socket peers: tests/support/node/ on node with the npm
// package ws, which the build installs into the build tree.
const std::string kNodeDir = std::string(KV_BINARY_DIR) + "/tests/node";
std::string NodeScript(const char* name) { return std::string(KV_SOURCE_DIR) + "/tests/support/node/" + name; }
// A macro and not a function, because a failed ASSERT only returns from the function it stands in,
// and here the test itself has to stop.
#define ASSERT_NODE_PACKAGES() ASSERT_EQ(kvtest::NodePackagesMissing(kNodeDir), "")

// The peers' checksum of a binary message.
uint32_t Checksum(const std::string& bytes) {
    // The sum wraps at 32 bits, and the Node scripts have to arrive at the same number. For "ab"
    // it is 97 * 31 + 98 = 3105. Bytes are taken as unsigned so that values from 0x80 up add the
    // same amount on both sides.
    uint32_t sum = 0;
    for (unsigned char c : bytes) sum = sum * 31 + c;
    return sum;
}
// The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0 and byte
// 256 is 1. A large message with a block lost, repeated or moved by 256 bytes therefore differs
// from the original.
std::string Pattern(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = char(i * 7 + i / 251);
    return out;
}

TEST_F(NetworkInGame, WebSocketServerTalksToAWsClient) {
    ASSERT_NODE_PACKAGES();
    const int port = Port(19);
    const int server = int(Call("network_create_server_raw", {6, port, 4}));
    ASSERT_GE(server, 0);
    kvtest::NodePeer peer(kNodeDir, NodeScript("ws_client.js"),
                          {"ws://127.0.0.1:" + std::to_string(port) + "/chat", "raw"});
    // Also stops when the peer has ended, so that a failing script shows its output at once and
    // the test does not sit out the 10 s.
    StepUntil([&] { return OfType(3).size() >= 2 || peer.Ended(); });
    ASSERT_EQ(OfType(1).size(), 1u) << peer.Output() << console.text;
    const int client = int(OfType(1)[0].Real("socket"));
    ASSERT_EQ(OfType(3).size(), 2u) << peer.Output() << console.text;
    EXPECT_EQ(OfType(3)[0].bytes, "hi");
    EXPECT_EQ(OfType(3)[0].Real("message_type"), 2);
    EXPECT_EQ(OfType(3)[1].bytes, "abcd" + std::string(200, 'e')) << "three fragments around a ping: one message";
    EXPECT_EQ(OfType(3)[1].Real("message_type"), 1);
    // Back in each length form: 7 bits, 16 bits, 64 bits.
    const int text = MakeBuffer("to ws");
    // Lengths from 126 to 65535 take the 16-bit form, which 300 needs. 70000 is beyond it and
    // needs the 64-bit one.
    const int medium = MakeBuffer(Pattern(300));
    const int large = MakeBuffer(Pattern(70000));
    // The result is the payload size alone. The web-socket frame header is not counted, unlike the
    // framed packet's header on a TCP socket.
    EXPECT_EQ(Call("network_send_raw", {client, BufferRef(text), 5, 2}), 5);
    EXPECT_EQ(Call("network_send_raw", {client, BufferRef(medium), 300, 1}), 300);
    EXPECT_EQ(Call("network_send_raw", {client, BufferRef(large), 70000, 1}), 70000);
    StepUntil([&] { return peer.Ended() && !OfType(2).empty(); });
    // The ws package reports 1006 when the connection ends without a close frame from the other
    // side. The server thus drops the connection on the client's close and does not answer it,
    // though it prints the code it was sent.
    EXPECT_EQ(peer.Output(), "open\npong png\ngot text 5 to ws\ngot binary 300 " +
                                 std::to_string(Checksum(Pattern(300))) + "\ngot binary 70000 " +
                                 std::to_string(Checksum(Pattern(70000))) + "\nclosed 1006\n");
    EXPECT_NE(console.text.find("Connection closed, error code 4001."), std::string::npos) << console.text;
    ASSERT_EQ(OfType(2).size(), 1u);
    EXPECT_EQ(OfType(2)[0].Real("socket"), client);
    for (int b : {text, medium, large}) FreeIBuffer(b);
}

TEST_F(NetworkInGame, WebSocketServerGreetsAWsClientOverFrames) {
    ASSERT_NODE_PACKAGES();
    const int port = Port(20);
    const int server = int(Call("network_create_server", {6, port, 4}));
    ASSERT_GE(server, 0);
    // The address [::1] takes this client in over IPv6, where the test before came over IPv4 to
    // the same kind of server. The proofs are passed as decimal text for the script to answer
    // with.
    kvtest::NodePeer peer(kNodeDir, NodeScript("ws_client.js"),
                          {"ws://[::1]:" + std::to_string(port) + "/", "greet", std::to_string(kClientProof1),
                           std::to_string(kClientProof2)});
    StepUntil([&] { return peer.Ended() && !OfType(2).empty(); });
    EXPECT_EQ(peer.Output(), "open\ngot " + Hex(std::string("KV:Torvik-Connect\0", 18)) + "\ngot " +
                                 Hex(Words({kServerProof1, kServerProof2, 12})) + "\nclosed 1006\n");
    ASSERT_EQ(OfType(1).size(), 1u) << "connected once the answer came";
    ASSERT_EQ(OfType(3).size(), 1u) << console.text;
    EXPECT_EQ(OfType(3)[0].bytes, "framed by ws");
    EXPECT_EQ(OfType(3)[0].Real("message_type"), 1);
    EXPECT_EQ(OfType(2).size(), 1u);
}

TEST_F(NetworkInGame, WebSocketClientTalksToAWsServer) {
    ASSERT_NODE_PACKAGES();
    // Port 0 lets the system choose the port, and the script prints the one it got, which
    // WaitForPort returns. By then the server is listening, so no pause is needed before
    // connecting.
    kvtest::NodePeer peer(kNodeDir, NodeScript("ws_server.js"), {"0", "script"});
    const int port = peer.WaitForPort();
    ASSERT_GT(port, 0) << peer.Output();
    const int socket = int(Call("network_create_socket", {6}));
    // Setting 5 gives the sub-protocol to ask for. The server prints it last on its request line,
    // where a connection without one shows a dash, as in the secure test below.
    Call("network_set_config", {5, socket, "chat"});
    // The port written in the URL is used, and the separate port argument is 0 here. The tests
    // below leave it out of the URL and pass it as the argument.
    EXPECT_EQ(Call("network_connect_raw", {socket, "ws://localhost:" + std::to_string(port) + "/echo?x=1", 0}), 0)
        << console.text << peer.Output();
    StepUntil([&] { return !OfType(3).empty(); });
    ASSERT_EQ(OfType(3).size(), 1u) << console.text << peer.Output();
    EXPECT_EQ(OfType(3)[0].bytes, "onetwothree") << "three fragments around a ping";
    EXPECT_EQ(OfType(3)[0].Real("message_type"), 2);
    const int text = MakeBuffer("back");
    const int large = MakeBuffer(Pattern(70000));
    EXPECT_EQ(Call("network_send_raw", {socket, BufferRef(text), 4, 2}), 4);
    EXPECT_EQ(Call("network_send_raw", {socket, BufferRef(large), 70000, 1}), 70000);
    StepUntil([&] { return OfType(3).size() >= 3 && peer.Ended(); });
    ASSERT_EQ(OfType(3).size(), 3u) << console.text << peer.Output();
    EXPECT_EQ(OfType(3)[1].bytes, "back");
    EXPECT_EQ(OfType(3)[1].Real("message_type"), 2);
    EXPECT_EQ(OfType(3)[2].bytes, Pattern(70000));
    EXPECT_EQ(OfType(3)[2].Real("message_type"), 1);
    EXPECT_EQ(peer.Output(), "listening " + std::to_string(port) + "\nGET /echo?x=1 localhost:" + std::to_string(port) +
                                 " Kelvane chat\npong pi\ngot text 4 back\ngot binary 70000 " +
                                 std::to_string(Checksum(Pattern(70000))) + "\n");
    EXPECT_NE(console.text.find("WebSocket connection closed, error code 4001.\n"), std::string::npos);
    FreeIBuffer(text);
    FreeIBuffer(large);
}

// Answers the upgrade with an accept value that is not the key's (ws never
// sends one), then waits.
const char* const kBadAcceptServer = R"(
import socket, sys, time
l = socket.socket(socket.AF_INET6); l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(('::', int(sys.argv[1]))); l.listen(1); l.settimeout(10)
print('listening', flush=True)
c, _ = l.accept(); c.settimeout(10)
req = b''
while b'\r\n\r\n' not in req:
    d = c.recv(4096)
    if not d: sys.exit(0)
    req += d
c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
          b'Sec-WebSocket-Accept: AAAAPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n')
time.sleep(0.5)
)";

TEST_F(NetworkInGame, WebSocketClientRefusesAWrongAcceptAndReportsARefusalBody) {
    ASSERT_NODE_PACKAGES();
    {
        const int port = Port(16);
        Peer peer(kBadAcceptServer, {std::to_string(port)});
        // Gives the Python server time to listen. A connect that came too early would also return
        // -1, but without ever testing the accept value.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const int socket = int(Call("network_create_socket", {6}));
        EXPECT_EQ(Call("network_connect_raw", {socket, "ws://127.0.0.1/", port}), -1);
        // Frees slot 0, so the next socket gets that number again. The lines expected further down
        // start with Socket(0).
        Call("network_destroy", {socket});
    }
    kvtest::NodePeer peer(kNodeDir, NodeScript("ws_server.js"), {"0", "refuse"});
    const int port = peer.WaitForPort();
    ASSERT_GT(port, 0) << peer.Output();
    const int socket = int(Call("network_create_socket", {6}));
    EXPECT_EQ(Call("network_connect_raw", {socket, "ws://127.0.0.1/no", port}), -1);
    EXPECT_NE(console.text.find("Socket(0): HTTP/1.1 403 Forbidden\nSocket(0): not for you\nSocket(0): second line\n"),
              std::string::npos)
        << console.text;
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_EQ(peer.Output(), "listening " + std::to_string(port) + "\nrefused /no\n");
}

TEST_F(NetworkInGame, WebSocketClientAndServerInOneProgramGreetOverFrames) {
    const int port = Port(17);
    const int server = int(Call("network_create_server", {6, port, 4}));
    ASSERT_GE(server, 0);
    const int client = int(Call("network_create_socket", {6}));
    EXPECT_EQ(Call("network_connect", {client, "ws://127.0.0.1:" + std::to_string(port), 0}), 0) << console.text;
    const int b = MakeBuffer("framed over ws");
    // Over a web socket the result is the 14 bytes of payload, whereas the same call on a plain
    // TCP socket adds the 12 bytes of header.
    EXPECT_EQ(Call("network_send_packet", {client, BufferRef(b), 14}), 14);
    StepUntil([&] { return !OfType(3).empty(); });
    ASSERT_EQ(OfType(3).size(), 1u);
    EXPECT_EQ(OfType(3)[0].bytes, "framed over ws");
    EXPECT_EQ(OfType(3)[0].Real("message_type"), 1);
    EXPECT_EQ(OfType(1).size(), 1u);
    FreeIBuffer(b);
}

TEST_F(NetworkInGame, SecureWebSocketChecksTheCertificateAndItsHostName) {
    ASSERT_NODE_PACKAGES();
    // The process id in the name keeps test programs running at the same time out of each other's
    // directory.
    const std::string dir = ::testing::TempDir() + "kvnet_tls_" + std::to_string(getpid());
    // Makes a certificate authority and a server certificate signed by it that names only
    // localhost. The steps are chained with &&, so one failing gives a non-zero status and stops
    // the test at the check below.
    const std::string make = "mkdir -p " + dir + " && cd " + dir +
                             " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                             "-subj /CN=kvtestca >/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -keyout "
                             "srv.key -out srv.csr -subj /CN=localhost >/dev/null 2>&1 && printf "
                             "'subjectAltName=DNS:localhost' > ext && openssl x509 -req -in srv.csr -CA ca.pem -CAkey "
                             "ca.key -CAcreateserial -out srv.pem -days 2 -extfile ext >/dev/null 2>&1";
    ASSERT_EQ(system(make.c_str()), 0);
    // The CA file of the HTTP client's settings: trusted by secure web sockets too.
    kvplatform::HttpClientSettings settings;
    settings.caFile = dir + "/ca.pem";
    kvplatform::InstallHttpClient(settings);
    {
        kvtest::NodePeer peer(kNodeDir, NodeScript("ws_server.js"),
                              {"0", "script", dir + "/srv.pem", dir + "/srv.key"});
        const int port = peer.WaitForPort();
        ASSERT_GT(port, 0) << peer.Output();
        const int socket = int(Call("network_create_socket", {7}));
        EXPECT_EQ(Call("network_connect_raw", {socket, "wss://localhost/", port}), 0) << console.text;
        StepUntil([&] { return !OfType(3).empty(); });
        ASSERT_EQ(OfType(3).size(), 1u) << console.text;
        EXPECT_EQ(OfType(3)[0].bytes, "onetwothree");
        EXPECT_NE(peer.Output().find("GET / localhost:" + std::to_string(port) + " Kelvane -\n"), std::string::npos)
            << peer.Output();
        Call("network_destroy", {socket});
    }
    {
        // The same certificate and the same trusted authority as before. Only the host in the URL
        // changes, so the refusal can only come from the name check.
        kvtest::NodePeer peer(kNodeDir, NodeScript("ws_server.js"),
                              {"0", "script", dir + "/srv.pem", dir + "/srv.key"});
        const int port = peer.WaitForPort();
        ASSERT_GT(port, 0) << peer.Output();
        const int socket = int(Call("network_create_socket", {7}));
        EXPECT_EQ(Call("network_connect_raw", {socket, "wss://127.0.0.1/", port}), -1)
            << "the certificate names localhost only";
        EXPECT_NE(console.text.find("SSL handshake failed."), std::string::npos);
        EXPECT_TRUE(peer.WaitFor("tls refused\n")) << peer.Output();
        // The server saw the handshake fail and received no request line, so the path and headers
        // never left the client for a host whose name did not match.
        EXPECT_EQ(peer.Output().find("GET"), std::string::npos) << "no upgrade request went out";
    }
    // Default settings go back in before the directory is deleted, so later tests do not point at
    // a CA file that is gone.
    kvplatform::InstallHttpClient({});
    system(("rm -rf " + dir).c_str());
}

// Takes what the client writes; nothing comes back.
class RecordingStream final : public RawWebSocketClient::Stream {
public:
    // Only borrows the string, which must outlive the stream. The tests declare it before the
    // client for this reason.
    explicit RecordingStream(std::string* out) : m_out(out) {}
    // Reports the connection as ready at once. With nothing to read and every write taken whole,
    // one ProcessConnection of the client sends the full upgrade request and then finds no answer,
    // which is the 0 the tests expect.
    int ProcessConnection() override { return 1; }
    int Read(void*, int) override { return 0; }
    bool ReadWaiting() override { return false; }
    int Write(const void* data, int length) override {
        m_out->append(static_cast<const char*>(data), size_t(length));
        return length;
    }

private:
    std::string* m_out;
};

TEST(WebSocketClient, TheUpgradeRequestCarriesTheClockReadingsAsItsKey) {
    // The clock table is global, so all of it is saved here and put back right after the one call
    // that needs the fixed time.
    const STimingClock saved = g_TimingClock;
    g_TimingClock.time = [] { return int64_t(0x0102030405060708); };
    std::string written;
    RawWebSocketClient client(3, WebSocketURL("wss://h/chat", WebSocketURL::ws), new RecordingStream(&written), "p1",
                              1 << 20);
    EXPECT_EQ(client.ProcessConnection(), 0);
    g_TimingClock = saved;
    std::string bytes;
    // The 16 key bytes are two clock readings of 8 bytes each. The fixed clock gives the same
    // value twice, and its low byte comes first, so each half runs from 08 down to 01.
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 8; ++i) bytes += char(0x08 - i);
    // 16 bytes become 24 base64 characters, and the last place is for the terminating zero.
    char key[25];
    base64_encode(bytes.data(), 16, key, sizeof key);
    EXPECT_EQ(written, std::string("GET /chat HTTP/1.1\r\nHost: h:443\r\nUser-Agent: Kelvane\r\n"
                                   "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ") +
                           key + "\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: p1\r\n\r\n");
}

// The socket layer's view of a client: the upgrade goes out through the
// interface with the interface's user agent.
TEST(WebSocketClient, TheClientServesThroughItsInterface) {
    std::string written;
    std::unique_ptr<WebSocketClient> client(new RawWebSocketClient(1, WebSocketURL("ws://h/", WebSocketURL::ws),
                                                                   new RecordingStream(&written), nullptr, 1 << 20));
    EXPECT_EQ(client->ProcessConnection(), 0);
    EXPECT_NE(written.find(std::string("\r\nUser-Agent: ") + WebSocketClient::DEFAULT_USER_AGENT + "\r\n"),
              std::string::npos)
        << written;
    // The Host header leaves out port 80 for a ws URL, while the wss request in the test above
    // names its 443.
    EXPECT_NE(written.find("\r\nHost: h\r\n"), std::string::npos) << written;
    EXPECT_FALSE(client->ConnectionClosed());
}

TEST(WebSocketUrls, ParsedAndWrittenBack) {
    // The fallback protocol applies when the text has no scheme, as in h:8080/chat. The brackets
    // of an IPv6 host are taken off for host and put back by to_string. An absent path becomes
    // "/", and the scheme's default port is left out when the URL is written back.
    const struct {
        const char* text;
        WebSocketURL::Protocol fallback;
        const char* host;
        int port;
        const char* path;
        const char* back;
    } good[] = {
        {"wss://h", WebSocketURL::ws, "h", 443, "/", "wss://h/"},
        {"h:8080/chat", WebSocketURL::ws, "h", 8080, "/chat", "ws://h:8080/chat"},
        {"ws://[::1]:9000/x?y=1", WebSocketURL::ws, "::1", 9000, "/x?y=1", "ws://[::1]:9000/x?y=1"},
        {"ws://h:8080", WebSocketURL::ws, "h", 8080, "/", "ws://h:8080/"},
        {"ws://h?a=b", WebSocketURL::ws, "h?a=b", 80, "/", "ws://h?a=b/"},
    };
    for (const auto& g : good) {
        const WebSocketURL url(g.text, g.fallback);
        EXPECT_EQ(url.host, g.host) << g.text;
        EXPECT_EQ(url.port, g.port) << g.text;
        EXPECT_EQ(url.path, g.path) << g.text;
        EXPECT_EQ(url.to_string(), g.back) << g.text;
    }
    // In turn: a scheme in capitals, a foreign scheme, no host at all, a port without a host, an
    // empty port, a port above 65535, and characters after the port's digits. Each must throw, and
    // the message must quote the whole input.
    for (const char* bad : {"WS://h/", "ftp://h/", "ws://", "ws://:80/", "ws://h:/", "ws://h:70000/", "ws://h:80x"}) {
        try {
            WebSocketURL url(bad, WebSocketURL::ws);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid WebSocket URL '") + bad + "'");
        }
    }
}

TEST(ReliableFilter, ShortPartialAndDuplicateDatagramsAreDropped) {
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // Builds a datagram of CRC, type and rest. The CRC covers everything after its own four bytes,
    // so it is worked out last and written over the zero placeholder, low byte first. For
    // packet(0, "x") that is 5 of the 9 bytes.
    auto packet = [](uint32_t type, const std::string& rest) {
        std::string p = Words({0, type}) + rest;
        const uint32_t crc = CalcCRC(static_cast<const void*>(p.data() + 4), int64_t(p.size()) - 4);
        for (int i = 0; i < 4; ++i) p[size_t(i)] = char(crc >> (8 * i));
        return p;
    };
    // Takes the packet by value because the payload pointer points into it, and copies the payload
    // before the packet goes away. The "(dropped)" text keeps a refused packet apart from an
    // accepted one with an empty payload.
    auto filter = [](std::string p) {
        uint8_t* payload = nullptr;
        int32_t length = -1;
        const bool kept = RelyFilterIncomingPacket(500, reinterpret_cast<uint8_t*>(p.data()), int32_t(p.size()),
                                                   "10.0.0.1", 9, payload, length);
        return kept ? std::string(reinterpret_cast<char*>(payload), size_t(length)) : std::string("(dropped)");
    };
    EXPECT_EQ(filter(packet(0, "plain")), "plain");
    EXPECT_EQ(filter(packet(1, "")), "(dropped)") << "a reliable packet without its id";
    EXPECT_EQ(filter(std::string("abc")), "(dropped)");
    EXPECT_EQ(console.text, "") << "too short for a header: no packet of ours, dropped as it is";
    // An acknowledgement takes the whole words after its header as ids.
    const int buffer = MakeBuffer("payload");
    // Read before the send, because this is the id that the packet about to go out will get. The
    // acknowledgement below has to name it.
    const uint32_t sent = g_nextPacketId;
    RelySendReliable(500, "10.0.0.1", 9, buffer, 7);  // no such socket: kept for resending all the same
    const int waiting = RelyPendingCount();
    // After the header come the unknown id 77, the real id and two stray bytes. The unknown id and
    // the incomplete last word change nothing, so exactly one packet leaves the list.
    EXPECT_EQ(filter(packet(2, Words({77, sent}) + "ab")), "(dropped)");
    EXPECT_EQ(RelyPendingCount(), waiting - 1);
    FreeIBuffer(buffer);
    EXPECT_EQ(filter(packet(1, Words({4242}) + "once")), "once");
    EXPECT_EQ(filter(packet(1, Words({4242}) + "once")), "(dropped)");
    EXPECT_NE(console.text.find("Already received packet 4242 from 10.0.0.1:9\n"), std::string::npos);
    std::string damaged = packet(0, "x");
    // Byte 8 is the first one after the CRC and type words. The header stays valid, and only the
    // check over the contents can notice the change.
    damaged[8] = 'y';
    EXPECT_EQ(filter(damaged), "(dropped)");
    EXPECT_NE(console.text.find("RELY: crc on incoming packet from 10.0.0.1:9 does not match, discarding!\n"),
              std::string::npos);
    dbg_csol = saved;
}

// The framed parser over reads a stream socket could give it.
TEST(Framing, OverSizeSkipsAndMalformedDrops) {
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // Made with a limit of 8, so the 9-byte message is skipped while the shorter ones pass. One
    // socket serves the whole test because it carries the parser's state from one feed to the
    // next.
    vxSocket socket(0, 8);
    socket.m_socketId = 3;
    auto feed = [&](std::string bytes) {
        std::vector<std::string> out;
        uint8_t* cursor = reinterpret_cast<uint8_t*>(bytes.data());
        uint8_t* end = cursor + bytes.size();
        uint8_t* data = nullptr;
        int32_t length = 0;
        // Each call takes one message and moves cursor on. When it returns false the read is used
        // up, and what the socket remembers of an unfinished packet is carried into the next feed.
        while (socket.UnpackKVS(cursor, end, data, length))
            out.emplace_back(reinterpret_cast<char*>(data), size_t(length));
        return out;
    };
    EXPECT_EQ(feed(Framed("123456789") + Framed("ok")), std::vector<std::string>{"ok"});
    EXPECT_NE(console.text.find("WARNING: Discarding 9 byte message on socket 3"), std::string::npos);
    // 42 bytes with the header, fed as 14, 10 and 18. The first read holds the header and two
    // payload bytes, so 28 more have to be skipped over the next two reads. If that count were
    // lost, the packet after it would not be found.
    const std::string big = Framed(std::string(30, 'z'));
    EXPECT_TRUE(feed(big.substr(0, 14)).empty());
    EXPECT_TRUE(feed(big.substr(14, 10)).empty());
    EXPECT_EQ(feed(big.substr(24) + Framed("next")), std::vector<std::string>{"next"});
    EXPECT_TRUE(feed("garbage-bytes-here").empty());
    EXPECT_NE(console.text.find("WARNING: Discarding malformed data on socket 3 - are you mixing raw/non-raw network "
                                "APIs?\n"),
              std::string::npos);
    EXPECT_EQ(feed(Framed("x")), std::vector<std::string>{"x"}) << "the next read starts afresh";
    dbg_csol = saved;
}

TEST(WebSocketFrames, LengthFormsAndTheUpgradeAcceptValue) {
    std::vector<uint8_t> out(70000);
    std::vector<uint8_t> data(65536, 1);
    // 125 is the longest payload for the 7-bit form, 126 the shortest for the 16-bit form and
    // 65536 the shortest for the 64-bit form. Their headers take 2, 4 and 10 bytes.
    for (const auto& [length, header, second] : {std::tuple{125, 2, 125}, {126, 4, 126}, {65536, 10, 127}}) {
        // Goes in as the room in out and comes back as the number of bytes written, so it is set
        // anew for each length.
        int32_t size = int32_t(out.size());
        ASSERT_TRUE(WebSocketUtil::EncodeWSPacket(out.data(), size, data.data(), length, false, false));
        EXPECT_EQ(size, length + header);
        // 0x82 is a final frame with the binary opcode. The second byte equals the plain length
        // code, which shows that the mask bit 0x80 is not set.
        EXPECT_EQ(out[0], 0x82);
        EXPECT_EQ(out[1], second);
    }
    // The accept value is the base64 form of a 20-byte SHA-1 digest: 28 characters and a
    // terminating zero. The key and the result are the worked example of the web-socket standard.
    char accept[29];
    const char* key = "dGhlIHNhbXBsZSBub25jZQ==";
    WebSocketAcceptValue(key, strlen(key), accept);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

}  // namespace
