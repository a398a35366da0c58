#pragma once
// An HTTPS server on 127.0.0.1 for tests, trusted through a throwaway CA:
// the openssl command line makes the CA and a server certificate for
// IP 127.0.0.1 in a temporary folder at test time, and
// tests/support/http_test_server.py serves with them, recording every
// request (method, path, body) it receives.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/local_http_server.h"

extern char** environ;

namespace kvtest {

// Runs argv (no shell, output dropped) and waits; true on exit status 0.
inline bool RunQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A CA and a server certificate for 127.0.0.1 signed by it, in a folder of
// their own (removed by Remove): ca.pem, server.pem, server.key. Both are
// valid from 2000 to 2099, whatever the clock of openssl when it makes them:
// a program started later under a faked clock, or with a faked clock read in
// another zone, may stand hours or days away from it.
struct ThrowawayCa {
    std::string dir;  // ends in "/"; "" when not made
    bool Make() {
        char tmpl[] = "/tmp/kvhttpcaXXXXXX";
        if (mkdtemp(tmpl) == nullptr) return false;
        dir = std::string(tmpl) + "/";
        std::ofstream(dir + "ca.cnf") << "[ca]\ndefault_ca = throwaway\n"
                                         "[throwaway]\ndatabase = " << dir << "index.txt\n"
                                         "new_certs_dir = " << dir << "\nserial = " << dir << "serial\n"
                                         "default_md = sha256\npolicy = any_name\nunique_subject = no\n"
                                         "[any_name]\ncommonName = supplied\n"
                                         "[authority]\nbasicConstraints = critical,CA:TRUE\n"
                                         "keyUsage = critical,keyCertSign,cRLSign\nsubjectKeyIdentifier = hash\n"
                                         "[server]\nsubjectAltName = IP:127.0.0.1\nbasicConstraints = CA:FALSE\n"
                                         "keyUsage = digitalSignature\nextendedKeyUsage = serverAuth\n";
        std::ofstream(dir + "index.txt");
        std::ofstream(dir + "serial") << "01\n";
        // A key and its signing request; then the request signed with the
        // CA's key for the whole span, `signer` naming the issuer's
        // certificate (-selfsign: the CA's own request).
        const auto request = [&](const std::string& name, const std::string& subject) {
            return RunQuietly({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", dir + name + ".key", "-out", dir + name + ".csr", "-subj", subject});
        };
        const auto sign = [&](const std::string& name, const std::vector<std::string>& signer,
                              const std::string& extensions) {
            std::vector<std::string> argv = {"openssl", "ca", "-batch", "-notext", "-config", dir + "ca.cnf",
                                             "-keyfile", dir + "ca.key", "-in", dir + name + ".csr", "-out",
                                             dir + name + ".pem", "-startdate", "20000101000000Z", "-enddate",
                                             "20991231235959Z", "-extensions", extensions};
            argv.insert(argv.end(), signer.begin(), signer.end());
            return RunQuietly(argv);
        };
        return request("ca", "/CN=Kelvane Test CA") && sign("ca", {"-selfsign"}, "authority") &&
               request("server", "/CN=127.0.0.1") && sign("server", {"-cert", dir + "ca.pem"}, "server");
    }
    std::string CaFile() const { return dir + "ca.pem"; }
    void Remove() {
        if (!dir.empty()) RunQuietly({"rm", "-rf", dir});
        dir.clear();
    }
};

// tests/support/http_test_server.py with `extra` arguments.
struct TestHttpServer : LocalHttpServer {
    bool Start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {"python3", std::string(KV_SOURCE_DIR) + "/tests/support/http_test_server.py"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return LocalHttpServer::Start(argv);
    }
};

// The server over TLS with the CA's certificate, recording the requests it
// receives to a file in the CA's folder.
struct RecordingHttpsServer {
    ThrowawayCa ca;
    TestHttpServer server;
    bool Start() {
        return ca.Make() &&
               server.Start({"--cert", ca.dir + "server.pem", "--key", ca.dir + "server.key", "--record", RecordFile()});
    }
    void Stop() {
        server.Stop();
        ca.Remove();
    }
    std::string RecordFile() const { return ca.dir + "requests.jsonl"; }
    // "127.0.0.1:<port>", the form of a host setting.
    std::string Host() const { return "127.0.0.1:" + std::to_string(server.port); }
    // A [server] settings section naming this server, its CA and the test
    // access key, with `more` lines (each "\nname = value") after the host.
    std::string Settings(const std::string& more = "") const {
        return "[server]\nhost = " + Host() + more + "\naccess_key = \"k-0123456789\"\nca_file = " + ca.CaFile() +
               "\n";
    }
    // The recorded requests, one JSON line each.
    std::string Recorded() const {
        std::ifstream in(RecordFile(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The planner's protocol server (docs/server-protocol.md) over TLS with the
// CA's certificate: the account folders live in its folder "mirror/" of the
// CA's folder, its access key is kAccessKey, and every request is recorded.
struct ProtocolHttpsServer : RecordingHttpsServer {
    static constexpr const char* kAccessKey = "Pk7-protocol-key-0123456789abcdefghijklmnopqrstuvwxyzAB";
    bool Start() {
        return ca.Make() && RunQuietly({"mkdir", "-p", Mirror()}) &&
               server.Start({"--cert", ca.dir + "server.pem", "--key", ca.dir + "server.key", "--record", RecordFile(),
                             "--protocol", Mirror(), "--access-key", kAccessKey});
    }
    // The server's folder of account folders (ends in "/").
    std::string Mirror() const { return ca.dir + "mirror/"; }
    // The settings.ini text of a planner that talks to this server.
    std::string Settings() const {
        return "[server]\nhost = " + Host() + "\naccess_key = \"" + kAccessKey + "\"\nca_file = " + ca.CaFile() +
               "\n";
    }
};

}  // namespace kvtest
