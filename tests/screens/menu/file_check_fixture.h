// The data-file check tests' fixture: small data folders with their
// companions, and the page opened with its messages recorded.
#pragma once

#include "nav/screens/menu/file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/program_file.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/md5.h"
#include "nav/platform/device_fs.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/test/wait.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace fctest {

// Both texts must match entries 29 and 30 of resident block 3 written by UseRoot, since tests
// compare them with what BoxText reads from the page's box.
constexpr const char16_t* kSoundText = u"All files are sound";
constexpr const char16_t* kFailedText = u"A file is damaged";

struct Seen {
    uint32_t type;
    intptr_t value;
};

// The page's hooks get a bare pointer to this object, so it must outlive the delivery of messages
// to that page.
struct Recorder {
    std::vector<Seen> seen;
    static int32_t Hook(void* user, const WndMsg& msg, intptr_t) {
        static_cast<Recorder*>(user)->seen.push_back({msg.type, msg.payload});
        return 0;
    }
    // The 262 values after each 261, by file index.
    std::vector<std::vector<intptr_t>> PercentsByFile() const {
        // A started message opens a new group and later percentages go into the newest one.
        // Started 0, percent 0, percent 100, started 1 gives {{0, 100}, {}}: a file that never
        // reports keeps its empty group, and percentages before the first start are dropped.
        std::vector<std::vector<intptr_t>> files;
        for (const Seen& s : seen) {
            if (s.type == kFileCheckStartedMessage) files.emplace_back();
            if (s.type == kFileCheckPercentMessage && !files.empty()) files.back().push_back(s.value);
        }
        return files;
    }
    std::vector<intptr_t> Started() const {
        std::vector<intptr_t> v;
        for (const Seen& s : seen) {
            if (s.type == kFileCheckStartedMessage) v.push_back(s.value);
        }
        return v;
    }
};

std::string Hex(const std::string& bytes) {
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return Md5ToHex(md5.Final());
}

// Lines end in CR LF and a tab parts key from value. The digest sits between two other lines, so a
// reader has to find it by its key.
std::string InfText(const std::string& md5) { return "version\t1\r\nmd5sum\t" + md5 + "\r\nregion\teu\r\n"; }

}  // namespace fctest

using fctest::Recorder;

class FileCheckTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        gAppRecord.Reset();
        UseRoot(root_);
    }
    // The device root, with the texts the page and its box show.
    void UseRoot(const TempDir& dir) {
        // Texts loaded from an earlier root are dropped first, because this can run a second time
        // in one test with another folder.
        FreeTextTable();
        ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // Each block is sized to its highest used index plus one: 60 and 61 need 62 entries, 21
        // and 22 need 23, 29 and 30 need 31.
        en.resident[0].resize(62);
        en.resident[0][60] = "OK";
        en.resident[0][61] = "Cancel";
        en.resident[2].resize(23);
        en.resident[2][21] = "Checking the data files";
        en.resident[2][22] = "File";
        en.resident[3].resize(31);
        en.resident[3][29] = "All files are sound";
        en.resident[3][30] = "A file is damaged";
        dir.WriteFile("texts/string.arc", cardbuilder::BuildStringArc({en}));
        SetStringArchivePath("\\texts\\string.arc");
        SetUiLanguage(0);
    }
    // Pages go first, while their texts and the device root still exist; the root is cleared last.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        gAppRecord.Reset();
        platform::DeviceFs::ClearRoot();
    }

    // Five data files d0..d4 with companions c0..c4 under \data; contents
    // and companion texts as given ("" companion text: none written).
    FileCheckPairs Folder(const std::vector<std::string>& contents, const std::vector<std::string>& infs) {
        // Both vectors need at least kFileCheckFiles entries, as they are indexed without a check.
        // A pair is filled in even when its files are not written, which is how a missing file
        // reaches the page.
        FileCheckPairs pairs;
        for (int i = 0; i < kFileCheckFiles; ++i) {
            const std::string n = std::to_string(i);
            // Empty contents still create a zero-length file, unless the companion text is "-",
            // which then leaves out both files.
            if (!contents[i].empty() || infs[i] != "-") root_.WriteFile("data/d" + n + ".bin", contents[i]);
            if (!infs[i].empty() && infs[i] != "-") root_.WriteFile("data/d" + n + ".inf", infs[i]);
            pairs[i] = {"\\data\\d" + n + ".bin", "\\data\\d" + n + ".inf"};
        }
        return pairs;
    }

    // The pause and the hooks are set before Show, so that the recorder misses none of the
    // messages that follow it.
    FileCheckPage* Open(const FileCheckPairs& pairs, Recorder* rec, uint32_t pauseMs = 0) {
        auto* page = new FileCheckPage(nullptr, pairs);
        page->job().pauseAfterFileMs = pauseMs;
        for (uint32_t type : {kFileCheckStartedMessage, kFileCheckPercentMessage, kFileCheckResultMessage}) {
            page->AddMessageHook(type, rec, &Recorder::Hook, 0);
        }
        page->Show();
        return page;
    }

    // The queue is pumped before each look at the condition, since the page changes state while
    // its messages are delivered.
    bool PumpUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            Pump();
            return done();
        });
    }

    // A missing box or label gives an empty string, so a comparison fails instead of following a
    // null pointer.
    static std::u16string BoxText(const MessageBoxPage* box) {
        return box != nullptr && box->textLabel != nullptr ? box->textLabel->text() : std::u16string();
    }

    TempDir root_;
};

}  // namespace
}  // namespace nav::test
