// The settings file: what survives a rewrite byte for byte, how values read, what is at the path when it is no
// file to read (a FIFO, a device, a folder, a file too large), and a write that fails part way, as on a full
// disk (a file size limit refuses the bytes past it, as a full file system would).
#include "desktop/IniFile.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unopenable or missing file gives an empty array, so absence compares equal to empty contents.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // The ASSERT ends only this void helper, not the calling test, which then goes on with
    // whatever is at the path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Section and key names match regardless of letter case. The lower-case write replaces the
// existing FontScheme line and takes the new spelling. A new key goes after the section's last key
// and before its blank line. A new section is added after a blank line with the file's CRLF line
// ends. The BOM and the comment are kept.
TEST(IniFile, RewriteChangesOnlyItsKeysAndKeepsEverythingElse) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    writeAll(path, "\xEF\xBB\xBF; written by hand\r\n[UI]\r\nFontScheme=2\r\nColorScheme=1\r\n\r\n"
                   "[Other]\r\nkeep=this one\r\n");
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("ui"), QStringLiteral("fontscheme"), 3);
    ini.writeInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), 5);
    ini.writeString(QStringLiteral("Recent"), QStringLiteral("db0"), QStringLiteral("/home/u/a b.mrdbx"));
    ini.save();
    EXPECT_EQ(
        readAll(path),
        QByteArray("\xEF\xBB\xBF; written by hand\r\n[UI]\r\nfontscheme=3\r\nColorScheme=1\r\n"
                   "WaitLockSeconds=5\r\n\r\n[Other]\r\nkeep=this one\r\n\r\n[Recent]\r\ndb0=/home/u/a b.mrdbx\r\n"));
}

TEST(IniFile, BytesItDoesNotOwnComeBackUnchanged) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    // Invalid UTF-8 in a section of its own, then 64 KB of garbage that ends without a line end.
    QByteArray foreign("[Foreign]\nname=\xFF\xFE\xC3 raw\r\n");
    // 37 is odd, so i*37 mod 256 runs through every byte value; the tail therefore holds NUL, CR
    // and LF bytes at odd places.
    for (int i = 0; i < 64 * 1024; ++i)
        foreign += char((i * 37 + i / 251) & 0xFF);
    writeAll(path, "[UI]\nFontScheme=1\n" + foreign);
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), 2);
    ini.save();
    // EXPECT_TRUE with == keeps 64 KB of bytes out of the failure message; only the new size is
    // printed.
    EXPECT_TRUE(readAll(path) == "[UI]\nFontScheme=2\n" + foreign) << "the file's size is now " << readAll(path).size();
}

struct IntegerCase {
    const char* line; // nullptr: the key is missing
    // What readInteger returns, given a fallback of 7.
    int expected;
};

class IniReadInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniReadInteger, ReadsDecimalIntegersElseTheFallback) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    const IntegerCase c = GetParam();
    // A line, if given, is placed in the UI section with a line end; nullptr leaves the section
    // empty.
    writeAll(path, QByteArray("[UI]\n") + (c.line ? QByteArray(c.line) + "\n" : QByteArray()));
    EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), 7), c.expected);
}

// Spaces around the key and the value are ignored and a double-quoted number is unquoted. An
// empty, non-numeric or fractional value gives the fallback 7. So does 99999999999, which is
// larger than an int can hold.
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
    EXPECT_FALSE(ini.readBool(QStringLiteral("UI"), QStringLiteral("d"), false));
    EXPECT_TRUE(ini.readBool(QStringLiteral("UI"), QStringLiteral("missing"), true));
}

