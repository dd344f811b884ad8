// The WeChat page's helper program and the window's side of it: the line format both read as untrusted, the
// view with helpers of the test's own (shell scripts that say what a broken or hostile helper would say), and
// the helper program itself, which ends when its input ends or breaks the format.
#include "WechatPipe.h"
#include "cloud/WechatView.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using wechatpipe::Kind;

namespace {

// One row of the decode table: the raw line, whether decode must accept it, and, only for accepted
// rows, the expected kind, address and window id. The defaults fill the fields a kind does not
// carry, so the "show" row also requires an empty address and window 0.
struct DecodeCase {
    const char* line;
    bool valid;
    Kind kind = Kind::Show;
    const char* address = "";
    quint32 window = 0;
};

class WechatPipeLine : public ::testing::TestWithParam<DecodeCase> {};

// Rejected rows check only has_value, since an empty optional has no fields to compare. Accepted
// rows must match all three fields, so a decoder that left a stray address or window on "show" or
// "clear" fails here.
TEST_P(WechatPipeLine, IsReadOnlyInItsFixedForm) {
    const DecodeCase c = GetParam();
    const std::optional<wechatpipe::Message> message = wechatpipe::decode(QByteArray(c.line));
    ASSERT_EQ(message.has_value(), c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(message->kind, c.kind);
    EXPECT_EQ(message->address, QString::fromLatin1(c.address));
    EXPECT_EQ(message->window, c.window);
}

// Each row runs as its own test. 4294967295 is the largest 32-bit value and passes, while
// 4294967296, one above it, is rejected; the u suffix keeps that literal unsigned for the quint32
// field. The rejected rows cover a trailing blank, a tab, a carriage return, bytes above 0x7F, a
// sign, a hex form, a capital letter and the empty line.
INSTANTIATE_TEST_SUITE_P(
    Lines, WechatPipeLine,
    ::testing::Values(DecodeCase{"start https://sign.example.org/wxapp.html?code=0123&state=10", true, Kind::Start,
                                 "https://sign.example.org/wxapp.html?code=0123&state=10"},
                      DecodeCase{"url https://open.example/connect/qrconnect", true, Kind::Url,
                                 "https://open.example/connect/qrconnect"},
                      DecodeCase{"window 4194313", true, Kind::Window, "", 4194313},
                      DecodeCase{"window 4294967295", true, Kind::Window, "", 4294967295u},
                      DecodeCase{"show", true, Kind::Show}, DecodeCase{"clear", true, Kind::Clear},
                      // Values where none belongs, none where one does, blanks and controls inside one.
                      DecodeCase{"show now", false}, DecodeCase{"clear ", false}, DecodeCase{"start", false},
                      DecodeCase{"start ", false}, DecodeCase{"start https://a.example/ b", false},
                      DecodeCase{"start https://a.example/\tb", false}, DecodeCase{"url https://a.example/\r", false},
                      DecodeCase{"start https://\xc3\xa4.example/", false},
                      // Window ids: decimal, not zero, within 32 bits.
                      DecodeCase{"window 0", false}, DecodeCase{"window 4294967296", false},
                      DecodeCase{"window -1", false}, DecodeCase{"window 0x400009", false},
                      DecodeCase{"window 12 ", false}, DecodeCase{"window", false},
                      // Unknown words, the letter case and the empty line.
                      DecodeCase{"Start https://a.example/", false}, DecodeCase{"quit", false}, DecodeCase{"", false}));

// encode returns an empty array rather than a line for an address with a non-ASCII character, a
// blank, or a newline that would start a second line such as "show". It does the same for an
// address of kMaxLine characters, which together with the kind word and the newline cannot fit
// within the bound.
TEST(WechatPipe, AnAddressThatTheFormatCannotCarryIsNotSentAndOneThatItCanRoundTrips) {
    EXPECT_TRUE(wechatpipe::encode(Kind::Load, QStringLiteral("https://a.example/\u00e4")).isEmpty());
    EXPECT_TRUE(wechatpipe::encode(Kind::Load, QStringLiteral("https://a.example/ b")).isEmpty());
    EXPECT_TRUE(wechatpipe::encode(Kind::Load, QStringLiteral("https://a.example/\nshow")).isEmpty());
    EXPECT_TRUE(wechatpipe::encode(Kind::Load, QString(wechatpipe::kMaxLine, QLatin1Char('a'))).isEmpty());
    const QString address = QStringLiteral("https://open.example/connect/qrconnect?appid=wx1&state=Ab3#wechat");
    const QByteArray line = wechatpipe::encode(Kind::Load, address);
    ASSERT_TRUE(line.endsWith('\n'));
    // decode takes a line without its terminator, the form in which LineReader::next hands lines
    // out. chopped(1) drops the newline before the round trip.
    const auto message = wechatpipe::decode(line.chopped(1));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->kind, Kind::Load);
    EXPECT_EQ(message->address, address);
}

// LineReader keeps bytes across append calls. next returns a complete line without its newline,
// and returns nothing while the newline is still missing, as "cle" does until "ar\n" arrives.
TEST(WechatPipe, TheReaderSplitsLinesAcrossChunksAndGivesUpOnALineLongerThanTheBound) {
    wechatpipe::LineReader reader;
    reader.append("show\ncle");
    EXPECT_EQ(reader.next(), QByteArray("show"));
    EXPECT_FALSE(reader.next().has_value());
    reader.append("ar\n");
    EXPECT_EQ(reader.next(), QByteArray("clear"));

    // The longest line with its newline passes; one byte more, with or without the newline yet, does not.
    const QByteArray longest(wechatpipe::kMaxLine - 1, 'a');
    // kMaxLine - 1 bytes plus the newline make exactly kMaxLine, so this line comes back whole.
    reader.append(longest + '\n');
    EXPECT_EQ(reader.next(), longest);
    // kMaxLine - 1 pending bytes with no newline are still within the bound. The single "a"
    // appended next brings them to kMaxLine with no newline, which is where overflow sets in.
    reader.append(longest);
    EXPECT_FALSE(reader.overflowed());
    reader.append("a");
    EXPECT_TRUE(reader.overflowed());
    // Once it has overflowed the reader stays broken, so even the well-formed "show" after the
    // newline is never delivered.
    reader.append("\nshow\n");
    EXPECT_FALSE(reader.next().has_value()) << "nothing is read after the bound broke";

    // The same bound holds when the long line and the lines after it arrive in a single chunk, not
    // only when the line builds up across appends.
    wechatpipe::LineReader inOneChunk;
    inOneChunk.append(QByteArray(wechatpipe::kMaxLine, 'a') + "\nshow\n");
    EXPECT_FALSE(inOneChunk.next().has_value());
    EXPECT_TRUE(inOneChunk.overflowed());
}

// --- The view with helpers of the test's own ---

const QString kRedirect = QStringLiteral("https://sign.example.org/wxapp.html");
const QString kQrPage = QStringLiteral("https://open.example/connect/qrconnect?appid=wx1&state=Ab3");

// Signal 0 delivers nothing and only tests whether the pid can be signalled. A nonzero result is
// taken to mean the process is gone.
bool processGone(qint64 pid) {
    return ::kill(pid_t(pid), 0) != 0;
}

// Each test gets a fresh temporary folder that holds its helper scripts and goes away with the
// fixture.
class WechatHelper : public ::testing::Test {
  protected:
    // A helper program written as a shell script into the test's folder.
    QString script(const QString& name, const QByteArray& body, bool executable = true) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The "#!/bin/sh" line makes the system run the file through the shell, with the given
        // body as the script.
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Only owner read and write are set, and ExeOwner is added only on request. That lets the
        // not-executable case write a script that cannot be started.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WechatHelper, TheViewStartsTheHelperWithTheRedirectAndTheAddressHandsOutItsStartsAndEndsItWithTheTab) {
    const QString got = dir.filePath(QStringLiteral("got"));
    // The script first writes the first two lines it receives into "got" and only then sends its
    // url and start lines. As a result, the file is complete by the time the start signal arrives.
    // cat then keeps it alive until its input closes.
    const QString helper = script(QStringLiteral("helper"),
                                  "read r; read l; printf '%s\\n%s\\n' \"$r\" \"$l\" > '" + got.toUtf8() +
                                      "'\n"
                                      "echo 'url https://open.example/connect/qrconnect'\n"
                                      "echo 'start https://sign.example.org/wxapp.html?code=0123456789&state=Ab3'\n"
                                      "exec cat > /dev/null");
    // As BrokenHelper shows, the second argument turns message text into what message() returns;
    // it is null here.
    WechatView view(kRedirect, nullptr, nullptr, helper);
    QSignalSpy starts(&view, &WechatView::WebBrowserWechatDidStartLoad);
    view.load(kQrPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() == 1; }));
    EXPECT_EQ(starts[0][0].toString(), QStringLiteral("https://sign.example.org/wxapp.html?code=0123456789&state=Ab3"));
    // url() follows the helper's "url" line: its path matches the one sent back, not a copy of the
    // loaded address with its query.
    EXPECT_EQ(view.url().path(), QStringLiteral("/connect/qrconnect"));
    QFile sent(got);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), "redirect " + kRedirect.toUtf8() + "\nload " + kQrPage.toUtf8() + "\n");
    EXPECT_TRUE(view.message().isEmpty());

    // Leaving the tab ends the helper, without a message; the next load starts a new one.
    const qint64 first = view.helperProcessId();
    ASSERT_GT(first, 0);
    view.clear();
    EXPECT_EQ(view.helperProcessId(), 0);
    EXPECT_TRUE(view.url().isEmpty());
    // clear drops the pid at once, but the process may take a moment to end, so the check polls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(first); }));
    EXPECT_TRUE(view.message().isEmpty());
    view.load(kQrPage);
    const qint64 second = view.helperProcessId();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);

    // The view's end (the program's) takes the helper with it before it returns.
    qint64 pid = 0;
    {
        // The view lives only in this block. Its destructor must end the helper before returning,
        // so the check after the block does not wait.
        WechatView other(kRedirect, nullptr, nullptr, script(QStringLiteral("quiet"), "exec cat > /dev/null"));
        other.load(kQrPage);
        pid = other.helperProcessId();
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(processGone(pid));
    }
    EXPECT_TRUE(processGone(pid));
}

