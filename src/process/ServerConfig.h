// The game server's start-up file main/corvanebrk.cfg and the command line that runs it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane {

// What the file needs beyond the settings: the rotation string, the game type's server
// number and the product web site's host name.
struct ServerConfigInputs {
    std::string mapRotation;
    int gameTypeTag = 0;
    std::string siteHost;
};

// The inputs as the controls hold them now: the rotation, the selected game type's tag and
// the site's host.
ServerConfigInputs serverConfigInputs(const Controls& controls);

// A value made safe to stand between double quotes on one line of the file: double
// quotes and line breaks are removed, so a document cannot add commands of its own.
std::string configQuoted(std::string_view value);

// The file, and the settings it had to write otherwise than they are held.
struct ServerConfig {
    // The whole file, encoded as ISO 8859-1 ("?" for a character it cannot hold).
    std::string text;
    // The document keys (the settings table's own strings) of the values configQuoted
    // changed, in the order of the file, each once.
    std::vector<std::string_view> alteredSettings;
};

ServerConfig buildServerConfig(const ServerSettings& settings, const ServerConfigInputs& inputs);

// The settings the file would write otherwise than they are held, as buildServerConfig
// finds them; the window marks their fields with it as they are edited.
std::vector<std::string_view> configAlteredSettings(const ServerSettings& settings,
                                                    const ServerConfigInputs& inputs);

// Why an altered setting reaches the server otherwise than it is held.
inline constexpr std::string_view configAlterationReason =
    "Double quotes and line breaks cannot reach the server: they are left out of corvanebrk.cfg.";

// The console's line about the altered settings, naming each by its label and key and
// never by its value (one may be the remote-console password); empty when none is.
std::string configAlteredNotice(std::span<const std::string_view> keys);

struct ServerCommandLine {
    std::string launchPath;
    std::string workingDirectory;
    std::vector<std::string> arguments;  // one word each, none holding a space
};

ServerCommandLine serverCommandLine(const std::string& gameFolder, int netPort, bool onlineServer);

// Where the launch writes the file inside a game folder.
std::string serverConfigPath(const std::string& gameFolder);

inline constexpr std::string_view serverExecutableName = "mohaab_server";

}  // namespace corvane
