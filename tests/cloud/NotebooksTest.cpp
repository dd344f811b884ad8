// Listing, creating and opening notebooks.
#include "CloudTestSupport.h"

#include "MrEncrypt.h"

namespace {

// Reads the "name" text of the row at index, so tests can check the order in which rows landed in
// the notebook table.
QString nameAt(mirrel::MemTable& table, int index) {
    return table.row(index).text(u"name");
}

} // namespace

// bindToNotebook("First") leaves the user with a notebook named "First"; the one added under
// userId + 1 belongs to another account, so a listing holding only this user's notebooks has
// exactly two rows, in the order the fake service returns them.
TEST_F(CloudTest, AListingFillsTheTableInTheServicesOrder) {
    bindToNotebook("First");
    service.addNotebook(userId, "Second", "two");
    service.addNotebook(userId + 1, "Someone else's", "");
    QString msg;
    ASSERT_EQ(net->GetNotebooks(msg), MRR_SUCCESS) << msg.toStdString();
    mirrel::MemTable& table = net->ClientDataSetNotebooks();
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(nameAt(table, 0), QStringLiteral("First"));
    EXPECT_EQ(nameAt(table, 1), QStringLiteral("Second"));
    EXPECT_EQ(table.row(1).text(u"description"), QStringLiteral("two"));
    // store.noNotebooks gains one entry per successful listing; false here because the listing
    // brought rows.
    EXPECT_EQ(store.noNotebooks, std::vector<bool>{false});
}

namespace {

// One empty list answer: name labels the test case and body is what the service returns for the
// listing.
struct EmptyCase {
    const char* name;
    const char* body;
};

// Lets googletest print the case by its name instead of dumping the raw struct bytes.
void PrintTo(const EmptyCase& c, std::ostream* out) {
    *out << c.name;
}

class EmptyListing : public CloudTest, public ::testing::WithParamInterface<EmptyCase> {};

} // namespace

// The first GetNotebooks fills the table with the bound notebook's row, so the scripted second
// answer shows that an empty listing clears rows already present rather than just adding none.
TEST_P(EmptyListing, EmptiesTheTableAndRaisesNoNotebooks) {
    bindToNotebook();
    QString msg;
    net->GetNotebooks(msg);
    service.script("user/notebooks/list/client", FakeService::Answer::reply(200, GetParam().body));
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SUCCESS);
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 0);
    // Two entries, one per listing: the first brought a row (false), the second none (true).
    EXPECT_EQ(store.noNotebooks, (std::vector<bool>{false, true}));
}

