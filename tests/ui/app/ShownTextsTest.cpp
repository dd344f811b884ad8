// Every text the program shows goes through the translation table. The sources are read: each key that the
// window and its pages look up (GetLocalText, UiText::local) and each user text that the libraries and the window
// build (userText, userKey) must have a Chinese line, and no call that shows or raises a text for the user may carry
// English words of its own past them. Then the texts as the program builds them, table by table, reach the user in
// Chinese, with the service's own words left as they are.
#include "app/TranslationTable.h"

#include "text/UserText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kCn = QStringLiteral("cn");

struct SourceFile {
    QString path;
    QString text;
};

// The program's sources, comments removed (so that a call named in a comment does not count).
std::vector<SourceFile> programSources() {
    std::vector<SourceFile> files;
    QDirIterator it(QStringLiteral(MIRREL_SOURCE_DIR "/client"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        // A "//" inside a string literal ("https://") is no comment: literals are kept whole.
        QString kept;
        static const QRegularExpression parts(
            QStringLiteral(R"("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|//[^\n]*|/\*.*?\*/)"),
            QRegularExpression::DotMatchesEverythingOption);
        qsizetype at = 0;
        for (auto m = parts.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch part = m.next();
            kept += QStringView(text).mid(at, part.capturedStart() - at);
            const QString found = part.captured(0);
            kept += found.startsWith(u'/') ? QString(found.count(u'\n'), u'\n') : found;
            at = part.capturedEnd();
        }
        kept += QStringView(text).mid(at);
        files.push_back({it.filePath(), kept});
    }
    return files;
}

// The C++ literal's text: escapes resolved, adjacent literals joined.
QString literalText(const QString& literals) {
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QString text;
    for (auto m = literal.globalMatch(literals); m.hasNext();) {
        const QString raw = m.next().captured(1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size()) {
                const QChar c = raw[++i];
                text += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
            } else {
                text += raw[i];
            }
        }
    }
    return text;
}

// The text inside the parentheses that open at open (the index of "("), without them.
QString argumentsAt(const QString& text, qsizetype open) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"')
            inString = true;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    return QString();
}

struct Key {
    QString text;
    QString where;
};

// The keys that the sources hand to the table: user texts and the window's lookups, with literal arguments
// or constants of the same file.
std::vector<Key> keysOfSources() {
    static const QRegularExpression marked(QStringLiteral(R"(\b(userText|userKey)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))"));
    static const QRegularExpression lookedUp(QStringLiteral(
        R"((?:\bGetLocalText|\.local)\(\s*(?:QStringLiteral\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)|(k\w+)\s*\)))"));
    std::vector<Key> keys;
    for (const SourceFile& file : programSources()) {
        for (auto m = marked.globalMatch(file.text); m.hasNext();)
            keys.push_back({literalText(m.next().captured(2)), file.path});
        for (auto m = lookedUp.globalMatch(file.text); m.hasNext();) {
            const QRegularExpressionMatch use = m.next();
            if (!use.captured(1).isEmpty()) {
                keys.push_back({literalText(use.captured(1)), file.path});
                continue;
            }
            const QRegularExpression constant(
                QStringLiteral(R"(\b%1\s*=\s*(?:QStringLiteral\()?\s*((?:"(?:[^"\\]|\\.)*"\s*)+))")
                    .arg(use.captured(2)));
            const QRegularExpressionMatch definition = constant.match(file.text);
            if (definition.hasMatch())
                keys.push_back({literalText(definition.captured(1)), file.path});
        }
    }
    return keys;
}

} // namespace

TEST(ShownTexts, EveryKeyThatTheSourcesShowHasAChineseLine) {
    const std::vector<Key> keys = keysOfSources();
    // The scan finds what it is meant to: the client's, the store's and the window's texts.
    const auto has = [&](const char* text) {
        return std::any_of(keys.begin(), keys.end(), [&](const Key& k) { return k.text == QLatin1String(text); });
    };
    EXPECT_TRUE(has("REST request failed: %1"));
    EXPECT_TRUE(has("no data from the server for %1 ms (time-out)"));
    EXPECT_TRUE(has("its fields are not in the CSV form"));
    EXPECT_TRUE(has("Are you sure to delete the items?"));
    EXPECT_TRUE(has("The cloud service is not configured!"));
    EXPECT_GT(keys.size(), 100u);
    for (const Key& key : keys) {
        bool found = false;
        TranslationTable::LangMirrel().lookup(kCn, key.text, &found);
        EXPECT_TRUE(found) << "\"" << key.text.toStdString() << "\" of " << key.where.toStdString()
                           << " has no Chinese line";
    }
}