struct BrokenCase {
    const char* name;
    const char* body;
    const char* message;
};

class BrokenHelper : public WechatHelper, public ::testing::WithParamInterface<BrokenCase> {};

// "missing" points at a path that is never written and "not-executable" writes a script without
// the exec bit. Every other case writes its own body.
TEST_P(BrokenHelper, EndsAndLeavesItsMessageInTheTab) {
    const BrokenCase c = GetParam();
    QString helper = dir.filePath(QStringLiteral("absent"));
    if (QByteArray(c.name) == "not-executable")
        helper = script(QStringLiteral("helper"), "exec cat > /dev/null", false);
    else if (QByteArray(c.name) != "missing")
        helper = script(QStringLiteral("helper"), c.body);
    // The formatter wraps each message in brackets, which shows that the view passes its message
    // text through it.
    WechatView view(
        kRedirect, [](const QString& text) { return QStringLiteral("[") + text + QStringLiteral("]"); }, nullptr,
        helper);
    QSignalSpy starts(&view, &WechatView::WebBrowserWechatDidStartLoad);
    view.load(kQrPage);
    const QString expected = QStringLiteral("[%1]").arg(QString::fromLatin1(c.message));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.message() == expected; })) << view.message().toStdString();
    EXPECT_EQ(view.helperProcessId(), 0);
    EXPECT_EQ(starts.size(), 0) << "nothing that a broken helper said after its fault counts";
}

