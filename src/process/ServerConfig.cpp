/*
 * Turns the settings and a few control values into the text of the server's start-up file, and
 * builds the command line that makes the server read it. serverConfigInputs collects what the
 * settings do not hold, and buildServerConfig writes the lines in order through ConfigText, which
 * also records the settings whose quoted values had to change. configAlteredSettings returns just
 * that record, and configAlteredNotice words it for the user. The file name in serverConfigPath
 * and the one in serverCommandLine have to stay the same.
 */
#include "process/ServerConfig.h"

#include <algorithm>
#include <utility>

#include "common/Text.h"
#include "common/WebAddresses.h"
#include "maps/GameTypes.h"

namespace corvane {

// Copies the values out of the controls, so that buildServerConfig depends on its arguments and
// not on the window.
ServerConfigInputs serverConfigInputs(const Controls& controls) {
    ServerConfigInputs inputs;
    inputs.mapRotation = controls.text(outlet::mapRotation);
    inputs.gameTypeTag = gameTypeTag(controls.integer(outlet::gameType));
    inputs.siteHost = hostOf(siteAddress());
    return inputs;
}

namespace {

// Collects the file line by line, together with the keys of altered settings. The text stays in
// its original encoding until take converts all of it at once.
class ConfigText {
  public:
    void line(std::string_view text) {
        out_.append(text);
        out_ += '\n';
    }
    // Writes an unquoted value: "set fraglimit" with 20 gives the line set fraglimit 20.
    void number(std::string_view prefix, int value) {
        out_.append(prefix);
        out_ += ' ';
        out_ += std::to_string(value);
        out_ += '\n';
    }
    // prefix "value", noting the setting when its value cannot stand there as it is.
    void quoted(std::string_view prefix, std::string_view value, SettingKey setting) {
        out_.append(prefix);
        out_ += " \"";
        const std::string safe = configQuoted(value);
        out_ += safe;
        out_ += "\"\n";
        const std::string_view key = setting.descriptor().key;
        // configQuoted only removes characters, so an equal length means an unchanged value: My
        // "Best" server shrinks from 16 to 14 and is noted. The search keeps a key from being
        // listed twice, as selectedMaps is written on two lines.
        if (safe.size() != value.size() &&
            std::find(altered_.begin(), altered_.end(), key) == altered_.end()) {
            altered_.push_back(key);
        }
    }
    // A setting's text in quotes.
    void quoted(std::string_view prefix, const ServerSettings& s, SettingKey setting) {
        quoted(prefix, s.text(setting), setting);
    }
    // Moves the list of keys out, so it is called once, after the last line.
    ServerConfig take() { return {toLatin1Lossy(out_), std::move(altered_)}; }

