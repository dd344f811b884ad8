// The settings file: what survives a rewrite, how values read, and the error of a refused write.
#include "desktop/IniFile.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Answers an empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(IniFile, RewriteChangesOnlyItsKeysAndKeepsEverythingElse) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    // A hand-written file with a byte order mark, CRLF line ends, a comment and a second section.
    writeAll(path, "\xEF\xBB\xBF; written by hand\r\n[UI]\r\nFontScheme=2\r\nColorScheme=1\r\n\r\n"
                   "[Other]\r\nkeep=this one\r\n");
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("ui"), QStringLiteral("fontscheme"), 3);
    ini.writeInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), 5);
    ini.writeString(QStringLiteral("Recent"), QStringLiteral("db0"), QStringLiteral("/home/u/a b.mrdbx"));
    ini.save();
    // After the rewrite the byte order mark and the CRs are gone and lines end in LF. The matching
    // is case-insensitive and takes the key's new spelling, new keys go at the end of their own
    // section, and a new section follows a blank line. The comment and the other section stay as
    // they were.
    EXPECT_EQ(readAll(path), QByteArray("; written by hand\n[UI]\nfontscheme=3\nColorScheme=1\nWaitLockSeconds=5\n\n"
                                        "[Other]\nkeep=this one\n\n[Recent]\ndb0=/home/u/a b.mrdbx\n"));
}

struct IntegerCase {
    const char* line; // nullptr: the key is missing
    int expected;
};

class IniReadInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniReadInteger, ReadsDecimalIntegersElseTheFallback) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    const IntegerCase c = GetParam();
    // A null line writes only the section header, so the case tests a missing key.
    writeAll(path, QByteArray("[UI]\n") + (c.line ? QByteArray(c.line) + "\n" : QByteArray()));
    EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), 7), c.expected);
}

// Spaces around the name and the value and quotes around the value are dropped, and a minus sign
// is read. An empty value, a non-digit value, a decimal, or a number too large for an int all give
// the fallback 7.
INSTANTIATE_TEST_SUITE_P(Settings, IniReadInteger,
                         ::testing::Values(IntegerCase{"WaitLockSeconds=12", 12},
                                           IntegerCase{"WaitLockSeconds = 12 ", 12},
                                           IntegerCase{"WaitLockSeconds=-3", -3},
                                           IntegerCase{"WaitLockSeconds=\"5\"", 5}, IntegerCase{"WaitLockSeconds=", 7},
                                           IntegerCase{"WaitLockSeconds=x", 7}, IntegerCase{"WaitLockSeconds=1.5", 7},
                                           IntegerCase{"WaitLockSeconds=99999999999", 7}, IntegerCase{nullptr, 7}));

TEST(IniFile, BooleansAreIntegersAndAnyNonZeroIsTrue) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    writeAll(path, "[UI]\na=0\nb=1\nc=2\nd=yes\n");
    const IniFile ini(path);
    EXPECT_FALSE(ini.readBool(QStringLiteral("UI"), QStringLiteral("a"), true));
    EXPECT_TRUE(ini.readBool(QStringLiteral("UI"), QStringLiteral("b"), false));
    EXPECT_TRUE(ini.readBool(QStringLiteral("UI"), QStringLiteral("c"), false));
    // "yes" is no integer, so it reads as the fallback false, not as true.
    EXPECT_FALSE(ini.readBool(QStringLiteral("UI"), QStringLiteral("d"), false));
    EXPECT_TRUE(ini.readBool(QStringLiteral("UI"), QStringLiteral("missing"), true));
}

TEST(IniFile, EraseSectionRemovesEveryCopyOfIt) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    writeAll(path, "[Recent]\ndb0=a\n[UI]\nx=1\n[recent]\ndb1=b\n");
    IniFile ini(path);
    // Sections are matched regardless of case, so both [Recent] and [recent] go. The section
    // written next is then appended at the end.
    ini.eraseSection(QStringLiteral("Recent"));
    ini.writeString(QStringLiteral("Recent"), QStringLiteral("db0"), QStringLiteral("c"));
    ini.save();
    EXPECT_EQ(readAll(path), QByteArray("[UI]\nx=1\n\n[Recent]\ndb0=c\n"));
}

TEST(IniFile, AMissingFileReadsAsDefaultsAndIsCreatedOwnerOnly) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("new.ini"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0"), QStringLiteral("none")),
              QStringLiteral("none"));
    ini.writeBool(QStringLiteral("Mirrel"), QStringLiteral("FirstRun"), false);
    ini.save();
    EXPECT_EQ(readAll(path), QByteArray("[Mirrel]\nFirstRun=0\n"));
    // The new file must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(IniFile, ARefusedWriteNamesTheFileAndLeavesNothingBehind) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("gone/s.ini"));
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), 1);
    try {
        ini.save();
        FAIL() << "save into a missing folder succeeded";
    } catch (const IniWriteError& e) {
        // The error's text names the full path that could not be written.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unable to write to ") + path);
    }
    // A failed save does not create the missing folder.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("gone"))).exists());
}
