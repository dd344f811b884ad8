// Comments: the list with its calculated author and time, sending one, and error answers to the list
// requests and the comment, which ask for a new sign-in instead of showing an empty list.
#include "CloudTestSupport.h"

// The service stores two comments for the signed-in account, told apart by the second argument:
// the first is listed with the product name set here as its author and time zero, the second with
// the nickname and its own time. Both times go through FormatUnixTime, so zero gets no special
// text.
TEST_F(CloudTest, CommentsListWithTheirAuthorsAndTimes) {
    bindToNotebook();
    net->setProductName(QStringLiteral("\u7c73\u745e\u5c14"));
    service.addComment(userId, 1, "Welcome", 0);
    service.addComment(userId, 0, "Thanks", 1700000123);
    QString msg;
    // On failure the message the client filled in is printed with the result.
    ASSERT_EQ(net->GetComments(msg), MRR_SUCCESS) << msg.toStdString();
    mirrel::MemTable& table = net->ClientDataSetComments();
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.row(0).text(u"description"), QStringLiteral("Welcome"));
    EXPECT_EQ(table.row(0).text(u"author"), QStringLiteral("\u7c73\u745e\u5c14"));
    EXPECT_EQ(table.row(0).text(u"created_at_str"), FormatUnixTime(0));
    EXPECT_EQ(table.row(1).text(u"author"), QStringLiteral("Nick"));
    EXPECT_EQ(table.row(1).text(u"created_at_str"), FormatUnixTime(1700000123));
    // The user_id column holds the account id that bindToNotebook signed in.
    EXPECT_EQ(table.row(1).integer(u"user_id"), userId);

    // The user's own rows show the nickname signed in when they are read.
    store.nick = QStringLiteral("Renamed");
    // The author is worked out when the row is read, from the store's current nickname, not copied
    // when the list arrived; rows shown under the product name keep it.
    EXPECT_EQ(table.row(1).text(u"author"), QStringLiteral("Renamed"));
    EXPECT_EQ(table.row(0).text(u"author"), QStringLiteral("\u7c73\u745e\u5c14"));
}

TEST_F(CloudTest, ASentCommentReachesTheServiceAndLeavesTheList) {
    bindToNotebook();
    QString msg;
    ASSERT_EQ(net->SendComments(QStringLiteral("Hello there"), msg), MRR_SUCCESS) << msg.toStdString();
    EXPECT_EQ(service.commentCount(userId), 1u);
    // Sending leaves the local comments table as it was, here empty: the sent comment is not added
    // to it.
    EXPECT_EQ(net->ClientDataSetComments().recordCount(), 0);
}

namespace {

// Which request the scripted error answer is given to.
enum class Operation { ListNotebooks, ListComments, SendComment };

struct ListErrorCase {
    const char* name;
    Operation operation;
    int status;
    MrActionResult result;
};

void PrintTo(const ListErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorAnswer : public CloudTest, public ::testing::WithParamInterface<ListErrorCase> {};

} // namespace

// Both lists are first loaded once, with the single notebook from bindToNotebook and the one
// comment, so a count of 1 afterwards shows the error answer did not clear either table.
TEST_P(ErrorAnswer, GoesToTheDefaultProcessAndKeepsTheLists) {
    const ListErrorCase c = GetParam();
    bindToNotebook();
    service.addComment(userId, 0, "Kept", 1);
    QString msg;
    ASSERT_EQ(net->GetNotebooks(msg), MRR_SUCCESS);
    ASSERT_EQ(net->GetComments(msg), MRR_SUCCESS);
    // A JSON body that even holds empty lists: an error answer is still no list.
    const std::string body = R"({"notebooks":[],"data":[],"message":"Sign in again"})";
    const bool notebooks = c.operation == Operation::ListNotebooks;
    // Listing and sending comments share the resource user/comments/, so one script covers both.
    service.script(notebooks ? "user/notebooks/list/client" : "user/comments/",
                   FakeService::Answer::reply(c.status, body));
    const MrActionResult result = notebooks ? net->GetNotebooks(msg)
                                  : c.operation == Operation::ListComments
                                      ? net->GetComments(msg)
                                      : net->SendComments(QStringLiteral("Hi"), msg);
    EXPECT_EQ(result, c.result);
    // The whole body comes back unchanged as the message.
    EXPECT_EQ(msg.toStdString(), body);
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 1);
    EXPECT_EQ(net->ClientDataSetComments().recordCount(), 1);
    // Only the first, successful listing told the store whether notebooks exist; the error answer
    // adds no call.
    EXPECT_EQ(store.noNotebooks, std::vector<bool>{false});
}

// 403 asks for a new sign-in on every request; 400 shows the error; 404 on the comments list
// counts as a server error. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ErrorAnswer,
    ::testing::Values(ListErrorCase{"ListNotebooks403", Operation::ListNotebooks, 403, MRR_NEED_RELOGIN},
                      ListErrorCase{"ListNotebooks400", Operation::ListNotebooks, 400, MRR_SHOW_ERROR},
                      ListErrorCase{"ListComments403", Operation::ListComments, 403, MRR_NEED_RELOGIN},
                      ListErrorCase{"ListComments404", Operation::ListComments, 404, MRR_SERVER_ERROR},
                      ListErrorCase{"SendComment403", Operation::SendComment, 403, MRR_NEED_RELOGIN},
                      ListErrorCase{"SendComment400", Operation::SendComment, 400, MRR_SHOW_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });
