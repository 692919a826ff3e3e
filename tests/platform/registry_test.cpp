// The host's registry as a file in the device root.
#include "nav/platform/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav::platform {
namespace {

// Gives each test an empty registry: the framework builds a new fixture object per test, and with
// it a new temporary directory used as device root.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { DeviceFs::ClearRoot(); }
    // Reads the raw file, bypassing the registry functions, so the stored format itself can be
    // compared. A missing file gives an empty string.
    std::string FileText() {
        std::ifstream in(root_.path() / "registry.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // As a member it outlives TearDown, so the device root is cleared before the directory object
    // goes.
    test::TempDir root_;
};

TEST_F(RegistryTest, KeepsDwordsAndStringsInATextFile) {
    EXPECT_FALSE(RegGetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Enable"));
    ASSERT_TRUE(RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Enable", 1));
    ASSERT_TRUE(RegSetString(RegRoot::kCurrentUser, "\\OEM\\ShellEx", "Language", "say \"hi\"\\\nnext"));
    // Numbers are written as eight hex digits. In strings the quote, the backslash and the newline
    // are escaped, which keeps each value on one line. The key's leading backslash serves as the
    // separator after the root's short name.
    EXPECT_EQ(FileText(),
              "[HKLM\\SOFTWARE\\Bluetooth]\nEnable=dword:00000001\n"
              "[HKCU\\OEM\\ShellEx]\nLanguage=\"say \\\"hi\\\"\\\\\\nnext\"\n");
    // Keys and names ignore case; the other root is another key.
    EXPECT_EQ(RegGetDword(RegRoot::kLocalMachine, "software\\BLUETOOTH", "enable"), 1u);
    EXPECT_FALSE(RegGetDword(RegRoot::kCurrentUser, "\\SOFTWARE\\Bluetooth", "Enable"));
    EXPECT_EQ(RegGetString(RegRoot::kCurrentUser, "OEM\\ShellEx", "LANGUAGE"), "say \"hi\"\\\nnext");
    // A value of the other type is not answered as this one.
    EXPECT_FALSE(RegGetString(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Enable"));
    // Different case must overwrite the existing value, not add a second one; the read below would
    // otherwise find the old 1.
    ASSERT_TRUE(RegSetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\BLUETOOTH", "ENABLE", 0xABCDEF01));
    EXPECT_EQ(RegGetDword(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "Enable"), 0xABCDEF01u);
    // No temporary file may remain next to the registry after a write.
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "registry.txt.tmp"));
    // The second delete reports false because the value is already gone.
    EXPECT_TRUE(RegDeleteValue(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "enable"));
    EXPECT_FALSE(RegDeleteValue(RegRoot::kLocalMachine, "\\SOFTWARE\\Bluetooth", "enable"));
}

TEST_F(RegistryTest, AKeyExistsWhileItHoldsAValue) {
    EXPECT_FALSE(RegKeyExists(RegRoot::kLocalMachine, "Drivers\\USBModeSwitch"));
    ASSERT_TRUE(RegSetString(RegRoot::kLocalMachine, "Drivers\\USBModeSwitch", "UsbMode", "Host"));
    // Case and backslashes at either end do not matter when a key is looked up.
    EXPECT_TRUE(RegKeyExists(RegRoot::kLocalMachine, "\\drivers\\usbmodeswitch\\"));
    EXPECT_FALSE(RegKeyExists(RegRoot::kCurrentUser, "Drivers\\USBModeSwitch"));
    // A value in a subkey does not make its parent exist.
    EXPECT_FALSE(RegKeyExists(RegRoot::kLocalMachine, "Drivers"));
    ASSERT_TRUE(RegDeleteValue(RegRoot::kLocalMachine, "Drivers\\USBModeSwitch", "UsbMode"));
    EXPECT_FALSE(RegKeyExists(RegRoot::kLocalMachine, "Drivers\\USBModeSwitch"));
}

TEST_F(RegistryTest, AnswersValuesAsTheDeviceQueryDoes) {
    RegSetString(RegRoot::kLocalMachine, "Touch", "CalibrationData", "1 \xC3\xA9");
    // Strings are answered as UTF-16 little-endian with a terminator. The two UTF-8 bytes C3 A9
    // become the single unit E9 00, so three characters and the terminator give eight bytes.
    EXPECT_EQ(RegQueryBytes(RegRoot::kLocalMachine, "Touch", "CalibrationData"),
              (std::vector<uint8_t>{'1', 0, ' ', 0, 0xE9, 0, 0, 0}));
    RegSetDword(RegRoot::kLocalMachine, "Touch", "Size", 0x01020304);
    // Numbers come back lowest byte first.
    EXPECT_EQ(RegQueryBytes(RegRoot::kLocalMachine, "Touch", "Size"), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST_F(RegistryTest, RefusesNamesThatWouldBreakTheFileAndSkipsDamagedLines) {
    // An equals sign ends the name in the file and a newline ends the line, so neither may occur
    // in a name. The third call would smuggle in a whole new section header through the key.
    EXPECT_FALSE(RegSetDword(RegRoot::kLocalMachine, "Key", "a=b", 1));
    EXPECT_FALSE(RegSetDword(RegRoot::kLocalMachine, "Key", "line\nbreak", 1));
    EXPECT_FALSE(RegSetDword(RegRoot::kLocalMachine, "Key]\n[HKLM\\Other", "x", 1));
    EXPECT_FALSE(RegSetDword(RegRoot::kLocalMachine, "Key", "", 1));
    // Replaces the file behind the registry's back. Damaged lines before and inside the section
    // must not hide the good ones, and dword:10 is read as hex without needing eight digits,
    // giving 16.
    root_.WriteFile("registry.txt", "garbage\n[HKLM\\K]\nbad line\nA=dword:10\nB=\"x\"\nC=nonsense\n");
    EXPECT_EQ(RegGetDword(RegRoot::kLocalMachine, "K", "A"), 16u);
    EXPECT_EQ(RegGetString(RegRoot::kLocalMachine, "K", "B"), "x");
    EXPECT_FALSE(RegGetDword(RegRoot::kLocalMachine, "K", "C"));
}

}  // namespace
}  // namespace nav::platform
