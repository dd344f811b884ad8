// The translation table: the lookup rule, which texts stay English, and the translation of a window's
// controls.
#include "app/TranslationTable.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Every test reads the one table that LangMirrel returns.
const TranslationTable& table() {
    return TranslationTable::LangMirrel();
}

} // namespace

// One lookup in the Chinese lines: the key as the sources spell it, and cn as the line expected.
struct LookupCase {
    const char* key;
    const char* cn; // "" when the key has no line
};

class TranslationLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TranslationLookup, FindsTheExactKeyOnly) {
    const LookupCase c = GetParam();
    bool found = false;
    EXPECT_EQ(table().lookup(QStringLiteral("cn"), QString::fromUtf8(c.key), &found), QString::fromUtf8(c.cn));
    // found must be true exactly when a line is expected. An absent key yields an empty text, not
    // the key itself.
    EXPECT_EQ(found, *c.cn != '\0');
}

// Keys match whole and by letter case. "Database Option" and "Database option" have different
// lines, and "error" finds nothing. "Password Tip : " differs from "Password tip" by case and its
// trailing colon, and the empty key is absent.
INSTANTIATE_TEST_SUITE_P(
    Lang, TranslationLookup,
    ::testing::Values(LookupCase{"Mirrel", "米瑞尔"}, LookupCase{"Delete", "删除"},
                      LookupCase{"Database Option", "数据库选项"}, LookupCase{"Database option", "数据库设置"},
                      LookupCase{"Error", ""}, LookupCase{"error", ""}, LookupCase{"Black", ""}, LookupCase{"14", ""},
                      LookupCase{"Password Tip : ", "密码提示："}, LookupCase{"Password tip", "密码提示"},
                      LookupCase{"Successfully", ""}, LookupCase{"", ""}, LookupCase{"Unknown error!", "未知错误"},
                      LookupCase{"AcceptToken", "当前数据库曾使用其他账户登录，继续操作将清除之前的所有登录信息。"
                                                "确定要继续吗？"}));

TEST(TranslationTable, ExactlyTwentySourceTextsStayEnglishAndTheExtraKeysAreTheProgramsOwn) {
    const QStringList english = {"6",  "/",  "Black", "Blue", "Gray", "Green", "Pink", "White",  "Yellow", "14",
                                 "18", "22", "26",    "30",   "36",   "48",    "72",   "Source", "Error",  "Redo"};
    QStringList keys;
    // Each line is read as key=text, so the key is what stands before the first '='.
    for (const QString& line : table().lines(QStringLiteral("cn")))
        keys.append(line.left(line.indexOf(QLatin1Char('='))));
    // Each source text has a Chinese line exactly when it is not one of the twenty English ones.
    for (const QString& source : table().sourceTexts())
        EXPECT_EQ(keys.contains(source), !english.contains(source)) << source.toStdString();
    // Keys that are no source text, kept in the order the table lists them.
    QStringList extra;
    for (const QString& key : keys) {
        if (!table().sourceTexts().contains(key))
            extra.append(key);
    }
    // The five keys of the design come first; the texts that the program builds follow (ShownTextsTest.cpp
    // reads the sources for them).
    EXPECT_EQ(extra.mid(0, 5), (QStringList{"About", "Password tip", "System option", "Simplicity is beauty",
                                            "The current notebook has previously been synchronized to the cloud. You "
                                            "can either continue syncing to your last notebook or reselect. Click "
                                            "'Yes' to continue (recommended), or click 'No' to reselect."}));
    // 143 source texts, none twice: removeDuplicates returns how many it dropped, so zero means
    // none was repeated.
    EXPECT_EQ(table().sourceTexts().size(), 143);
    QStringList unique = table().sourceTexts();
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(TranslationTable, EnglishHoldsOnlyTheThreeQuestionsAndIsNeverTheLanguageInUse) {
    // Only three English lines exist. "Delete" finds nothing in English, and the English
    // AcceptToken text ends with a blank after its question mark.
    EXPECT_EQ(table().lines(QStringLiteral("en")).size(), 3);
    EXPECT_TRUE(
        table().lookup(QStringLiteral("en"), QStringLiteral("AcceptToken")).endsWith(QStringLiteral("continue? ")));
    EXPECT_TRUE(table().lookup(QStringLiteral("en"), QStringLiteral("Delete")).isEmpty());
}

// translateTree reaches label and button texts, tool tips, placeholders, combo box items and menu
// actions. Texts without a line, such as Black and White, stay as they are.
TEST(TranslationTable, TranslatesControlsButLeavesOutsideTextAndUnknownTexts) {
    QWidget root;
    auto* del = new QLabel(QStringLiteral("Delete"), &root);
    auto* black = new QLabel(QStringLiteral("Black"), &root);
    auto* path = new QLabel(QStringLiteral("Delete"), &root);
    // mrNoTranslate keeps this label's "Delete" in English, though the same text on del is
    // translated.
    path->setProperty("mrNoTranslate", true);
    auto* ok = new QPushButton(QStringLiteral("Ok"), &root);
    ok->setToolTip(QStringLiteral("Back"));
    auto* box = new QLineEdit(&root);
    box->setPlaceholderText(QStringLiteral("Password"));
    auto* views = new QComboBox(&root);
    views->addItems({QStringLiteral("All"), QStringLiteral("Tags"), QStringLiteral("White")});
    auto* menu = new QMenu(&root);
    QAction* exit = menu->addAction(QStringLiteral("Exit"));

    table().translateTree(&root, QStringLiteral("cn"));
    table().translateTree(&root, QStringLiteral("cn")); // in force again: no change

    EXPECT_EQ(del->text(), QStringLiteral("删除"));
    EXPECT_EQ(black->text(), QStringLiteral("Black"));
    EXPECT_EQ(path->text(), QStringLiteral("Delete"));
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_EQ(ok->toolTip(), QStringLiteral("返回"));
    EXPECT_EQ(box->placeholderText(), QStringLiteral("密码"));
    EXPECT_EQ(views->itemText(0), QStringLiteral("全部"));
    EXPECT_EQ(views->itemText(1), QStringLiteral("标签"));
    EXPECT_EQ(views->itemText(2), QStringLiteral("White"));
    EXPECT_EQ(exit->text(), QStringLiteral("退出"));
}
