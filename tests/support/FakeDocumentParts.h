// The maps, ban-list and default-group side of the document, done straight on the
// controls, for testing the document commands without the real editors.
#pragma once

#include <string>
#include <vector>

#include "document/DocumentParts.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane::test {

class FakeDocumentParts final : public DocumentParts {
  public:
    explicit FakeDocumentParts(ServerSettings& settings);

    void setBanList(std::vector<std::string> entries) override;
    void setRotation(std::vector<std::string> maps) override;
    std::vector<std::string> banList() const override { return banList_; }
    std::vector<std::string> rotation() const override { return rotation_; }
    void refreshSelectedTableTitle() override;
    void setDefaultRotation() override;
    void runAllDefaultGroups() override;
    void applySwitchRules() override;
    void enableOnlineServerItems() override;
    void getMapsFromDisk() override;
    void checkRconPass() override;

    // The rotation a game-type tag starts with here: the two lists differ, so a test
    // sees which game type a default rotation belongs to.
    static std::vector<std::string> defaultRotationFor(int tag);

    // Every call made, by name, in order.
    std::vector<std::string> calls;
    // The game-type tag of each discovery run.
    std::vector<int> discoveryTags;
    // The password field's text at each password check.
    std::vector<std::string> checkedPasswords;

  private:
    ServerSettings& settings_;
    Controls& controls_;
    std::vector<std::string> banList_;
    std::vector<std::string> rotation_;
};

}  // namespace corvane::test
