/*
 * Runs Python's plistlib in a child process to write or check a property list, and returns its
 * verdict with whatever it printed. Each call passes through one runner, which puts the script and
 * the expected entries, turned into JSON, in a temporary folder, then starts python3 through the
 * shell. The mode word picks what the script does, and success is an exit status of 0.
 */
#include "IndependentPlist.h"

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>

#include "TempDir.h"

namespace corvane::test {

namespace {

// The JSON file is loaded before the mode is looked at, so even "check" needs a valid one. An
// exception Python does not catch, such as a parse error, also ends it with status 1 and leaves
// its traceback in the output.
constexpr const char* script = R"(import json, plistlib, sys
mode, plist_path, json_path = sys.argv[1:4]
with open(json_path, encoding="utf-8") as f:
    expected = json.load(f)
if mode == "check":
    with open(plist_path, "rb") as f:
        got = plistlib.load(f, fmt=plistlib.FMT_XML)
    if not isinstance(got, dict):
        print("root is not a dictionary"); sys.exit(1)
    sys.exit(0)
if mode == "read":
    with open(plist_path, "rb") as f:
        got = plistlib.load(f, fmt=plistlib.FMT_XML)
    if not isinstance(got, dict):
        print("root is not a dictionary"); sys.exit(1)
    bad = False
    for key in sorted(set(got) | set(expected)):
        if got.get(key) != expected.get(key):
            print(f"{key}: file has {got.get(key)!r}, expected {expected.get(key)!r}")
            bad = True
    sys.exit(1 if bad else 0)
fmt = plistlib.FMT_BINARY if mode == "binary" else plistlib.FMT_XML
with open(plist_path, "wb") as f:
    plistlib.dump(expected, f, fmt=fmt, sort_keys=False)
)";

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters; unsigned, they are 0x80 or more and are copied as they are.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string toJson(const PlistEntries& entries) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : entries) {
        out += (first ? "" : ",") + jsonString(key) + ":";
        first = false;
        if (const auto* text = std::get_if<std::string>(&value)) {
            out += jsonString(*text);
        } else {
            out += "[";
            const auto& list = std::get<std::vector<std::string>>(value);
            for (std::size_t i = 0; i < list.size(); ++i) {
                out += (i ? "," : "") + jsonString(list[i]);
            }
            out += "]";
        }
    }
    return out + "}";
}

PythonResult run(const std::string& mode, const std::string& path, const PlistEntries& entries) {
    TempDir work;
    writeFile(work.file("plist_tool.py"), script);
    writeFile(work.file("entries.json"), toJson(entries));
    const std::string command = "python3 '" + work.file("plist_tool.py") + "' " + mode + " '" +
                                path + "' '" + work.file("entries.json") + "' 2>&1";
    PythonResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    // Read to the end before pclose, so that a long report cannot fill the pipe and leave the
    // script blocked.
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A shell that finds no python3 exits with 127, so that too gives ok = false.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace

PythonResult pythonReadsSame(const std::string& path, const PlistEntries& entries) {
    return run("read", path, entries);
}

PythonResult pythonReadsAnXmlDictionary(const std::string& path) {
    return run("check", path, {});
}

PythonResult pythonWrites(const std::string& path, const PlistEntries& entries, bool binary) {
    return run(binary ? "binary" : "xml", path, entries);
}

}  // namespace corvane::test
