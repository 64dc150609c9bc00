// A game folder for a real run: the stand-in server where the dedicated server belongs,
// executable, and the "main" folder the configuration file goes in. For the test
// programs that are given the stand-in's path (CORVANE_STANDIN_PATH). The test's thread.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#ifndef CORVANE_STANDIN_PATH
#error "the test program is not given the stand-in server's path"
#endif

namespace corvane::test {

inline void makeStandinGameFolder(const std::string& folder) {
    std::filesystem::create_directories(folder + "/main");
    std::filesystem::copy_file(CORVANE_STANDIN_PATH, folder + "/mohaab_server");
    ::chmod((folder + "/mohaab_server").c_str(), 0755);
}

}  // namespace corvane::test
