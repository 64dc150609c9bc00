// The stand-in server's game state: the clients on it (simulated humans and bots), the
// current map and the "status" answer in the engine's fixed columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct Client {
    int slot = 0;
    std::string name;
    int score = 0;
    int ping = 0;
    std::string ip;  // empty for a bot
    int port = 0;
    bool bot = false;
};

class World {
  public:
    explicit World(std::uint32_t seed);

    void addHumans(int count);
    // The first humans, in the order they joined, take these names.
    void nameHumans(const std::vector<std::string>& names);
    // Keeps exactly count bots on the server.
    void setBots(int count);
    // One step of play: scores change, now and then a player joins or leaves. Answers
    // the lines the server prints about it.
    std::string step();
    bool kick(int slot);

    std::string statusAnswer() const;
    static std::string statusLine(const Client& c);

    std::string map;
    int maxClients = 64;
    // The names the next humans take, in order, before the usual ones.
    std::vector<std::string> chosenNames;

  private:
    std::uint32_t next();  // a small LCG: the same on every build, unlike <random>'s
    int freeSlot() const;
    void addHuman();

    std::uint32_t state_;
    int joined_ = 0;
    std::vector<Client> clients_;
};

}  // namespace standin
