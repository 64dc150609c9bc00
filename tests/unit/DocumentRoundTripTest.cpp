// The document commands over the real maps, ban list and default groups: what one Corvane
// saves, another opens with the same lists, game type and enabled states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "IndependentPlist.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

TEST(DocumentRoundTrip, ListsGameTypeAndSwitchRulesComeBackThroughTheRealParts) {
    test::TempDir dir;
    const std::string path = dir.file("Clan night.corvanebrk");
    {
        test::FakePlatform platform;
        MemoryPreferenceStore prefs;
        VirtualClock clock;
        CorvaneApp writer(platform, clock, prefs);
        Controls& c = writer.controls();
        DocController& doc = writer.docController();
        c.setInteger(outlet::gameType, 4);  // Tug of War
        doc.maps().selectGameType();
        for (const auto& [o, v] : {std::pair{outlet::ipAddress1, "10"},
                                   {outlet::ipAddress2, "0"},
                                   {outlet::ipAddress3, "0"},
                                   {outlet::ipAddress4, "7"}}) {
            c.setText(o, v);
        }
        doc.banList().addIP();
        c.setInteger(outlet::enableServMess, 0);
        doc.defaults().setServMessEnabled();
        c.setInteger(outlet::isOnlineServer, 0);
        doc.defaults().setOnlineServersEnabled();
        platform.answerSavePanels({path});
        ASSERT_TRUE(doc.documents().saveServerConfig(true));
    }
    const auto independent = test::pythonReadsAnXmlDictionary(path);
    EXPECT_TRUE(independent.ok) << independent.output;

    test::FakePlatform platform;
    MemoryPreferenceStore prefs;
    VirtualClock clock;
    CorvaneApp reader(platform, clock, prefs);
    Controls& c = reader.controls();
    reader.docController().documents().loadServerConfig(path);
    EXPECT_TRUE(platform.alerts().empty()) << platform.alertTitles().front();
    EXPECT_FALSE(reader.docController().serverEdited());
    EXPECT_EQ(c.integer(outlet::gameType), 4);
    EXPECT_THAT(c.rows(outlet::bannedList), ElementsAre(ElementsAre("10.0.0.7")));
    EXPECT_EQ(c.text(outlet::bannedListString), "10.0.0.7");
    EXPECT_EQ(c.rows(outlet::selectedMaps).size(), 7u);  // the Tug of War rotation
    EXPECT_EQ(c.title(outlet::selectedMaps), "Maps in rotation (7)");
    EXPECT_EQ(c.text(outlet::mapRotation).rfind("obj/mp_montecassino_tow ", 0), 0u);
    EXPECT_TRUE(c.enabled(outlet::removeIPButton));
    // Every switch's rule follows the loaded value, not only the online one.
    EXPECT_FALSE(c.enabled(outlet::servMessText));
    EXPECT_FALSE(c.enabled(outlet::setGameSpy));
    EXPECT_FALSE(c.enabled(outlet::onlineServer1));
}

}  // namespace
}  // namespace corvane