// A clean "exit 0" also counts as a stop. In "garbage" the valid start line comes after the fault
// and must not be emitted. "load" is a word only the window sends, and 9000 bytes with no newline
// are treated as a broken line.
INSTANTIATE_TEST_SUITE_P(
    Helpers, BrokenHelper,
    ::testing::Values(
        BrokenCase{"missing", "", WechatView::kMissing}, BrokenCase{"not-executable", "", WechatView::kMissing},
        BrokenCase{"exits", "exit 0", WechatView::kStopped},
        BrokenCase{"crashes", "kill -SEGV $$", WechatView::kStopped},
        BrokenCase{"garbage", "echo 'hello there'; echo 'start https://a.example/'; exec cat", WechatView::kStopped},
        BrokenCase{"the-windows-words", "echo 'load https://a.example/'; exec cat", WechatView::kStopped},
        BrokenCase{"endless-line", "head -c 9000 /dev/zero | tr '\\0' a; exec cat", WechatView::kStopped}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) {
        // Test names may contain only letters, digits and underscores, so hyphens are removed.
        QString name = QString::fromLatin1(info.param.name);
        return name.remove(QLatin1Char('-')).toStdString();
    });

// --- The helper program itself ---

struct EndCase {
    const char* name;
    QByteArray input;
    int exitCode;
};

class HelperProgram : public ::testing::TestWithParam<EndCase> {};

// Runs the real helper program at the MIRREL_WECHAT_HELPER path. The offscreen platform lets it
// start without a display.
TEST_P(HelperProgram, EndsWhenItsInputEndsOrBreaksTheFormat) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(MIRREL_WECHAT_HELPER), QStringList());
    ASSERT_TRUE(helper.waitForStarted());
    // Only the empty case closes stdin, to stand in for the window's end. In the other cases the
    // pipe stays open, so any exit has to come from the bytes themselves.
    helper.write(GetParam().input);
    // The window's end closes the pipe: the helper sees the end of its input.
    if (GetParam().input.isEmpty())
        helper.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 30000));
    // The exit must be a normal one, with code 0 on end of input and 2 on a broken format, as the
    // table sets.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), GetParam().exitCode);
    EXPECT_TRUE(helper.readAllStandardOutput().isEmpty()) << "no page, no window: nothing to say";
}

// "start" is a word only the helper sends, so the helper rejects it as input.
INSTANTIATE_TEST_SUITE_P(Program, HelperProgram,
                         ::testing::Values(EndCase{"InputEnds", QByteArray(), 0}, EndCase{"Garbage", "hello\n", 2},
                                           EndCase{"HelpersOwnWords", "start https://a.example/\n", 2},
                                           EndCase{"EndlessLine", QByteArray(9000, 'a'), 2}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
