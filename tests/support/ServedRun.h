// A control socket served over a recording run, as a headless run serves it: the run's main
// loop on a thread of its own and the real ControlServer, for tests of the clients that
// reach a run through its socket (directly, or through a bridge behind ssh). The test's
// thread; every use of the run happens on the loop's thread.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "FakeRun.h"
#include "frontends/headless/MainLoop.h"
#include "frontends/headless/control-server/ControlServer.h"

namespace corvane::test {

class ServedRun {
  public:
    // Serves at path, a run of document; the folder must be there.
    ServedRun(const std::string& path, const std::string& name, const std::string& document)
        : thread_([this] { loop_.run(); }) {
        headless::ControlServer::Options options;
        options.socketPath = path;
        options.name = name;
        options.documentPath = document;
        options.postToMain = [this](std::function<void()> fn) { loop_.post(std::move(fn)); };
        options.report = [](const std::string&) {};
        onMain([&](FakeRun& run) {
            server_ = std::make_unique<headless::ControlServer>(run, std::move(options));
            refused_ = server_->start();
        });
        EXPECT_FALSE(refused_) << refused_.value_or("");
    }
    ~ServedRun() {
        onMain([&](FakeRun&) { server_.reset(); });
        loop_.quit();
        thread_.join();
    }
    ServedRun(const ServedRun&) = delete;
    ServedRun& operator=(const ServedRun&) = delete;

    // Runs fn with the run on its main thread and waits for it.
    template <typename F>
    void onMain(F fn) {
        std::promise<void> done;
        loop_.post([&] {
            fn(run_);
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

  private:
    headless::MainLoop loop_;
    FakeRun run_;
    std::unique_ptr<headless::ControlServer> server_;
    std::optional<std::string> refused_;
    std::thread thread_;
};

}  // namespace corvane::test
