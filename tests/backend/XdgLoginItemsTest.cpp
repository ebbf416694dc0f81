#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gtk/XdgLoginItems.hpp"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

struct LoginItemFixture : ::testing::Test {
    fs::path home = fs::temp_directory_path() /
                    ("lumaro-login-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path entry = home / "autostart" / "lumaro.desktop";

    void SetUp() override { fs::create_directories(home); }
    void TearDown() override { fs::remove_all(home); }

    std::string read() const {
        std::ifstream file(entry);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void write(const std::string& text) const {
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << text;
    }
};

TEST_F(LoginItemFixture, RegisteringWritesAnEntryForThisExecutableAndRemovingDeletesIt) {
    XdgLoginItems items(entry, "/opt/lumaro/bin/lumaro");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const std::string text = read();
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nExec=/opt/lumaro/bin/lumaro\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.unregisterItem(), std::nullopt) << "already gone is not a failure";
}

TEST_F(LoginItemFixture, AnEntryTheUserHidIsOffAndRegisteringTurnsItOnAgain) {
    struct Case {
        const char* text;
        LoginItemStatus status;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=lumaro\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=lumaro\n[Other]\nHidden=true\n", LoginItemStatus::enabled},
        {"", LoginItemStatus::enabled},
    };
    for (const Case& c : cases) {
        write(c.text);
        XdgLoginItems items(entry, "/usr/bin/lumaro");
        EXPECT_EQ(items.status(), c.status) << c.text;
    }
    write("[Desktop Entry]\nHidden=true\n");
    XdgLoginItems items(entry, "/usr/bin/lumaro");
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

TEST_F(LoginItemFixture, FailuresReportTheSystemsReason) {
    // A file where the autostart directory should be: neither creating nor removing can work.
    std::ofstream(home / "autostart") << "not a directory";
    XdgLoginItems items(entry, "/usr/bin/lumaro");
    const auto registered = items.registerItem();
    ASSERT_TRUE(registered);
    EXPECT_NE(registered->find("ot a directory"), std::string::npos) << *registered;
    const auto removed = items.unregisterItem();
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, "Not a directory");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST(DesktopExec, QuotesAndEscapesPathsAsTheEntryRulesAsk) {
    struct Case {
        const char* path;
        const char* argument;
    };
    const Case cases[] = {
        {"/usr/bin/lumaro", "/usr/bin/lumaro"},
        {"/home/an na/bin/lumaro", "\"/home/an na/bin/lumaro\""},
        {"/opt/$HOME/lumaro", "\"/opt/\\\\$HOME/lumaro\""},
        {"/opt/100%/lumaro", "/opt/100%%/lumaro"},
        {"/opt/a\"b`c\\d", "\"/opt/a\\\\\"b\\\\`c\\\\\\\\d\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopExecArgument(c.path), c.argument) << c.path;
    }
}

}  // namespace
}  // namespace Corvanta
