// The global routines: link normalising, time formatting, trimming and the data paths.
#include "MrGlobal.h"
#include "TempHome.h"
#include "text/ControlTrim.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

// Prints the input as percent-encoded UTF-8, so control characters and non-breaking spaces stay
// readable in test names and failure messages.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.input).toUtf8().toPercentEncoding().constData();
}

class NormalizeUrlCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(NormalizeUrlCases, GivesTheAddressForTheBrowser) {
    const auto c = GetParam();
    EXPECT_EQ(NormalizeUrl(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, NormalizeUrlCases, ::testing::Values(
    TextCase{u"  example.com \t", u"http://example.com"},
    TextCase{u"https://example.com/a b", u"https://example.com/a b"},
    TextCase{u"\r\nhttp://example.com\n", u"http://example.com"},
    TextCase{u"https:/odd", u"https:/odd"},
    TextCase{u"HTTPS://example.com", u"http://HTTPS://example.com"},
    TextCase{u"ftp://files.example.com", u"http://ftp://files.example.com"},
    TextCase{u"http:/", u"http://http:/"},
    TextCase{u"\u00a0example.com", u"http://\u00a0example.com"},
    TextCase{u" \t\r\n\x01", u""},
    TextCase{u"", u""}));
// clang-format on

class TrimCases : public ::testing::TestWithParam<TextCase> {};

// trimControl removes codes up to 32 but leaves DEL (0x7f) and the em space, as the cases show.
TEST_P(TrimCases, RemovesCodesUpTo32FromBothEnds) {
    const auto c = GetParam();
    EXPECT_EQ(mirrel::trimControl(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
}

// Unlike QString::trimmed(): every control character goes, Unicode spaces above 32 stay.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, TrimCases, ::testing::Values(
    TextCase{u"\x01\x1f a b \x7f", u"a b \x7f"},
    TextCase{u"\u2003wide\u2003", u"\u2003wide\u2003"},
    TextCase{u"\t\v\f\x1b", u""},
    TextCase{u"x", u"x"}));
// clang-format on

TEST(TrimTrailing, KeepsLeadingBlanks) {
    // Only the end is trimmed: " \t" stays in front, and input made only of control codes becomes
    // an empty string.
    EXPECT_EQ(mirrel::trimTrailingControl(u" \tabc \r\n\x01"), QStringLiteral(" \tabc"));
    EXPECT_EQ(mirrel::trimTrailingControl(u"\n\n"), QString());
}

struct TimeCase {
    const char* tz;
    quint32 seconds;
    const char* expected;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.tz << " " << c.seconds;
}

class FormatUnixTimeCases : public ::testing::TestWithParam<TimeCase> {
  protected:
    // Saves TZ as an optional, so that "unset" and "set to empty" can be told apart when it is put
    // back.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        savedTz_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    // Puts TZ back and calls tzset. Without tzset the C library would keep using the zone from the
    // last case for later tests in the same process.
    void TearDown() override {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> savedTz_;
};

TEST_P(FormatUnixTimeCases, ShowsLocalTimeWithTheOffsetOfThatInstant) {
    const auto c = GetParam();
    // tzset must follow setenv. Otherwise the time functions keep the zone they read earlier.
    setenv("TZ", c.tz, 1);
    tzset();
    // In the central Europe cases, one second apart around the switch, local time jumps from
    // 01:59:59 to 03:00:00. The UTC case uses the largest quint32, 4294967295.
    EXPECT_EQ(FormatUnixTime(c.seconds), QString::fromLatin1(c.expected));
}

// POSIX zone rules need no zone database: UTC+8 without daylight saving, and central Europe, whose clocks
// went from 02:00 to 03:00 at 2021-03-28 01:00 UTC.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Zones, FormatUnixTimeCases, ::testing::Values(
    TimeCase{"CST-8", 0, "1970-01-01 08:00:00"},
    TimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1616893199, "2021-03-28 01:59:59"},
    TimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1616893200, "2021-03-28 03:00:00"},
    TimeCase{"UTC0", 4294967295u, "2106-02-07 06:28:15"}));
// clang-format on

TEST(DataPaths, DataFolderIsCreatedOwnerOnlyWithItsParents) {
    // The home starts with no Documents folder, so GetDataFolder must create both Documents and
    // mirrel.
    const TempHome home;
    const QString expected = home.filePath(QStringLiteral("Documents/mirrel"));
    ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Documents"))));

    EXPECT_EQ(GetDataFolder(), expected);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 0777 drops the file-type bits and keeps only the permission bits. 0700 means
    // read, write and search for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second call finds the folder and answers the same path.
    EXPECT_EQ(GetDataFolder(), expected);
    // Files inside the data folder are joined with a single '/'.
    EXPECT_EQ(GetDataFilePath(QStringLiteral("x.mrdbx")), expected + QStringLiteral("/x.mrdbx"));
    EXPECT_EQ(GetDefaultDatabasePath(), expected + QStringLiteral("/default.mrdbx"));
}

TEST(DataPaths, FollowTheDesktopsDocumentsFolder) {
    const TempHome home;
    home.setDocumentsDir(QStringLiteral("Papers"));
    EXPECT_EQ(GetDataFolder(), home.filePath(QStringLiteral("Papers/mirrel")));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Papers/mirrel"))).isDir());
}

TEST(DataPaths, SettingsFileIsNamedAfterTheProgram) {
    const TempHome home;
    // This test program is store_global_test; the settings file drops no part of a name without extension.
    EXPECT_EQ(GetSettingsFilePath(), home.filePath(QStringLiteral("Documents/mirrel/store_global_testd.ini")));
}

TEST(DataPaths, ExeFolderFileIsBesideTheProgram) {
    // argv[0], as the test runner started this program.
    const QFileInfo program(QFile::decodeName(program_invocation_name));
    EXPECT_EQ(GetExeFolderFile(QStringLiteral("help.md")), program.canonicalPath() + QStringLiteral("/help.md"));
}

} // namespace