TEST(ShownTexts, NoCallThatShowsOrRaisesATextCarriesEnglishWordsOfItsOwn) {
    // The calls whose texts reach the user, and the marked calls and lookups whose literals are keys.
    static const QRegularExpression showing(QStringLiteral(
        R"(\b(NetError|StoreError|runtime_error|system_error|TextFileTooLarge|ShowPrompt|promptWanted|ShowErrorBox|ShowTextBox|AskYesNo|askYesNo|requestFailed|setNameFilters|setLabelText|QFileDialog dialog|QMessageBox box)\s*\()"));
    static const QRegularExpression keyed(
        QStringLiteral(R"(\b(userText|userKey|GetLocalText|local|lookup|DebugLog)\s*\()"));
    static const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    int calls = 0;
    for (const SourceFile& file : programSources()) {
        for (auto m = showing.globalMatch(file.text); m.hasNext();) {
            const QRegularExpressionMatch call = m.next();
            QString arguments = argumentsAt(file.text, call.capturedEnd() - 1);
            // What a marked call or a lookup holds is a key, checked above, or a diagnostic line.
            for (qsizetype at = arguments.indexOf(keyed); at >= 0; at = arguments.indexOf(keyed, at + 1)) {
                const qsizetype open = arguments.indexOf(u'(', at);
                const QString inner = argumentsAt(arguments, open);
                arguments.replace(open + 1, inner.size(), QString());
            }
            ++calls;
            for (auto l = literal.globalMatch(arguments); l.hasNext();) {
                const QString text = literalText(l.next().captured(0));
                EXPECT_FALSE(word.match(text).hasMatch())
                    << file.path.toStdString() << ": " << call.captured(1).toStdString() << " shows \""
                    << text.toStdString() << "\" without the translation table";
            }
        }
    }
    EXPECT_GT(calls, 50);
}

TEST(ShownTexts, TheHelpIsChineseAndNamesWhatTheWindowShows) {
    QFile file(QStringLiteral(MIRREL_SOURCE_DIR "/client/ui/app/help.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());
    // Key names and the name of the text format are the only Latin words.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto m = word.globalMatch(help); m.hasNext();) {
        const QString found = m.next().captured(0);
        EXPECT_TRUE(found == QLatin1String("Ctrl") || found == QLatin1String("Markdown")) << found.toStdString();
    }
    // What the help sets in bold is a name the window shows (a translated text), or a button's glyph.
    QStringList shown;
    for (const QString& line : TranslationTable::LangMirrel().lines(kCn))
        shown.append(line.mid(line.indexOf(u'=') + 1));
    static const QRegularExpression bold(QStringLiteral(R"(\*\*([^*]+)\*\*)"));
    static const QRegularExpression named(QStringLiteral(R"([\p{L}])"));
    int names = 0;
    for (auto m = bold.globalMatch(help); m.hasNext();) {
        const QString name = m.next().captured(1);
        if (!named.match(name).hasMatch())
            continue;
        ++names;
        EXPECT_TRUE(shown.contains(name)) << "the window shows no \"" << name.toStdString() << "\"";
    }
    EXPECT_GT(names, 0);
    EXPECT_TRUE(help.contains(QStringLiteral("**锁定数据库**")));
}

namespace {

struct MessageCase {
    const char* name;
    std::string text; // as the program builds it
    const char* shown;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownMessage : public ::testing::TestWithParam<MessageCase> {};

using mirrel::userText;

} // namespace

TEST_P(ShownMessage, ReachesTheUserInChinese) {
    const MessageCase& c = GetParam();
    bool found = false;
    const QString shown = TranslationTable::LangMirrel().translateMessage(kCn, QString::fromStdString(c.text), &found);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ShownMessage, ::testing::Values(
    MessageCase{"RefusedConnection", userText("REST request failed: %1", {userText("the service could not be reached")}),
                "无法访问服务：无法连接到服务器。请检查设置文件里的 [Service] 一节。"},
    MessageCase{"Silence", userText("REST request failed: %1", {userText("no data from the server for %1 ms (time-out)", {"6000"})}),
                "无法访问服务：服务器 6000 毫秒内没有发送数据（超时）。请检查设置文件里的 [Service] 一节。"},
    MessageCase{"Trickle", userText("REST request failed: %1",
                                    {userText("no complete answer from the server within %1 ms (time-out)", {"13000"})}),
                "无法访问服务：13000 毫秒内未收到服务器的完整应答（超时）。请检查设置文件里的 [Service] 一节。"},
    MessageCase{"NotJson", userText("The service's answer is not JSON."), "服务器的应答不是 JSON。"},
    MessageCase{"MissingValue", userText("The service's answer has no value \"%1\".", {"uuid"}), "服务器的应答缺少值“uuid”。"},
    MessageCase{"Captcha", userText("The captcha from the service is not a picture."), "服务器发送的验证码不是图片。"},
    MessageCase{"GatewayPage", userText("HTTP %1: the service's answer could not be read (%2).", {"200", "Gateway login"}),
                "HTTP 200：无法读取服务器的应答（Gateway login）。"},
    MessageCase{"Address", userText("The address \"%1\" is not valid.", {""}), "地址“”无效。"},
    MessageCase{"Directory", userText("Cannot open file \"%1\": %2", {"/home/me/notes: old", "Is a directory"}),
                "无法打开文件“/home/me/notes: old”：是一个目录"},
    MessageCase{"DatabaseLocked", "database is locked", "数据库已被锁定"},
    MessageCase{"ImportNothing", userText("nothing was imported: %1", {"database is locked"}), "未导入任何条目：数据库已被锁定"},
    MessageCase{"SkippedEntry", userText("the entry was skipped: %1", {"it has no tags field"}), "已跳过该条目：没有标签字段"},
    MessageCase{"ExportFull", userText("cannot write the export for %1: %2", {"/tmp/a.csv", "No space left on device"}),
                "无法写入导出文件 /tmp/a.csv：设备上没有空间"},
    MessageCase{"ServiceText", "验证码错误", "验证码错误"},
    MessageCase{"ServiceEnglish", "Wrong captcha", "Wrong captcha"}));
// clang-format on
