/*
 * Builds folder paths as strings from the environment and the password database; nothing is
 * created on disk or remembered, so a changed variable shows at the next call. Corvane's own
 * folders stand on the XDG homes, which in turn fall back on homeFolder().
 */
#include "common/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane {

namespace {

// A relative value is ignored, as the base-directory rules ask.
std::string absoluteOr(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeFolder() + underHome;
}

}  // namespace

std::string homeFolder() {
    // An empty HOME counts as unset; otherwise the config home would become "/.config".
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_dir : "/tmp";
}

std::string xdgConfigHome() {
    return absoluteOr("XDG_CONFIG_HOME", "/.config");
}

std::string xdgStateHome() {
    return absoluteOr("XDG_STATE_HOME", "/.local/state");
}

std::string xdgCacheHome() {
    return absoluteOr("XDG_CACHE_HOME", "/.cache");
}

std::string corvaneCacheFolder() {
    return xdgCacheHome() + "/corvane";
}

std::string corvaneStateFolder() {
    return xdgStateHome() + "/corvane";
}

}  // namespace corvane
