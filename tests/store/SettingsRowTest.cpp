// The settings row: its calculated fields, the sign-in state, recording sign-ins and notebooks, clearing the
// sync information all or nothing, and the needs-sync flag raised from another thread.
#include "StoreFixture.h"
#include "sql/SqlError.h"
#include "text/CommaText.h"

#include <QCoreApplication>

#include <thread>

namespace {

using mirrel::MemTable;

// A 101-character token is the shortest the sign-in state counts; the cases below show 100
// characters still count as signed out.
const QString kToken = QString(101, QLatin1Char('T'));

class SettingsRow : public StoreTest {
  protected:
    MemTable& config() { return db.FDQueryConfig(); }
    // Reads one configs column from the file as text; name is pasted into the SQL as it stands.
    QString column(const char* name) {
        return sql().scalar(QStringLiteral("SELECT %1 FROM configs").arg(QLatin1String(name))).toString();
    }
    // Reopens after the update so the in-memory settings row is read again from the file.
    void setConfig(const QString& assignments) {
        sql().execute(QStringLiteral("UPDATE configs SET ") + assignments + QLatin1Char(';'));
        reopen();
    }
    // A database signed in, bound to notebook 3 and in step with the server, with uploaded records.
    void bind() {
        // Two uploaded records and one tombstone give the clearing tests sync data that must
        // disappear.
        insert({.sid = 5, .synced = 1});
        insert({.sid = 6, .synced = 1});
        sql().execute(QStringLiteral("INSERT INTO deletes (sid) VALUES (9);"));
        sql().execute(QStringLiteral("UPDATE configs SET user_id=7, mrtoken=:token, nickname='Ann', notebook_id=3, "
                                     "notebook_uuid='UUID-A', notebook_title='Notes', synced=1, synced_at=99;"),
                      {{QStringLiteral(":token"), kToken}});
        reopen();
    }
};

struct StateCase {
    int tokenLength;
    int notebookId;
    MrServerLoginState state;
    bool logined;
    bool hasSyncInfo;
};

class SignInState : public SettingsRow, public ::testing::WithParamInterface<StateCase> {};

// logined is true for any non-empty token, e.g. 20 characters, while the state needs more than
// 100; has_sync_info is false in every case whose notebook id is 0 or negative.
TEST_P(SignInState, CountsOnlyATokenLongerThan100) {
    const auto c = GetParam();
    sql().execute(QStringLiteral("UPDATE configs SET mrtoken=:token, notebook_id=:notebook;"),
                  {{QStringLiteral(":token"), QString(c.tokenLength, QLatin1Char('t'))},
                   {QStringLiteral(":notebook"), c.notebookId}});
    reopen();
    EXPECT_EQ(db.GetServerLoginState(), c.state);
    EXPECT_EQ(config().boolean(u"logined"), c.logined);
    EXPECT_EQ(config().boolean(u"has_sync_info"), c.hasSyncInfo);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tokens, SignInState, ::testing::Values(
    StateCase{0, 0, MrServerUnLogin, false, false},
    StateCase{20, 5, MrServerUnLogin, true, true},
    StateCase{100, 5, MrServerUnLogin, true, true},
    StateCase{101, 0, MrServerLogined, true, false},
    StateCase{101, -3, MrServerLogined, true, false},
    StateCase{101, 5, MrServerLoginedAndSelectedNotebook, true, true},
    StateCase{400, 5, MrServerLoginedAndSelectedNotebook, true, true}));
// clang-format on

struct CheckDueCase {
    int synced;
    int tokenLength;
    int notebookId;
    bool due;
};

class CheckDue : public SettingsRow, public ::testing::WithParamInterface<CheckDueCase> {};

// Each false case changes one thing from the first: synced 0, notebook 0, or a 100-character
// token.
TEST_P(CheckDue, OnlyForABoundDatabaseInStepWithTheServer) {
    const auto c = GetParam();
    sql().execute(QStringLiteral("UPDATE configs SET synced=:synced, mrtoken=:token, notebook_id=:notebook;"),
                  {{QStringLiteral(":synced"), c.synced},
                   {QStringLiteral(":token"), QString(c.tokenLength, QLatin1Char('t'))},
                   {QStringLiteral(":notebook"), c.notebookId}});
    reopen();
    EXPECT_EQ(db.IsNeedGetSyncFlag(), c.due);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(States, CheckDue, ::testing::Values(
    CheckDueCase{1, 101, 5, true},
    CheckDueCase{0, 101, 5, false},
    CheckDueCase{1, 101, 0, false},
    CheckDueCase{1, 100, 5, false}));
// clang-format on

TEST_F(SettingsRow, CalculatedFieldsOfTheRow) {
    // A fresh database has never synced: no synced_at text and to_sync raised.
    EXPECT_EQ(config().text(u"synced_at_str"), QString());
    EXPECT_TRUE(config().boolean(u"to_sync"));
    EXPECT_EQ(config().text(u"created_at_str"), FormatUnixTime(quint32(config().integer(u"created_at"))));
    // With synced set to 1, to_sync is lowered, so to_sync follows the synced column.
    setConfig(QStringLiteral("synced_at=1700000000, synced=1"));
    EXPECT_EQ(config().text(u"synced_at_str"), FormatUnixTime(1700000000));
    EXPECT_FALSE(config().boolean(u"to_sync"));
}

TEST_F(SettingsRow, SyncFlagIsRaisedAndLoweredInTheFile) {
    // false writes synced 1, true writes 0, to both the file and the row.
    db.ShowSyncFlag(false);
    EXPECT_EQ(configSynced(), 1);
    EXPECT_FALSE(config().boolean(u"to_sync"));
    db.ShowSyncFlag(true);
    EXPECT_EQ(configSynced(), 0);
    EXPECT_TRUE(config().boolean(u"to_sync"));
    // After the data set is closed, raising the flag does not throw, and the state reads as signed
    // out with no sync due.
    db.CloseDataSet();
    db.ShowSyncFlag(true);
    EXPECT_EQ(db.GetServerLoginState(), MrServerUnLogin);
    EXPECT_FALSE(db.IsNeedGetSyncFlag());
}

TEST_F(SettingsRow, SyncFlagFromAnotherThreadIsAppliedOnTheDataModulesThread) {
    // argc and argv are declared ahead of app so they stay valid for the whole life of the
    // QCoreApplication, whose queued events processEvents runs.
    int argc = 1;
    char name[] = "store_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    markAllSynced();
    // The session value tags the queued flag with the database that was open when it was sent.
    const quint64 session = db.DatabaseSession();

    // join makes sure the queued call has returned before the checks, so any change seen later
    // comes from processEvents.
    std::thread([this, session] { db.QueueShowSyncFlag(true, session); }).join();
    // The calling thread touched nothing.
    EXPECT_EQ(configSynced(), 1);
    EXPECT_EQ(config().integer(u"synced"), 1);
    // The queued work runs here, on the test's thread, and then file and row both read 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(configSynced(), 0);
    EXPECT_EQ(config().integer(u"synced"), 0);

    // A flag meant for a database that has been closed since is dropped.
    markAllSynced();
    std::thread([this, session] { db.QueueShowSyncFlag(true, session); }).join();
    QCoreApplication::processEvents();
    // The flag stays at 1 after processing, so the second queued request changed nothing.
    EXPECT_EQ(configSynced(), 1);
}

TEST_F(SettingsRow, DatabaseSessionChangesWithEveryOpeningAndClosing) {
    // Three values are taken, open, closed and reopened, and each pair must differ.
    const quint64 first = db.DatabaseSession();
    db.CloseDataSet();
    const quint64 closed = db.DatabaseSession();
    ASSERT_EQ(db.OpenDatabase(path, QString()), MRR_SUCCESS);
    EXPECT_NE(first, closed);
    EXPECT_NE(closed, db.DatabaseSession());
    EXPECT_NE(first, db.DatabaseSession());
}

// --- Sign-in ---

struct LoginCase {
    const char* name;
    int storedUser;
    int notebookId;
    MrActionResult result;
    const char16_t* message;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class SignIn : public SettingsRow, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SignIn, StoresTheAccountUnlessAnotherSignedInBefore) {
    const auto c = GetParam();
    // The stored user and notebook decide the outcome; nickname 'old' shows whether Login
    // overwrote it.
    setConfig(QStringLiteral("user_id=%1, notebook_id=%2, nickname='old'").arg(c.storedUser).arg(c.notebookId));
    // Nicknames are the users' own: commas, quotes and blanks included. Tokens may exceed the column size.
    const QString nickname = QStringLiteral("Ann, \"the\" Smith");
    const QString token = QString(300, QLatin1Char('k'));
    // The starting text shows which results leave message alone: selecting a notebook keeps it,
    // opening the bound notebook writes its id "12".
    QString message = QStringLiteral("untouched");

    // A different stored user, 8, yields MRR_PROCESS_MESSAGE with user id, nickname and token
    // packed into message and nothing written.
    EXPECT_EQ(db.Login(7, token, nickname, message), c.result);
    if (c.result == MRR_PROCESS_MESSAGE) {
        EXPECT_EQ(mirrel::splitCommaText(message), (QStringList{QStringLiteral("7"), nickname, token}));
        EXPECT_EQ(column("user_id"), QString::number(c.storedUser));
        EXPECT_EQ(column("nickname"), QStringLiteral("old"));
        EXPECT_EQ(column("mrtoken"), QString());
        return;
    }
    EXPECT_EQ(message, QString::fromUtf16(c.message));
    EXPECT_EQ(column("user_id"), QStringLiteral("7"));
    EXPECT_EQ(column("nickname"), nickname);
    EXPECT_EQ(column("mrtoken"), token);
    // The store's own copies of the token and nickname follow the file.
    EXPECT_EQ(db.mrtoken(), token);
    EXPECT_EQ(db.nickname(), nickname);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Accounts, SignIn, ::testing::Values(
    LoginCase{"none_stored", 0, 0, MRR_SELECT_NOTEBOOK, u"untouched"},
    LoginCase{"same_account", 7, 0, MRR_SELECT_NOTEBOOK, u"untouched"},
    LoginCase{"same_account_bound", 7, 12, MRR_OPEN_NOTEBOOK, u"12"},
    LoginCase{"negative_notebook", 7, -1, MRR_SELECT_NOTEBOOK, u"untouched"},
    LoginCase{"another_account", 8, 12, MRR_PROCESS_MESSAGE, u""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct NotebookCase {
    const char* name;
    const char* storedUuid;
    MrActionResult result;
};

void PrintTo(const NotebookCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenedNotebook : public SettingsRow, public ::testing::WithParamInterface<NotebookCase> {};

TEST_P(OpenedNotebook, IsStoredUnlessTheDatabaseBelongsToAnother) {
    const auto c = GetParam();
    setConfig(QStringLiteral("notebook_uuid='%1'").arg(QLatin1String(c.storedUuid)));
    // The 43-character mask is passed as the session and checked in the mrsession column.
    const QString mask = QString(43, QLatin1Char('m'));
    // The uuid comparison respects case: "uuid-a" counts as another notebook, and then neither the
    // notebook nor the token is written, so the state stays signed out.
    EXPECT_EQ(db.RenewConfig(kToken, mask, QStringLiteral("Title"), QStringLiteral("UUID-A"), 4), c.result);
    const bool stored = c.result == MRR_SUCCESS;
    EXPECT_EQ(column("notebook_id"), stored ? QStringLiteral("4") : QStringLiteral("0"));
    EXPECT_EQ(column("notebook_title"), stored ? QStringLiteral("Title") : QString());
    EXPECT_EQ(column("mrsession") == mask, stored);
    EXPECT_EQ(column("mrtoken"), stored ? kToken : QString());
    EXPECT_EQ(column("notebook_uuid"), stored ? QStringLiteral("UUID-A") : QString::fromLatin1(c.storedUuid));
    // In both outcomes the in-memory row agrees with the file.
    EXPECT_EQ(config().text(u"notebook_uuid"), column("notebook_uuid"));
    EXPECT_EQ(db.GetServerLoginState(), stored ? MrServerLoginedAndSelectedNotebook : MrServerUnLogin);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Notebooks, OpenedNotebook, ::testing::Values(
    NotebookCase{"none_bound", "", MRR_SUCCESS},
    NotebookCase{"same", "UUID-A", MRR_SUCCESS},
    NotebookCase{"another", "UUID-B", MRR_PROCESS_MESSAGE},
    NotebookCase{"another_case", "uuid-a", MRR_PROCESS_MESSAGE}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SettingsRow, NotebookThatCannotBeStoredIsReported) {
    // The trigger aborts any update of configs, so storing the notebook fails.
    sql().execute(QStringLiteral("CREATE TRIGGER full_disk BEFORE UPDATE ON configs BEGIN "
                                 "SELECT RAISE(ABORT, 'disk full'); END;"));
    // The failure is returned as MRR_UNKNOWN_ERROR, and the row is left out of edit with its old
    // notebook id both in memory and on disk.
    EXPECT_EQ(db.RenewConfig(kToken, QString(), QStringLiteral("Title"), QStringLiteral("UUID-A"), 4),
              MRR_UNKNOWN_ERROR);
    EXPECT_FALSE(config().isEditing());
    EXPECT_EQ(config().integer(u"notebook_id"), 0);
    EXPECT_EQ(column("notebook_id"), QStringLiteral("0"));
}

// Only the token goes: the notebook id, title and last sync time stay, but has_sync_info turns
// false along with logined.
TEST_F(SettingsRow, LogoutClearsOnlyTheToken) {
    bind();
    db.Logout();
    EXPECT_EQ(column("mrtoken"), QString());
    EXPECT_FALSE(config().boolean(u"logined"));
    EXPECT_FALSE(config().boolean(u"has_sync_info"));
    EXPECT_EQ(config().integer(u"notebook_id"), 3);
    EXPECT_EQ(config().text(u"notebook_title"), QStringLiteral("Notes"));
    EXPECT_EQ(config().text(u"synced_at_str"), FormatUnixTime(99));
    EXPECT_EQ(db.GetServerLoginState(), MrServerUnLogin);
}

// --- Clearing the sync information ---

struct ClearCase {
    const char* name;
    // clear runs one of the three operations on the store; userId, nickname and tokenKept give the
    // expected account columns afterwards.
    std::function<void(TdmDb&)> clear;
    const char* userId;
    const char* nickname;
    bool tokenKept;
};

void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << c.name;
}

class ClearSyncInformation : public SettingsRow, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearSyncInformation, MakesEveryRecordNewAndUnsent) {
    const auto c = GetParam();
    // bind leaves two records with sids 5 and 6, tombstone 9 and notebook 3, all of which the
    // clearing must undo.
    bind();
    c.clear(db);

    // Every record loses its sid and its synced mark, so all of them will be uploaded as new.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records WHERE sid<>0 OR synced<>0")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM deletes")), 0);
    EXPECT_EQ(column("user_id"), QString::fromLatin1(c.userId));
    EXPECT_EQ(column("nickname"), QString::fromLatin1(c.nickname));
    EXPECT_EQ(column("mrtoken").isEmpty(), !c.tokenKept);
    EXPECT_EQ(column("notebook_id"), QStringLiteral("0"));
    EXPECT_EQ(column("synced_at"), QStringLiteral("0"));
    EXPECT_EQ(column("notebook_title"), QString());
    EXPECT_EQ(column("notebook_uuid"), QString());
    EXPECT_EQ(column("mrsession"), QString());
    EXPECT_TRUE(config().boolean(u"to_sync"));
    EXPECT_EQ(config().text(u"mrsession"), QString());
    // The list shows what the file holds: a record deleted now leaves no tombstone for the old notebook.
    EXPECT_EQ(db.FDQueryHeaders().integer(u"sid"), 0);
    db.DeleteRecord();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM deletes")), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Operations, ClearSyncInformation, ::testing::Values(
    ClearCase{"another_account", [](TdmDb& db) { db.RenewUserInfo(8, QStringLiteral("Bob"), kToken); },
              "8", "Bob", true},
    ClearCase{"notebook", [](TdmDb& db) { db.RemoveLoginInfo(false); }, "7", "Ann", true},
    ClearCase{"notebook_and_account", [](TdmDb& db) { db.RemoveLoginInfo(true); }, "0", "Ann", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SettingsRow, ClearingThatFailsMidwayChangesNothing) {
    bind();
    // The trigger makes the record updates fail after the clearing has begun, so the whole
    // operation must roll back.
    sql().execute(QStringLiteral("CREATE TRIGGER full_disk BEFORE UPDATE ON records BEGIN "
                                 "SELECT RAISE(ABORT, 'disk full'); END;"));
    // The error comes out as SqlError, with no transaction left open and the file, the row and the
    // sign-in state as they were.
    EXPECT_THROW(db.RenewUserInfo(8, QStringLiteral("Bob"), kToken), mirrel::SqlError);
    EXPECT_FALSE(sql().inTransaction());
    EXPECT_EQ(column("user_id"), QStringLiteral("7"));
    EXPECT_EQ(column("notebook_id"), QStringLiteral("3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM deletes")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records WHERE sid<>0")), 2);
    EXPECT_FALSE(config().isEditing());
    EXPECT_EQ(config().integer(u"user_id"), 7);
    EXPECT_EQ(config().text(u"nickname"), QStringLiteral("Ann"));
    EXPECT_EQ(db.GetServerLoginState(), MrServerLoginedAndSelectedNotebook);

    // Clearing the account as well fails the same way, and the token stays both in the file and in
    // the row.
    EXPECT_THROW(db.RemoveLoginInfo(true), mirrel::SqlError);
    EXPECT_EQ(column("mrtoken"), kToken);
    EXPECT_EQ(config().text(u"mrtoken"), kToken);
}

TEST_F(SettingsRow, NoNotebooksFlagOfTheInterfaceStateRow) {
    // The flag lives in the interface-state row and follows each call.
    db.SetNoNotebooks(true);
    EXPECT_TRUE(db.ClientDataSetUi().boolean(u"no_notebooks"));
    db.SetNoNotebooks(false);
    EXPECT_FALSE(db.ClientDataSetUi().boolean(u"no_notebooks"));
}

} // namespace
