// Map archives for tests, made with the real zip tool from empty entry files.
#pragma once

#include <string>
#include <vector>

namespace corvane::test {

// Writes a zip archive at archivePath (created or replaced) holding an empty file under
// each entry path. Throws when zip fails, since the test cannot go on then.
void makeMapArchive(const std::string& archivePath, const std::vector<std::string>& entries);

// Writes an executable shell script.
void writeScript(const std::string& path, const std::string& body);

}  // namespace corvane::test
