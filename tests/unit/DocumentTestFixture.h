// The document side over fake maps and ban list, with real files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "FakeDocumentParts.h"
#include "FakePlatform.h"
#include "TempDir.h"
#include "app/DocController.h"
#include "common/BuildConfig.h"
#include "common/PreferenceStore.h"
#include "document/DocumentFile.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane::test {

class DocumentFixture : public ::testing::Test {
  protected:
    DocumentFixture() {
        settings.applyDefaults();
        docs().attachParts(parts);
        parts.setDefaultRotation();
        parts.runAllDefaultGroups();
        doc.setServerEdited(false);
        docs().setDocumentCurrentState();
        docs().setAppLaunchFinished(true);
        parts.calls.clear();
    }

    DocumentCommands& docs() { return doc.documents(); }

    // A document of this version holding the given strings on top of the defaults' text.
    std::string writeDocument(const std::string& name, DocumentContents contents) {
        contents.strings.try_emplace("corvaneversion", build::versionString);
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeDocumentFile(path, contents));
        return path;
    }

    bool edited() const { return doc.serverEdited(); }

    FakePlatform platform;
    Controls controls;  // listeners run at once
    ServerSettings settings{controls};
    MemoryPreferenceStore preferences;
    DocController doc{controls, platform, preferences, settings};
    FakeDocumentParts parts{settings};
    TempDir dir;
};

}  // namespace corvane::test
