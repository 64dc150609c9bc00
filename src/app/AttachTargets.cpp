/*
 * Turns a host field's text into a place, and a place into a list of its runs or a target to
 * attach to. attachPlaceOf decides between this machine and ssh, and the later functions branch on
 * whether the place holds an ssh host. attachTarget connects to nothing itself: it stores a
 * function that opens the connection when called. It does not check the place's error, so callers
 * need a place that is ok().
 */
#include "app/AttachTargets.h"

#include <unistd.h>

#include <climits>

#include "control/ControlSocketPath.h"
#include "document/DocumentFile.h"

namespace corvane {

namespace {

// The ssh child beside its connection: ended with it, and asked for its last words.
class SshCarrier final : public RemoteRun::Carrier {
  public:
    explicit SshCarrier(SshLink link) : link_(std::move(link)) {}
    std::string lostDetail() const override { return link_.lastWords(); }

  private:
    SshLink link_;
};

// An unreadable document and one without the key both give an empty string; AttachedView keeps its
// current title while the server name is empty.
std::string serverNameInDocument(const std::string& document) {
    const std::optional<DocumentContents> contents = readDocumentFile(document);
    if (!contents) return {};
    const auto it = contents->strings.find("serverName");
    return it == contents->strings.end() ? std::string() : it->second;
}

}  // namespace

std::string thisMachine() {
    // Zeroed and one byte longer than the size passed, so a truncated name still ends in a null.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "this computer";
    return name;
}

std::string AttachPlace::machine() const {
    return ssh ? ssh->host : thisMachine();
}

AttachPlace attachPlaceOf(std::string_view hostText) {
    AttachPlace place;
    if (hostText.find_first_not_of(" \t") == std::string_view::npos) return place;
    SshHostParse parsed = parseSshHost(hostText);
    if (!parsed.host) {
        // Never left empty: ok() looks only at this text, so a failed parse would otherwise pass
        // for this machine.
        place.error = parsed.error.empty() ? std::string("that is no host") : parsed.error;
        return place;
    }
    place.ssh = std::move(parsed.host);
    return place;
}

RunList listRunsOf(const AttachPlace& place, const SshOptions& ssh, Deadline deadline,
                   int cancelFd) {
    // Must come first, as a failed place has no ssh host and would list the local runs.
    if (!place.ok()) return {{}, place.error};
    if (place.ssh) return listRunsOverSsh(ssh, *place.ssh, deadline, cancelFd);
    return listLocalRuns(controlFolder(), deadline, cancelFd);
}

AttachController::Target attachTarget(const AttachPlace& place, const std::string& name,
                                      const SshOptions& ssh) {
    AttachController::Target target;
    target.name = name;
    target.host = place.machine();
    if (place.ssh) {
        // Captures copies, because the function outlives this call's reference arguments.
        target.transport.open = [ssh, host = *place.ssh, name](Deadline deadline, int cancelFd) {
            SshLink::Opened opened = SshLink::open(ssh, host, name, deadline, cancelFd);
            RemoteRun::Link link;
            if (!opened.link || !opened.connection) {
                link.error = opened.error.empty() ? std::string("ssh did not connect")
                                                  : std::move(opened.error);
                link.transportMessage = true;
                return link;
            }
            // The link moves into the carrier, which keeps ssh's last words available after a
            // loss.
            link.carrier = std::make_unique<SshCarrier>(std::move(*opened.link));
            link.connection = std::move(opened.connection);
            return link;
        };
        // The document is on the other machine; the window names the run.
        return target;
    }
    const std::string path = socketPathIn(controlFolder(), name);
    target.transport.open = [path](Deadline deadline, int cancelFd) {
        ControlConnection::Opened opened = ControlConnection::connectTo(path, deadline, cancelFd);
        RemoteRun::Link link;
        link.connection = std::move(opened.connection);
        link.error = std::move(opened.message);
        return link;
    };
    target.transport.serverNameOf = serverNameInDocument;
    return target;
}

}  // namespace corvane
