/*
 * Keeps a list of simulated players and prints it as a status table. Every random choice draws on
 * one generator state, so the same seed and the same calls in the same order repeat a run; one
 * extra draw shifts all that follow. Clients are identified by slot, while the list itself stays
 * in joining order, which naming humans and removing bots rely on.
 */
#include "StandinWorld.h"

#include <algorithm>
#include <cstdio>

namespace standin {

namespace {
const char* const names[] = {"Rookie", "Sniper_7", "Medic",    "GI Joe", "Lt.Winters",
                             "Panzer", "Ghost",    "Ace",      "Sarge",  "Dogface",
                             "Tommy",  "Bazooka",  "Corporal", "Flak",   "Ranger"};
}  // namespace

// Seed 0 is turned into 1, so both give the same run.
World::World(std::uint32_t seed) : state_(seed == 0 ? 1 : seed) {}

// Unsigned overflow wraps, which serves as the modulus. The low eight bits are dropped because in
// such a generator they repeat after short periods.
std::uint32_t World::next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
}

// The lowest unused slot: with 0, 1 and 3 taken it is 2. The loop ends because n clients cannot
// fill all of the slots 0 to n.
int World::freeSlot() const {
    for (int slot = 0;; ++slot) {
        if (std::none_of(clients_.begin(), clients_.end(),
                         [slot](const Client& c) { return c.slot == slot; })) {
            return slot;
        }
    }
}

void World::addHuman() {
    Client c;
    c.slot = freeSlot();
    c.name = names[next() % (sizeof names / sizeof names[0])];
    // The table holds 15 names, so from the sixteenth human on the join count is appended, as in
    // Ghost15.
    if (joined_ >= 15) c.name += std::to_string(joined_);
    // Replaces the name only after the draw above, so chosen names leave the later random values
    // unchanged.
    if (!chosenNames.empty()) {
        c.name = chosenNames.front();
        chosenNames.erase(chosenNames.begin());
    }
    ++joined_;
    // Gives -3 to 26; the ping below runs from 20 to 199.
    c.score = static_cast<int>(next() % 30) - 3;
    c.ping = 20 + static_cast<int>(next() % 180);
    c.ip = "10." + std::to_string(next() % 256) + "." + std::to_string(next() % 256) + "." +
           std::to_string(1 + next() % 254);
    c.port = 12203 + static_cast<int>(next() % 2000);
    clients_.push_back(c);
}

void World::addHumans(int count) {
    for (int i = 0; i < count; ++i) addHuman();
}

void World::nameHumans(const std::vector<std::string>& names) {
    std::size_t next = 0;
    for (Client& c : clients_) {
        // Surplus names are dropped, and humans beyond the list keep theirs.
        if (next == names.size()) break;
        if (!c.bot) c.name = names[next++];
    }
}

void World::setBots(int count) {
    int bots = static_cast<int>(
        std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.bot; }));
    while (bots > count) {
        auto it =
            std::find_if(clients_.rbegin(), clients_.rend(), [](const Client& c) { return c.bot; });
        // A reverse iterator's base() lies one element further on, hence the std::next(). The bot
        // that joined last goes first.
        clients_.erase(std::next(it).base());
        --bots;
    }
    // A full server ends this early, with fewer bots than asked for.
    while (bots < count && static_cast<int>(clients_.size()) < maxClients) {
        Client c;
        c.slot = freeSlot();
        c.name = "Bot" + std::to_string(c.slot);
        c.score = static_cast<int>(next() % 10);
        c.bot = true;
        clients_.push_back(c);
        ++bots;
    }
}

std::string World::step() {
    std::string out;
    std::vector<Client*> humans;
    for (Client& c : clients_) {
        if (!c.bot) humans.push_back(&c);
        c.score += static_cast<int>(next() % 4) - 1;
    }
    // One roll in eight lets a player join, one in eight makes one leave, and the others change
    // only scores.
    const std::uint32_t roll = next() % 8;
    if (roll == 0 && static_cast<int>(clients_.size()) < maxClients) {
        addHuman();
        out += clients_.back().name + " connected\n";
    } else if (roll == 1 && !humans.empty()) {
        Client* leaving = humans[next() % humans.size()];
        out += leaving->name + " disconnected\n";
        // Copied before the erase, which shifts the elements that leaving points into.
        const int slot = leaving->slot;
        std::erase_if(clients_, [slot](const Client& c) { return c.slot == slot; });
    }
    return out;
}

bool World::kick(int slot) {
    return std::erase_if(clients_, [slot](const Client& c) { return c.slot == slot; }) > 0;
}

std::string World::statusLine(const Client& c) {
    const std::string address = c.bot ? "bot" : c.ip + ":" + std::to_string(c.port);
    char line[256];
    std::snprintf(line, sizeof line, "%3d %5d %4d %-15s %7d %21s %5d %5d", c.slot, c.score,
                  c.bot ? 0 : c.ping, c.name.c_str(), 0, address.c_str(),
                  c.bot ? 0 : c.port % 65536, c.bot ? 0 : 25000);
    return line;
}

std::string World::statusAnswer() const {
    std::string out = "map: " + map + "\n";
    out += "num score ping name            lastmsg address               qport rate\n";
    out += "--- ----- ---- --------------- ------- --------------------- ----- -----\n";
    // Sorts a copy, since reused slots put the list out of slot order and clients_ has to keep its
    // joining order.
    std::vector<Client> bySlot = clients_;
    std::sort(bySlot.begin(), bySlot.end(),
              [](const Client& a, const Client& b) { return a.slot < b.slot; });
    for (const Client& c : bySlot) out += statusLine(c) + "\n";
    out += "\n";
    return out;
}

}  // namespace standin
