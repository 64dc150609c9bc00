// The user's folders as the XDG base-directory rules name them: the one place that reads
// HOME and the XDG variables. Any thread.
#pragma once

#include <string>

namespace corvane {

// $HOME, else the home folder of the password database, else /tmp.
std::string homeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string xdgConfigHome();
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string xdgStateHome();
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::string xdgCacheHome();
// Corvane's own folder of the cache home: what can be made again, such as archive listings.
std::string corvaneCacheFolder();
// Corvane's own folder of the state home: kept bans, recovery copies, console logs.
std::string corvaneStateFolder();

}  // namespace corvane