TEST(IniFile, EraseSectionRemovesEveryCopyOfIt) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    // Section names compare regardless of case, so both [Recent] and [recent] go together with
    // their keys. The later write makes one fresh section at the end, after a blank line and with
    // LF line ends like the rest of the file.
    writeAll(path, "[Recent]\ndb0=a\n[UI]\nx=1\n[recent]\ndb1=b\n");
    IniFile ini(path);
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
    // Booleans are stored as 0 or 1.
    ini.writeBool(QStringLiteral("Mirrel"), QStringLiteral("FirstRun"), false);
    ini.save();
    EXPECT_EQ(readAll(path), QByteArray("[Mirrel]\nFirstRun=0\n"));
    // The new file gets no read permission for group or others.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(IniFile, ARefusedWriteNamesTheFileAndLeavesNothingBehind) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("gone/s.ini"));
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), 1);
    try {
        ini.save();
        // save must throw; reaching this line is a failure.
        FAIL() << "save into a missing folder succeeded";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unable to write to ") + path);
    }
    // save must not create the missing folder while trying.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("gone"))).exists());
}

enum class Odd { Fifo, DevZero, Folder, TooLarge };

struct OddCase {
    const char* name;
    Odd kind;
};

class IniOddFile : public ::testing::TestWithParam<OddCase> {};

// A FIFO would block the read for ever, /dev/zero would feed it until memory runs out.
TEST_P(IniOddFile, ReadsAsEmptyAndIsNeverWrittenOver) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    // The path encoded in local bytes, for the POSIX calls below.
    const QByteArray native = QFile::encodeName(path);
    switch (GetParam().kind) {
    case Odd::Fifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
    case Odd::DevZero:
        // A symbolic link, so the lstat below looks at the link and not at the device.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Odd::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Odd::TooLarge:
        writeAll(path, "[UI]\nFontScheme=1\n");
        // One byte past kMaxBytes; truncate pads the file with zero bytes.
        ASSERT_EQ(::truncate(native.constData(), IniFile::kMaxBytes + 1), 0);
        break;
    }
    struct stat before {};
    // Inode, mode and size are recorded so that, after the failed save, the test can show that
    // nothing was renamed over the path or written into it.
    ASSERT_EQ(::lstat(native.constData(), &before), 0);

    IniFile ini(path);
    EXPECT_EQ(ini.state(), IniFile::State::Unreadable);
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), 7), 7);
    ini.writeInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), 2);
    // After a read that failed, save refuses rather than writing over the thing at the path.
    EXPECT_THROW(ini.save(), IniWriteError);

    struct stat after {};
    ASSERT_EQ(::lstat(native.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(Settings, IniOddFile,
                         ::testing::Values(OddCase{"Fifo", Odd::Fifo}, OddCase{"DevZero", Odd::DevZero},
                                           OddCase{"Folder", Odd::Folder}, OddCase{"TooLarge", Odd::TooLarge}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, AWriteCutShortLeavesTheFileAsItWas) {
    TempHome home;
    const QString path = home.filePath(QStringLiteral("s.ini"));
    // 40 bytes, well under the 64-byte limit set below, so the file as it was fits within it.
    const QByteArray good("[Service]\nBaseUrl=https://notes.example\n");
    writeAll(path, good);
    IniFile ini(path);
    // 200 characters push the new contents well past 64 bytes.
    ini.writeString(QStringLiteral("UI"), QStringLiteral("Padding"), QString(200, QLatin1Char('x')));

    // A file may grow to 64 bytes and no further: the write stops part way, as on a full disk.
    struct sigaction ignore {};
    struct sigaction previous {};
    // When a write goes past RLIMIT_FSIZE, SIGXFSZ would kill the test process; with it ignored,
    // the write fails with an error instead.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops to 64 bytes; the hard limit stays, so the old limit can be
    // restored afterwards.
    const rlimit small{64, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool refused = false;
    try {
        ini.save();
    } catch (const IniWriteError&) {
        refused = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    // The cut-short write must come back as IniWriteError, not as a silent success.
    EXPECT_TRUE(refused);
    EXPECT_EQ(readAll(path), good);
    // Hidden files are counted too, so a leftover dot-named temporary file would also fail the
    // test.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a temporary file stayed";
}
