// Comma text: reading what the window, older files and other programs wrote, writing items that need quotes,
// and every list coming back as it went in.
#include "text/CommaText.h"

#include <gtest/gtest.h>

#include <random>

// Lists in failure messages as texts, not as bytes; beside QStringList so that the printer finds it.
static void PrintTo(const QStringList& items, std::ostream* os) {
    *os << '[';
    for (const QString& item : items)
        *os << '"' << item.toStdString() << "\" ";
    *os << ']';
}

namespace {

using mirrel::joinCommaText;
using mirrel::splitCommaText;

struct SplitCase {
    const char16_t* text;
    QStringList items;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, ReadsTheItems) {
    EXPECT_EQ(splitCommaText(QString::fromUtf16(GetParam().text)), GetParam().items);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, Split, ::testing::Values(
    SplitCase{u"", {}},
    SplitCase{u"a,b", {"a", "b"}},
    SplitCase{u"  a ,\tb", {"a", "b"}},
    SplitCase{u"a b", {"a", "b"}},
    SplitCase{u"a\nb", {"a", "b"}},
    SplitCase{u"a,,b", {"a", "", "b"}},
    SplitCase{u",a", {"", "a"}},
    SplitCase{u"a,", {"a", ""}},
    SplitCase{u"a, ", {"a"}},
    SplitCase{u"\"x y\",z", {"x y", "z"}},
    SplitCase{u"\"a,b\"", {"a,b"}},
    SplitCase{u"\"say \"\"hi\"\"\"", {"say \"hi\""}},
    SplitCase{u"\"\"", {""}},
    SplitCase{u"\"unpaired, to the end", {"unpaired, to the end"}},
    SplitCase{u"\"q\"tail", {"q", "tail"}},
    SplitCase{u"标签,tag", {"标签", "tag"}}));
// clang-format on

struct JoinCase {
    QStringList items;
    const char16_t* text;
};

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, QuotesOnlyItemsThatNeedIt) {
    EXPECT_EQ(joinCommaText(GetParam().items), QString::fromUtf16(GetParam().text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Items, Join, ::testing::Values(
    JoinCase{{}, u""},
    JoinCase{{"a", "b"}, u"a,b"},
    JoinCase{{"x y"}, u"\"x y\""},
    JoinCase{{"a,b"}, u"\"a,b\""},
    JoinCase{{"say \"hi\""}, u"\"say \"\"hi\"\"\""},
    JoinCase{{"tab\t"}, u"\"tab\t\""},
    JoinCase{{"O'Brien", "100%"}, u"O'Brien,100%"},
    JoinCase{{""}, u"\"\""},
    JoinCase{{"a", ""}, u"a,"}));
// clang-format on

TEST(CommaText, EveryListComesBackAsItWentIn) {
    const QString alphabet = QStringLiteral("ab ,\"\t\n'é😀") + QChar(0);
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        QStringList items;
        const int count = int(random() % 5);
        for (int i = 0; i < count; ++i) {
            QString item;
            const int length = int(random() % 6);
            for (int j = 0; j < length; ++j) {
                const QChar c = alphabet[qsizetype(random() % alphabet.size())];
                // A lone half of the emoji would still round-trip, but keep the items valid text.
                if (c.isSurrogate())
                    item += QStringLiteral("😀");
                else
                    item += c;
            }
            items.append(item);
        }
        ASSERT_EQ(splitCommaText(joinCommaText(items)), items) << joinCommaText(items).toStdString();
    }
}

} // namespace
