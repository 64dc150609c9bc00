/*
 * Builds the text of the game server's start-up file and the command line that makes the server
 * execute it. serverConfigInputs copies what is needed from the controls, and buildServerConfig
 * combines that with the settings, line by line in a ConfigText, converting the encoding once at
 * the end. Nothing here writes to disk or starts a process, so the caller has to put the file at
 * serverConfigPath before running the command line.
 */
#include "server/ServerConfig.h"

#include "common/Text.h"
#include "common/WebAddresses.h"
#include "maps/GameTypes.h"

namespace corvane {

ServerConfigInputs serverConfigInputs(const Controls& controls) {
    ServerConfigInputs inputs;
    inputs.mapRotation = controls.text(outlet::mapRotation);
    inputs.gameTypeTag = gameTypeTag(controls.integer(outlet::gameType));
    inputs.siteHost = hostOf(siteAddress());
    return inputs;
}

namespace {

class ConfigText {
  public:
    void line(std::string_view text) {
        out_.append(text);
        out_ += '\n';
    }
    void number(std::string_view prefix, int value) {
        out_.append(prefix);
        out_ += ' ';
        out_ += std::to_string(value);
        out_ += '\n';
    }
    // prefix "value"
    void quoted(std::string_view prefix, std::string_view value) {
        // Only value is filtered. prefix goes in as it is, because some prefixes carry quotes of
        // their own, as in sets "Admin", so it must be a literal from this code and never text
        // from a document.
        out_.append(prefix);
        out_ += " \"";
        out_ += configQuoted(value);
        out_ += "\"\n";
    }
    // Moves the text out, so this is the last call on the object.
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

}  // namespace

std::string configQuoted(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Dropped rather than escaped: My "Big" Server becomes My Big Server, and a value of
        // nothing but quotes becomes empty, which still gives a complete line ending in "".
        if (c != '"' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

std::string buildServerConfig(const ServerSettings& s, const ServerConfigInputs& in) {
    ConfigText f;
    f.line("// Created by Corvane -Breakthrough-]");
    f.line("// Corvane is free software; Medal of Honor is a trademark of its owner.");
    f.line("// For more info visit " + in.siteHost);
    f.line("");
    f.line("set developer 0");
    f.line("seta sv_allowDownload 0");
    f.line("seta sv_fps 20");
    f.line("seta ui_dedicated 2");
    f.quoted("set sv_hostname", s.text("serverName"));
    f.quoted("sets \"Admin\"", s.text("adminName"));
    f.quoted("sets \"Admin E-Mail\"", s.text("adminEmail"));
    f.quoted("sets \"Location\"", s.text("serverLocation"));
    f.quoted("sets \"Hours\"", s.text("serverHours"));
    f.quoted("seta rconPassword", s.text("setRconPass"));
    f.number("set sv_maxclients", s.integer("maxPlayersLabel"));
    f.number("seta sv_maxPing", s.integer("maxPingLabel"));
    f.number("seta sv_minPing", s.integer("minPingLabel"));
    f.number("seta sv_reconnectlimit", s.integer("maxReconnectLabel"));
    // Only exactly 1 counts as online. Otherwise sv_gamespy and the first three masters are still
    // written, as 0 and empty, because the engine archives seta variables and could bring back the
    // values of an earlier online run.
    if (s.integer("isOnlineServer") == 1) {
        f.number("seta sv_gamespy", s.integer("setGameSpy"));
        f.quoted("seta sv_master1", s.text("onlineServer1"));
        f.quoted("seta sv_master2", s.text("onlineServer2"));
        f.quoted("seta sv_master3", s.text("onlineServer3"));
        f.line("seta sv_master4 \"\"");
        f.line("seta sv_master5 \"\"");
    } else {
        f.line("seta sv_gamespy 0");
        f.line("seta sv_master1 \"\"");
        f.line("seta sv_master2 \"\"");
        f.line("seta sv_master3 \"\"");
    }
    f.number("seta g_respawnInterval", s.integer("respawnTimeLabel"));
    f.number("seta g_allowjointime", s.integer("joinTimeLabel"));
    f.number("seta g_inactivity", s.integer("spectateTimeLabel"));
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
    f.number("set g_gametype", in.gameTypeTag);
    f.quoted("seta sv_maplist", in.mapRotation);
    // The server starts on the rotation's first map: for "dm/mohdm1 dm/mohdm2" space is 9 and map
    // gets "dm/mohdm1". With a single map find gives npos and substr takes the whole string; an
    // empty rotation gives map "". The engine runs the file from top to bottom, so map stays last,
    // after the settings it loads with.
    const std::size_t space = in.mapRotation.find(' ');
    f.quoted("map", std::string_view(in.mapRotation).substr(0, space));
    return toLatin1Lossy(f.take());
}

// The name after +exec has to stay the same as the file name in serverConfigPath, or the server
// starts without these settings.
ServerCommandLine serverCommandLine(const std::string& gameFolder, int netPort, bool onlineServer) {
    ServerCommandLine line;
    line.launchPath = gameFolder + "/" + std::string(serverExecutableName);
    line.workingDirectory = gameFolder;
    // Every word its own argument: engines that rebuild their command line quote an
    // argument holding a space, which hides its "+" command; joined with single spaces,
    // as older engines do, the words give the same command line.
    line.arguments = {"+exec", "corvanebrk.cfg", "+set", "net_port", std::to_string(netPort)};
    if (onlineServer) line.arguments.insert(line.arguments.end(), {"+set", "dedicated", "2"});
    return line;
}

std::string serverConfigPath(const std::string& gameFolder) {
    return gameFolder + "/main/corvanebrk.cfg";
}

}  // namespace corvane