  private:
    std::string out_;
    // Views, not copies: the key text has to outlive the ServerConfig that carries them.
    std::vector<std::string_view> altered_;
};

// The labels the window gives the settings the file quotes.
constexpr std::pair<std::string_view, std::string_view> quotedSettingLabels[] = {
    {"serverName", "Server name"},
    {"adminName", "Administrator"},
    {"adminEmail", "E-mail"},
    {"serverLocation", "Location"},
    {"serverHours", "Hours"},
    {"setRconPass", "Remote console password"},
    {"onlineServer1", "Master server 1"},
    {"onlineServer2", "Master server 2"},
    {"onlineServer3", "Master server 3"},
    {"selectedMaps", "Map rotation"},
};

}  // namespace

std::string configQuoted(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Works byte by byte, which leaves UTF-8 text whole, because no byte of a multi-byte
        // character equals one of these three.
        if (c != '"' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

// The order of the lines matters in two ways: the server executes them from top to bottom, and
// alteredSettings lists its keys in the order the quoted values are written. A new text setting
// should go through quoted, so that its value is stripped and a change is reported; its label
// belongs in quotedSettingLabels.
ServerConfig buildServerConfig(const ServerSettings& s, const ServerConfigInputs& in) {
    ConfigText f;
    f.line("// Created by Corvane -Breakthrough-]");
    f.line("// Corvane is free software; Medal of Honor is a trademark of its owner.");
    f.line("// For more info visit " + in.siteHost);
    f.line("");
    f.line("set developer 0");
    f.line("seta sv_allowDownload 0");
    f.line("seta sv_fps 20");
    f.line("seta ui_dedicated 2");
    f.quoted("set sv_hostname", s, "serverName");
    f.quoted("sets \"Admin\"", s, "adminName");
    f.quoted("sets \"Admin E-Mail\"", s, "adminEmail");
    f.quoted("sets \"Location\"", s, "serverLocation");
    f.quoted("sets \"Hours\"", s, "serverHours");
    f.quoted("seta rconPassword", s, "setRconPass");
    f.number("set sv_maxclients", s.integer("maxPlayersLabel"));
    f.number("seta sv_maxPing", s.integer("maxPingLabel"));
    f.number("seta sv_minPing", s.integer("minPingLabel"));
    f.number("seta sv_reconnectlimit", s.integer("maxReconnectLabel"));
    // Only the value 1 means online; any other value takes the branch that turns the listing off.
    if (s.integer("isOnlineServer") == 1) {
        f.number("seta sv_gamespy", s.integer("setGameSpy"));
        f.quoted("seta sv_master1", s, "onlineServer1");
        f.quoted("seta sv_master2", s, "onlineServer2");
        f.quoted("seta sv_master3", s, "onlineServer3");
        f.line("seta sv_master4 \"\"");
        f.line("seta sv_master5 \"\"");
    } else {
        // Written out rather than omitted: seta variables are saved by the game, so values from an
        // earlier online run could otherwise return.
        f.line("seta sv_gamespy 0");
        f.line("seta sv_master1 \"\"");
        f.line("seta sv_master2 \"\"");
        f.line("seta sv_master3 \"\"");
    }
    f.number("seta g_respawnInterval", s.integer("respawnTimeLabel"));
    f.number("seta g_allowjointime", s.integer("joinTimeLabel"));
    f.number("seta g_inactivity", s.integer("spectateTimeLabel"));
    // One setting feeds both this line and the one above, so the two times cannot differ.
    f.number("seta g_inactiveSpectate", s.integer("spectateTimeLabel"));
    f.number("seta g_inactiveKick", s.integer("kickTimeLabel"));
    f.number("seta sv_flood_waitdelay", s.integer("unmuteTimeLabel"));
    f.number("seta sv_flood_persecond", s.integer("muteMessagesLabel"));
    f.number("seta sv_pure", s.integer("setDiffMapVersion"));
    f.number("set g_forceteamspectate", s.integer("setSpectateOwn"));
    f.number("seta g_teamdamage", s.integer("setFriendlyFire"));
    f.number("seta g_teamForceBalance", s.integer("setForceBalance"));
    f.number("set fraglimit", s.integer("fragLimitLabel"));
    f.number("set timelimit", s.integer("timeLimitLabel"));
    f.number("set roundlimit", s.integer("roundLimitLabel"));
    f.number("set capturelimit", s.integer("captureLimitLabel"));
    f.number("seta g_allowvote", s.integer("setAllowVoting"));
    f.number("seta g_teamkillwarn", s.integer("teamKillWarn"));
    f.number("seta g_teamkillkick", s.integer("teamKillKick"));
    f.number("set bot_minplayers", s.integer("botsLabel"));
    f.number("set cheats", s.integer("setAllowCheating"));
    f.number("set sv_gravity", s.integer("gravityLabel"));
    f.number("seta g_healthdrop", s.integer("dropHealthPack"));
    f.number("seta g_realismmode", s.integer("enableRealism"));
    // Comes from the inputs, already translated to the server's number, and not from the settings.
    f.number("set g_gametype", in.gameTypeTag);
    f.quoted("seta sv_maplist", in.mapRotation, "selectedMaps");
    // The first map of the rotation is the one to start with: "dm/mohdm1 dm/mohdm2" gives
    // dm/mohdm1. With a single map find returns npos, and substr then takes the whole string.
    const std::size_t space = in.mapRotation.find(' ');
    // Stands last because map loads the level at once, and the settings above should be in force
    // by then.
    f.quoted("map", std::string_view(in.mapRotation).substr(0, space), "selectedMaps");
    return f.take();
}

std::vector<std::string_view> configAlteredSettings(const ServerSettings& settings,
                                                    const ServerConfigInputs& inputs) {
    // Builds the whole file and drops the text, so that the marked fields cannot disagree with
    // what a launch writes.
    return buildServerConfig(settings, inputs).alteredSettings;
}

// For the keys serverName and adminEmail the middle of the sentence reads "Server name
// (serverName), E-mail (adminEmail)".
std::string configAlteredNotice(std::span<const std::string_view> keys) {
    if (keys.empty()) return {};
    std::string named;
    for (const std::string_view key : keys) {
        // The key serves as its own label when the table has none, so a setting missing there is
        // still named.
        std::string_view label = key;
        for (const auto& [k, l] : quotedSettingLabels) {
            if (k == key) label = l;
        }
        if (!named.empty()) named += ", ";
        named.append(label);
        named += " (";
        named.append(key);
        named += ')';
    }
    return "Settings changed on their way to the server: " + named + ". " +
           std::string(configAlterationReason);
}

ServerCommandLine serverCommandLine(const std::string& gameFolder, int netPort, bool onlineServer) {
    ServerCommandLine line;
    line.launchPath = gameFolder + "/" + std::string(serverExecutableName);
    line.workingDirectory = gameFolder;
    // Every word its own argument: engines that rebuild their command line quote an
    // argument holding a space, which hides its "+" command; joined with single spaces,
    // as older engines do, the words give the same command line.
    line.arguments = {"+exec", "corvanebrk.cfg", "+set", "net_port", std::to_string(netPort)};
    // With port 12300 the online words join to "+exec corvanebrk.cfg +set net_port 12300 +set
    // dedicated 2"; otherwise the line ends after the port.
    if (onlineServer) line.arguments.insert(line.arguments.end(), {"+set", "dedicated", "2"});
    return line;
}

// The command line gives the bare file name, without main/, so a change of name has to be made
// there too. The main directory is not created here.
std::string serverConfigPath(const std::string& gameFolder) {
    return gameFolder + "/main/corvanebrk.cfg";
}

}  // namespace corvane
