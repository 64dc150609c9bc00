// A real OpenSSH server for the tests of Corvane over ssh: /usr/sbin/sshd on 127.0.0.1 on a
// free port, with its host key, an authorized client key, a known_hosts for the client and
// an `ssh -F` configuration, everything in a temporary folder of its own. Only key logins
// of this user are taken, and every session runs the command it was given with the build's
// programs first on PATH and the test's runtime folder, so the remote corvane-headless is
// the build's and the user's home is never used.
//
// Where no sshd can run here (not installed, no ssh-keygen, root without the privilege
// separation folder and no way to give sshd one of its own), ok() is false and why() says
// why, for GTEST_SKIP. Nothing outside its temporary folder is made or changed: as root
// without /run/sshd, sshd runs in a mount namespace of its own where the folder's run/ is
// /run. The test's thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "TempDir.h"

namespace corvane::test {

class TestSshServer {
  public:
    // binFolder: where the remote side finds corvane-headless; runtimeFolder: the remote
    // side's XDG_RUNTIME_DIR.
    TestSshServer(const std::string& binFolder, const std::string& runtimeFolder);
    ~TestSshServer();
    TestSshServer(const TestSshServer&) = delete;
    TestSshServer& operator=(const TestSshServer&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }

    int port() const { return port_; }
    // The user the server takes: this process's.
    const std::string& user() const { return user_; }
    // "USER@127.0.0.1:PORT"
    std::string address() const;

    // The client configuration that logs in: the key, the known host, strict checking.
    const std::string& clientConfig() const { return clientConfig_; }
    // The same with a known_hosts that does not hold the server's key.
    const std::string& unknownHostConfig() const { return unknownHostConfig_; }
    // The same with a key the server does not take (and no agent).
    const std::string& unauthorizedKeyConfig() const { return unauthorizedKeyConfig_; }

    // What sshd has written to its standard error (its log, with -e).
    std::string log() const;

  private:
    bool prepare(const std::string& binFolder, const std::string& runtimeFolder);
    bool start();
    void writeClientConfigs();
    void stop();

    TempDir dir_;
    std::string user_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ownRun_ = false;  // sshd gets its own /run (root without /run/sshd)
    std::string why_;
    std::string clientConfig_, unknownHostConfig_, unauthorizedKeyConfig_;
};

}  // namespace corvane::test
