// A program started with its three standard streams on pipes, read as an administrator's
// terminal or a service manager would: what it writes, typed lines, signals, its exit status;
// or started on a pseudo-terminal of its own, as a program an administrator types into.
// The test's thread; reader threads drain the output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/UniqueFd.h"

extern char** environ;

namespace corvane::test {

using namespace std::chrono_literals;

// Whether done() came true before the timeout, looking every 20 ms: for what a program
// outside the test shows in its output or its files.
template <typename F>
bool until(F done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One run of a program with its three standard streams on pipes, or on a terminal.
class SpawnedProgram {
  public:
    struct OnTerminal {};
    // The program's standard streams are a pseudo-terminal whose controlling process it
    // is: what it writes to both streams is out(), type() is typing at its keyboard, and
    // Ctrl+C (press("\x03")) sends it SIGINT.
    SpawnedProgram(OnTerminal, const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        const std::string terminal = ::ptsname(master);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened after the new session is made, so it becomes the controlling terminal.
        posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        spawn(path, args, env, &actions, &attributes);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        input_.reset(::dup(master));
        readers_.emplace_back([this, master] { drain(master, out_); });
    }
    // With readOutput false, nobody ever reads the program's standard output.
    SpawnedProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& folder = {},
                   bool readOutput = true) {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        spawn(path, args, env, &actions, nullptr);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_.reset(in[1]);
        if (readOutput) {
            readers_.emplace_back([this, fd = out[0]] { drain(fd, out_); });
        } else {
            unread_.reset(out[0]);
        }
        readers_.emplace_back([this, fd = err[0]] { drain(fd, err_); });
    }
    ~SpawnedProgram() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            wait(5s);
        }
        input_.reset();
        stopping_ = true;
        for (auto& t : readers_) t.join();
    }

    void type(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(input_.get(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }
    // The end of the program's standard input.
    void closeInput() { input_.reset(); }
    // Keys as they are, without a line feed.
    void press(const std::string& keys) {
        EXPECT_EQ(::write(input_.get(), keys.data(), keys.size()),
                  static_cast<ssize_t>(keys.size()));
    }
    void signal(int s) { ::kill(pid_, s); }
    pid_t pid() const { return pid_; }
    bool running() const { return status_ < 0 && ::kill(pid_, 0) == 0; }
    std::string out() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string err() const {
        std::lock_guard lock(mutex_);
        return err_;
    }
    // The exit status, or -1 when the program did not end in time.
    int wait(std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                // What it wrote just before it ended may still be in the pipes: read to
                // their ends, unless a server it left behind holds them open.
                const auto drained = std::chrono::steady_clock::now() + 2s;
                while (atEnd_ < static_cast<int>(readers_.size()) &&
                       std::chrono::steady_clock::now() < drained) {
                    std::this_thread::sleep_for(5ms);
                }
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        return status_;
    }
    template <typename F>
    bool until(F done, std::chrono::seconds timeout) {
        return test::until(done, timeout);
    }

  private:
    void spawn(const std::string& path, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes) {
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment = env;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, path.c_str(), actions, attributes, argv.data(), envp.data()),
                  0);
    }

    // Polls, so a server left behind holding the pipe (it shares Corvane's standard error)
    // cannot keep the test waiting for an end of file.
    void drain(int fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready == 0) {
                if (stopping_) break;
                continue;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                ++atEnd_;
                break;
            }
            std::lock_guard lock(mutex_);
            into.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    int status_ = -1;
    UniqueFd input_, unread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> atEnd_{0};  // readers that met the end of their pipe
    mutable std::mutex mutex_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

}  // namespace corvane::test