// Both an empty "notebooks" array and a completely empty body count as an empty listing.
INSTANTIATE_TEST_SUITE_P(Answers, EmptyListing,
                         ::testing::Values(EmptyCase{"EmptyArray", R"({"notebooks":[]})"}, EmptyCase{"EmptyBody", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct UnreadableListCase {
    const char* name;
    const char* body;
};

void PrintTo(const UnreadableListCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableListing : public CloudTest, public ::testing::WithParamInterface<UnreadableListCase> {};

} // namespace

// As in the empty case, the first listing leaves one row; an answer that cannot be read must fail
// without touching that row.
TEST_P(UnreadableListing, IsAnErrorAndKeepsTheTable) {
    bindToNotebook();
    QString msg;
    net->GetNotebooks(msg);
    service.script("user/notebooks/list/client", FakeService::Answer::reply(200, GetParam().body));
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SHOW_ERROR);
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 1);
    // Still one entry: a failed listing does not report "no notebooks".
    EXPECT_EQ(store.noNotebooks, std::vector<bool>{false});
}

// Each body breaks one rule: not JSON, no "notebooks" key, the key not a list, an item not an
// object, an id given as text, an id of 2^63 which is one past the largest signed 64-bit value,
// and a name given as a number.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadableListing,
    ::testing::Values(UnreadableListCase{"NotJson", "<html>maintenance</html>"},
                      UnreadableListCase{"NoRoot", R"({"data":[]})"},
                      UnreadableListCase{"RootNotAList", R"({"notebooks":{"id":1}})"},
                      UnreadableListCase{"ItemNotAnObject", R"({"notebooks":[1]})"},
                      UnreadableListCase{"IdAsText", R"({"notebooks":[{"id":"5","name":"N"}]})"},
                      UnreadableListCase{"IdBeyond64Bits", R"({"notebooks":[{"id":9223372036854775808,"name":"N"}]})"},
                      UnreadableListCase{"NameAsNumber", R"({"notebooks":[{"id":5,"name":3}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The created notebook is put ahead of the listed one at row 0, and its id in that row must be the
// id the fake service gave it.
TEST_F(CloudTest, ACreatedNotebookBecomesTheFirstRow) {
    bindToNotebook("Listed");
    QString msg;
    net->GetNotebooks(msg);
    ASSERT_EQ(net->CreateNotebook(QStringLiteral("Fresh"), QStringLiteral("Fresh"), msg), MRR_SUCCESS);
    mirrel::MemTable& table = net->ClientDataSetNotebooks();
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(nameAt(table, 0), QStringLiteral("Fresh"));
    EXPECT_EQ(nameAt(table, 1), QStringLiteral("Listed"));
    EXPECT_EQ(service.notebook(int(table.row(0).integer(u"id"))).name, "Fresh");
}

// The scripted answer has id and name but no description; the call still returns success, adds no
// row, and the log carries the literal exception text checked below.
TEST_F(CloudTest, ACreationAnswerWithoutDescriptionAddsNoRowButSucceeds) {
    bindToNotebook();
    service.script("user/notebooks", FakeService::Answer::reply(200, R"({"id":9,"name":"Fresh"})"));
    QString msg;
    EXPECT_EQ(net->CreateNotebook(QStringLiteral("Fresh"), QStringLiteral("Fresh"), msg), MRR_SUCCESS);
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Excpetion occures : ")));
}

// No bindToNotebook here: an account and its token are set directly so the open alone drives the
// single renew call that binds the database.
TEST_F(CloudTest, OpeningANotebookBindsTheDatabaseWithItsKeyAndToken) {
    userId = service.addAccount("reader", "pw", "Reader");
    store.token = qs(service.issueToken(userId));
    const int id = service.addNotebook(userId, "Diary", "");
    const FakeService::Notebook nb = service.notebook(id);
    QString msg;
    ASSERT_EQ(net->OpenNotebook(id, QString(), msg), MRR_SUCCESS) << msg.toStdString();
    ASSERT_EQ(store.renews.size(), 1u);
    const FakeNetStore::RenewCall& renew = store.renews[0];
    // The renewed token must be a real, long token (over 100 characters) taken from the open
    // answer.
    EXPECT_NE(renew.token, QString());
    EXPECT_GT(renew.token.size(), 100);
    EXPECT_EQ(renew.mrsession.toStdString(), nb.mrsession);
    EXPECT_EQ(renew.title, QStringLiteral("Diary"));
    EXPECT_EQ(renew.uuid.toStdString(), nb.uuid);
    EXPECT_EQ(renew.notebookId, id);
}

namespace {

// One open answer: status, whether mrsession is a valid key mask or 42 'A' characters, the uuid
// returned, and the result expected.
struct OpenCase {
    const char* name;
    int status;
    bool validMask;
    const char* uuid; // nullptr: left out of the answer
    MrActionResult result;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.name;
}

class OpeningAnswer : public CloudTest, public ::testing::WithParamInterface<OpenCase> {};

} // namespace

// The store is already bound to "bound-notebook-uuid-01" with a 140-character token, and each
// answer carries a 150-character Authorization header; in every case, including the plain 200 that
// succeeds, no renew happens and the stored token stays the old one.
TEST_P(OpeningAnswer, StoresNothingUnlessTheNotebookCanBeBound) {
    const OpenCase c = GetParam();
    store.token = QString(140, QLatin1Char('T'));
    store.notebookUuid = QStringLiteral("bound-notebook-uuid-01");
    FakeService::Json body{
        {"mrsession", c.validMask ? MrEncrypt::CreateClientRecordKeyMask().toStdString() : std::string(42, 'A')},
        {"name", "Diary"},
        {"id", 5}};
    if (c.uuid)
        body["uuid"] = c.uuid;
    service.script("user/notebooks/open",
                   FakeService::Answer::reply(c.status, body.dump()).header("Authorization", std::string(150, 'N')));
    QString msg;
    EXPECT_EQ(net->OpenNotebook(5, QString(), msg), c.result);
    EXPECT_TRUE(store.renews.empty());
    EXPECT_EQ(store.token, QString(140, QLatin1Char('T')));
}

// A wrong-length mask or a missing uuid is an error, a different notebook's uuid asks for a
// message, 200 instead of 202 succeeds, and 403 asks for a new sign-in.
INSTANTIATE_TEST_SUITE_P(
    Answers, OpeningAnswer,
    ::testing::Values(OpenCase{"MaskOfWrongLength", 202, false, "bound-notebook-uuid-01", MRR_SHOW_ERROR},
                      OpenCase{"NoUuid", 202, true, nullptr, MRR_SHOW_ERROR},
                      OpenCase{"AnotherNotebook", 202, true, "other-notebook-uuid-02", MRR_PROCESS_MESSAGE},
                      OpenCase{"Plain200", 200, true, "bound-notebook-uuid-01", MRR_SUCCESS},
                      OpenCase{"Forbidden", 403, true, "bound-notebook-uuid-01", MRR_NEED_RELOGIN}),
    [](const auto& info) { return std::string(info.param.name); });
