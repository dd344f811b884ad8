// The record edit buffer: what a save writes and when it keeps a snapshot, the history and its restore,
// record passwords over the record and its snapshots, and a buffer that writes nothing it should not.
#include "MrEncrypt.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <functional>

namespace {

using mirrel::MemTable;

// With no password the field is stored as plain text and is returned unchanged. Otherwise it is
// decoded, and the compression flag must match the field's encoding: true for doc, false for the
// link fields.
QString decode(const QString& stored, const QString& password, bool compressed) {
    return password.isEmpty() ? stored : MrEncrypt::EncodeRecordContent(stored, password, false, compressed);
}

class RecordBuffer : public StoreTest {
  protected:
    // A record with a login and link password, saved once per text under the record password.
    qint64 saveVersions(const QString& password, const QStringList& texts) {
        // Each call starts its own new record in the buffer, so the id returned is the id of this
        // record.
        db.AddRecord();
        buffer().setValue(u"url_account", QStringLiteral("me"));
        buffer().setValue(u"url_password", QStringLiteral("link secret"));
        // The password is set before the first save, so every version, and every snapshot it
        // leaves, is stored encoded.
        db.ResetRecordPassword(password, QStringLiteral("tip"));
        for (const QString& text : texts) {
            buffer().setValue(u"doc", text);
            // SaveRecord(true) writes the record and keeps the buffer editing. Each changed text
            // leaves one snapshot, and the clock step gives each snapshot its own time.
            db.SaveRecord(true);
            clock.advance(1);
        }
        // SaveRecord(false) ends editing. It writes no further snapshot, because the text has not
        // changed since the last save.
        db.SaveRecord(false);
        return buffer().integer(u"id");
    }
};

// --- What a save writes ---

struct NewCase {
    const char* name;
    const char16_t* doc;
    const char16_t* typedLink;
    // The link expected in the row. A typed link wins. Otherwise it is the doc's first line when
    // that line has a scheme followed by "://", in any letter case. "http:x" has no "//", so it
    // gives no link.
    const char16_t* link;
};

void PrintTo(const NewCase& c, std::ostream* os) {
    *os << c.name;
}

class NewRecord : public RecordBuffer, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewRecord, IsWrittenWholeWithOneSnapshot) {
    const auto c = GetParam();
    const QString doc = QString::fromUtf16(c.doc);
    db.AddRecord();
    buffer().setValue(u"doc", doc);
    buffer().setValue(u"url", QString::fromUtf16(c.typedLink));
    db.SaveRecord(true);

    // The id is assigned by the first save and read back from the buffer.
    const qint64 id = buffer().integer(u"id");
    ASSERT_GT(id, 0);
    const RecordRow row = stored(id);
    EXPECT_EQ(row.doc, doc);
    EXPECT_EQ(row.title, MrEncrypt::GetTitleFromDoc(doc));
    EXPECT_EQ(row.url, QString::fromUtf16(c.link));
    // The buffer is updated to hold the link that was actually written.
    EXPECT_EQ(buffer().text(u"url"), row.url);
    EXPECT_EQ(row.created_at, clock.now());
    EXPECT_EQ(row.visited_at, clock.now());
    // A new record is unsynced, with synced and sid both zero, and the config is marked unsynced
    // as well.
    EXPECT_EQ(row.synced, 0);
    EXPECT_EQ(row.sid, 0);
    EXPECT_EQ(configSynced(), 0);
    // The first content save of a new record leaves exactly one snapshot.
    EXPECT_EQ(snapshots(id), 1);
    // The list shows the new record and makes it current.
    EXPECT_EQ(db.FDQueryHeaders().integer(u"id"), id);
    EXPECT_EQ(db.FDQueryHeaders().text(u"title"), row.title);

    // The buffer now equals the row: saving it again is no content change.
    db.SaveRecord(false);
    EXPECT_EQ(snapshots(id), 1);
    EXPECT_EQ(stored(id).url, row.url);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, NewRecord, ::testing::Values(
    NewCase{"note", u"# Shopping\nmilk", u"", u""},
    NewCase{"address", u"https://example.com/a\nread later", u"", u"https://example.com/a"},
    NewCase{"address_in_capitals", u"HTTPS://EXAMPLE.COM", u"", u"HTTPS://EXAMPLE.COM"},
    NewCase{"other_scheme", u"ssh://host", u"", u"ssh://host"},
    NewCase{"no_scheme", u"http:x", u"", u""},
    NewCase{"typed_link_kept", u"https://a.example", u"https://b.example", u"https://b.example"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct EditCase {
    const char* name;
    // Applied to the open record before the save. Tags, hint and favourite change the record
    // without adding a snapshot. Text, link, login and link password add exactly one.
    std::function<void(TdmDb&)> edit;
    int snapshotsAdded;
    bool marksChanged;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedEdit : public RecordBuffer, public ::testing::WithParamInterface<EditCase> {};

TEST_P(SavedEdit, KeepsASnapshotForContentOnlyAndMarksEveryChange) {
    const auto c = GetParam();
    const qint64 id = saveNew(QStringLiteral("# Title\nbody"));
    // Everything is marked synced first, so a cleared flag can only come from this edit.
    markAllSynced();
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    // The clock step shows that visited_at is stamped at the save, even in the "unchanged" case.
    clock.advance(60);
    c.edit(db);
    db.SaveRecord(true);

    const RecordRow row = stored(id);
    EXPECT_EQ(snapshots(id), 1 + c.snapshotsAdded);
    EXPECT_EQ(row.synced, c.marksChanged ? 0 : 1);
    EXPECT_EQ(configSynced(), c.marksChanged ? 0 : 1);
    EXPECT_EQ(row.visited_at, clock.now());
    // SaveRecord(true) leaves the buffer in edit mode.
    EXPECT_TRUE(buffer().isEditing());
}

// Writes a field of the record data set directly by name, the way an editor would.
void set(TdmDb& db, const char16_t* field, const QVariant& value) {
    db.ClientDataSetRecord().setValue(QStringView(field), value);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Edits, SavedEdit, ::testing::Values(
    EditCase{"unchanged", [](TdmDb&) {}, 0, false},
    EditCase{"tags", [](TdmDb& db) { db.AddRecordTag(QStringLiteral("x")); }, 0, true},
    EditCase{"hint", [](TdmDb& db) { set(db, u"password_tip", QStringLiteral("hint")); }, 0, true},
    EditCase{"favourite", [](TdmDb& db) { set(db, u"favorited", true); }, 0, true},
    EditCase{"text", [](TdmDb& db) { set(db, u"doc", QStringLiteral("# Title\nchanged")); }, 1, true},
    EditCase{"link", [](TdmDb& db) { set(db, u"url", QStringLiteral("https://a.example")); }, 1, true},
    EditCase{"login", [](TdmDb& db) { set(db, u"url_account", QStringLiteral("me")); }, 1, true},
    EditCase{"link_password", [](TdmDb& db) { set(db, u"url_password", QStringLiteral("pw")); }, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RecordBuffer, TextChangeWritesTheNewTitle) {
    const qint64 id = saveNew(QStringLiteral("# Old\nbody"));
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    buffer().setValue(u"doc", QStringLiteral("# New\nbody"));
    db.SaveRecord(false);
    // A text change rewrites the stored title and the title shown in the list.
    EXPECT_EQ(stored(id).title, MrEncrypt::GetTitleFromDoc(QStringLiteral("# New\nbody")));
    EXPECT_EQ(db.FDQueryHeaders().text(u"title"), stored(id).title);
}

TEST_F(RecordBuffer, EmptyTextIsNotWrittenButTheBufferIsPosted) {
    db.AddRecord();
    // A new record with no text is not inserted, but the buffer still leaves edit mode.
    db.SaveRecord(false);
    EXPECT_FALSE(buffer().isEditing());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 0);
}

TEST_F(RecordBuffer, LoadedValuesLongerThanTheInputLimitsStayWhole) {
    const qint64 id = insert({});
    // SQLite's printf with %.Nc repeats the character N times. This makes every field longer than
    // an editor would accept; for example, the tags become 150 'x', a comma and 150 'y'.
    sql().execute(QStringLiteral("UPDATE records SET url=printf('https://%.300c','u'), url_account=printf('%.100c',"
                                 "'a'), url_password=printf('%.100c','p'), password_tip=printf('%.30c','t'), "
                                 "tags=printf('%.150c','x')||','||printf('%.150c','y'), synced=1;"));
    reopen();
    const RecordRow before = stored(id);
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    EXPECT_EQ(buffer().text(u"url"), before.url);
    db.SaveRecord(false);

    RecordRow after = stored(id);
    after.visited_at = before.visited_at;
    EXPECT_EQ(after.url, before.url);
    EXPECT_EQ(after.url_account, before.url_account);
    EXPECT_EQ(after.url_password, before.url_password);
    EXPECT_EQ(after.password_tip, before.password_tip);
    EXPECT_EQ(after.tags, before.tags);
    // Loading and saving such values unchanged must not mark the record changed or add a snapshot,
    // since the inserted row started with none.
    EXPECT_EQ(after.synced, 1);
    EXPECT_EQ(snapshots(id), 0);
}

// --- History ---

TEST_F(RecordBuffer, SevenTextChangesLeaveTheSixNewest) {
    db.AddRecord();
    // Seven text versions, each saved with a distinct time.
    for (int version = 1; version <= 7; ++version) {
        buffer().setValue(u"doc", QStringLiteral("version %1").arg(version));
        db.SaveRecord(true);
        clock.advance(10);
    }
    const qint64 id = buffer().integer(u"id");
    // LocateHistoryRecord returns the number of snapshots. Only six are kept, so version 1 is
    // dropped.
    ASSERT_EQ(db.LocateHistoryRecord(), 6);
    const MemTable& history = db.FDQueryHistory();
    // Rows run oldest first, and the newest row matches the stored text.
    EXPECT_EQ(history.row(0).text(u"doc"), QStringLiteral("version 2"));
    EXPECT_EQ(history.row(5).text(u"doc"), QStringLiteral("version 7"));
    EXPECT_EQ(history.row(5).text(u"doc"), stored(id).doc);
    EXPECT_LT(history.row(0).integer(u"created_at"), history.row(5).integer(u"created_at"));
    // The display string is the formatted value of the row's own created_at.
    EXPECT_EQ(history.row(0).text(u"created_at_str"), FormatUnixTime(quint32(history.row(0).integer(u"created_at"))));
}

TEST_F(RecordBuffer, NewRecordHasNoHistory) {
    saveNew(QStringLiteral("another record's text"));
    db.AddRecord();
    // Another record's snapshots exist, yet a new, unsaved record finds none.
    EXPECT_EQ(db.LocateHistoryRecord(), 0);
}

TEST_F(RecordBuffer, RestorePutsTheSnapshotBackAndMarksTheRecordChanged) {
    db.AddRecord();
    for (const char* text : {"# one", "# two", "# three"}) {
        buffer().setValue(u"doc", QString::fromLatin1(text));
        db.SaveRecord(true);
    }
    // The tag is added after the text saves, so it adds no snapshot but must survive the restore.
    db.AddRecordTag(QStringLiteral("kept"));
    db.SaveRecord(false);
    const qint64 id = buffer().integer(u"id");
    const qint64 other = saveNew(QStringLiteral("other"));
    markAllSynced();
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    ASSERT_EQ(db.LocateHistoryRecord(), 3);

    // The index counts from 1 over the three snapshots, so 0 and 4 fall outside it. Neither
    // changes the text or the sync flags.
    db.RestoreFromBackups(0);
    db.RestoreFromBackups(4);
    EXPECT_EQ(stored(id).doc, QStringLiteral("# three"));
    EXPECT_EQ(configSynced(), 1);

    // Index 1 is the oldest snapshot. Restoring it replaces the text and title but keeps the tags.
    db.RestoreFromBackups(1);
    const RecordRow row = stored(id);
    EXPECT_EQ(row.doc, QStringLiteral("# one"));
    EXPECT_EQ(row.title, MrEncrypt::GetTitleFromDoc(QStringLiteral("# one")));
    EXPECT_EQ(row.tags, QStringLiteral("kept"));
    // Only the restored record is marked unsynced, the config with it. The restore adds no
    // snapshot of its own.
    EXPECT_EQ(row.synced, 0);
    EXPECT_EQ(stored(other).synced, 1);
    EXPECT_EQ(configSynced(), 0);
    EXPECT_EQ(snapshots(id), 3);
    EXPECT_EQ(db.FDQueryHeaders().integer(u"id"), id);
    EXPECT_EQ(db.FDQueryHeaders().text(u"title"), row.title);
    // Reloading the current record with no password shows the restored text in the buffer.
    ASSERT_EQ(db.GetRecord(QString()), MRR_SUCCESS);
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("# one"));
}

// --- Record passwords ---

struct OpenCase {
    const char* name;
    const char16_t* recordPassword;
    const char16_t* given;
    MrActionResult expected;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenWithPassword : public RecordBuffer, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenWithPassword, LoadsThePlainRecordOnlyForThePassword) {
    const auto c = GetParam();
    const QString recordPassword = QString::fromUtf16(c.recordPassword);
    const qint64 id = saveVersions(recordPassword, {QStringLiteral("secret text")});
    reopen();
    // The buffer holds an empty new record, so a failed open can be seen leaving it empty.
    db.AddRecord();
    const qint64 visitedBefore = stored(id).visited_at;
    clock.advance(100);

    EXPECT_EQ(openRecord(id, QString::fromUtf16(c.given)), c.expected);
    // A refused open neither stamps visited_at nor loads anything into the buffer.
    if (c.expected != MRR_SUCCESS) {
        EXPECT_EQ(stored(id).visited_at, visitedBefore);
        EXPECT_EQ(buffer().integer(u"id"), 0);
        EXPECT_EQ(buffer().text(u"doc"), QString());
        return;
    }
    EXPECT_EQ(stored(id).visited_at, clock.now());
    EXPECT_EQ(buffer().integer(u"id"), id);
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("secret text"));
    EXPECT_EQ(buffer().text(u"url_account"), QStringLiteral("me"));
    EXPECT_EQ(buffer().text(u"url_password"), QStringLiteral("link secret"));
    // An opened record holds its password in plain text in the buffer.
    EXPECT_EQ(buffer().text(u"password"), recordPassword);
    EXPECT_TRUE(buffer().isEditing());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passwords, OpenWithPassword, ::testing::Values(
    OpenCase{"right", u"pässword", u"pässword", MRR_SUCCESS},
    OpenCase{"wrong", u"pässword", u"password", MRR_INVALID_PWD},
    OpenCase{"empty", u"pässword", u"", MRR_INVALID_PWD},
    OpenCase{"any_for_a_record_without_one", u"", u"anything", MRR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct PasswordChange {
    const char* name;
    const char16_t* from;
    const char16_t* to;
};

void PrintTo(const PasswordChange& c, std::ostream* os) {
    *os << c.name;
}

class RecordPasswordChange : public RecordBuffer, public ::testing::WithParamInterface<PasswordChange> {};

// Every stored version, the record and its snapshots, follows the record password.
TEST_P(RecordPasswordChange, ReencodesTheRecordAndEverySnapshot) {
    const QString from = QString::fromUtf16(GetParam().from);
    const QString to = QString::fromUtf16(GetParam().to);
    const qint64 id = saveVersions(from, {QStringLiteral("version 1"), QStringLiteral("version 2")});
    markAllSynced();
    ASSERT_EQ(openRecord(id, from), MRR_SUCCESS);
    ASSERT_EQ(db.ResetRecordPassword(to, QStringLiteral("new tip")), MRR_SUCCESS);
    db.SaveRecord(false);

    const RecordRow row = stored(id);
    // The stored mask is empty exactly when the new password is empty.
    EXPECT_EQ(row.password_checksum.isEmpty(), to.isEmpty());
    EXPECT_EQ(row.password_tip, QStringLiteral("new tip"));
    EXPECT_EQ(row.synced, 0);
    if (!to.isEmpty()) {
        EXPECT_TRUE(MrEncrypt::CheckPasswordWithMask(to, row.password_checksum));
        // Under a password, the text and both link fields are stored in encoded form.
        EXPECT_NE(row.doc, QStringLiteral("version 2"));
        EXPECT_NE(row.url_account, QStringLiteral("me"));
        EXPECT_NE(row.url_password, QStringLiteral("link secret"));
    }
    EXPECT_EQ(decode(row.doc, to, true), QStringLiteral("version 2"));
    EXPECT_EQ(decode(row.url_account, to, false), QStringLiteral("me"));

    // There are three snapshots: two from the two texts, and one from the save that re-encoded the
    // record under the new password.
    ASSERT_EQ(db.LocateHistoryRecord(), 3);
    const QStringList texts{QStringLiteral("version 1"), QStringLiteral("version 2"), QStringLiteral("version 2")};
    for (int i = 0; i < 3; ++i) {
        const mirrel::MemRow snapshot = db.FDQueryHistory().row(i);
        SCOPED_TRACE(i);
        // Every snapshot takes the record's new mask and hint.
        EXPECT_EQ(snapshot.text(u"password_checksum"), row.password_checksum);
        EXPECT_EQ(snapshot.text(u"password_tip"), QStringLiteral("new tip"));
        EXPECT_EQ(decode(snapshot.text(u"doc"), to, true), texts[i]);
        EXPECT_EQ(decode(snapshot.text(u"url_password"), to, false), QStringLiteral("link secret"));
        if (!to.isEmpty()) {
            EXPECT_NE(snapshot.text(u"doc"), texts[i]);
        }
        if (!to.isEmpty() && !from.isEmpty()) {
            // Once the password has changed, the old password no longer matches any snapshot.
            EXPECT_FALSE(MrEncrypt::CheckPasswordWithMask(from, snapshot.text(u"password_checksum")));
        }
    }
    reopen();
    // After reopening the file, only the new password opens the record, and it gives back the
    // latest text.
    EXPECT_EQ(openRecord(id, to), MRR_SUCCESS);
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("version 2"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passwords, RecordPasswordChange, ::testing::Values(
    PasswordChange{"set", u"", u"new 密码"},
    PasswordChange{"changed", u"old", u"new"},
    PasswordChange{"removed", u"old", u""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RecordBuffer, SavingUnderTheSamePasswordIsNoContentChange) {
    const qint64 id = saveVersions(QStringLiteral("pw"), {QStringLiteral("text")});
    markAllSynced();
    ASSERT_EQ(openRecord(id, QStringLiteral("pw")), MRR_SUCCESS);
    const QString maskBefore = stored(id).password_checksum;
    db.SaveRecord(false);
    const RecordRow row = stored(id);
    // Saving again under the same password adds no snapshot and does not mark the record changed.
    EXPECT_EQ(snapshots(id), 1);
    EXPECT_EQ(row.synced, 1);
    // A fresh mask at every save, of the same password.
    EXPECT_NE(row.password_checksum, maskBefore);
    EXPECT_TRUE(MrEncrypt::CheckPasswordWithMask(QStringLiteral("pw"), row.password_checksum));
}

TEST_F(RecordBuffer, ResetRecordPasswordTakesAnewPasswordOnly) {
    db.AddRecord();
    ASSERT_EQ(db.ResetRecordPassword(QStringLiteral("pw"), QStringLiteral("a hint longer than twenty")), MRR_SUCCESS);
    // The hint is cut to 20 characters: "a hint longer than t".
    EXPECT_EQ(buffer().text(u"password_tip"), QStringLiteral("a hint longer than t"));
    // The same password again: the hint is not taken either.
    ASSERT_EQ(db.ResetRecordPassword(QStringLiteral("pw"), QStringLiteral("other")), MRR_SUCCESS);
    EXPECT_EQ(buffer().text(u"password_tip"), QStringLiteral("a hint longer than t"));
    // Cut, the password would no longer be the one the user typed.
    EXPECT_EQ(db.ResetRecordPassword(QString(65, QLatin1Char('p')), QString()), MRR_INVALID_INPUT);
    EXPECT_EQ(buffer().text(u"password"), QStringLiteral("pw"));
}

// --- Faults the buffer must not make ---

TEST_F(RecordBuffer, ValueTheCodecCannotEncodeStopsTheSaveWithNothingWritten) {
    const qint64 id = saveVersions(QStringLiteral("pw"), {QStringLiteral("kept")});
    const RecordRow before = stored(id);
    ASSERT_EQ(openRecord(id, QStringLiteral("pw")), MRR_SUCCESS);
    // The library reads up to the first NUL, so this non-empty text encodes to nothing.
    buffer().setValue(u"doc", QString(QChar(0)) + QStringLiteral("lost"));
    // The save throws and the buffer stays in edit mode. The row, its mask and its single snapshot
    // are left as they were.
    EXPECT_THROW(db.SaveRecord(false), mirrel::StoreError);
    EXPECT_TRUE(buffer().isEditing());
    EXPECT_EQ(stored(id).doc, before.doc);
    EXPECT_EQ(stored(id).password_checksum, before.password_checksum);
    EXPECT_EQ(snapshots(id), 1);

    db.AddRecord();
    db.ResetRecordPassword(QStringLiteral("pw"), QString());
    buffer().setValue(u"doc", QStringLiteral("new"));
    // A login of one NUL under a password encodes to nothing, so the new record must not be
    // inserted. The count stays at the one earlier record.
    buffer().setValue(u"url_account", QString(QChar(0)));
    EXPECT_THROW(db.SaveRecord(false), mirrel::StoreError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 1);
}

TEST_F(RecordBuffer, StoredValueThatDoesNotDecodeIsReportedAndChangesNothing) {
    const qint64 id = saveVersions(QStringLiteral("pw"), {QStringLiteral("text")});
    // A value that is not in encoded form, stored under a record password.
    sql().execute(QStringLiteral("UPDATE records SET url_password='!not encoded' WHERE id=:id;"),
                  {{QStringLiteral(":id"), id}});
    reopen();
    db.AddRecord();
    const qint64 visited = stored(id).visited_at;
    clock.advance(5);
    // The open fails with MRR_UNKNOWN_ERROR, leaves visited_at unstamped and loads nothing into
    // the buffer.
    EXPECT_EQ(openRecord(id, QStringLiteral("pw")), MRR_UNKNOWN_ERROR);
    EXPECT_EQ(stored(id).visited_at, visited);
    EXPECT_EQ(buffer().integer(u"id"), 0);
}

TEST_F(RecordBuffer, NeverWritesIntoAnotherDatabase) {
    const qint64 id = saveNew(QStringLiteral("first file"));
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    buffer().setValue(u"doc", QStringLiteral("edited"));

    // Locked, then another file opened in its place: its record 1 is a different record.
    db.CloseDataSet();
    const QString otherPath = dir.filePath(QStringLiteral("other.mrdbx"));
    ASSERT_EQ(db.CreateDatabase(otherPath, QString()), MRR_SUCCESS);
    // The second file's record is given the same id, so a write that went only by id would land on
    // it.
    sql().execute(QStringLiteral("INSERT INTO records (id, doc, title, synced) VALUES (:id, 'second file', 'x', 1);"),
                  {{QStringLiteral(":id"), id}});
    sql().execute(QStringLiteral("UPDATE configs SET synced=1;"));
    db.SaveRecord(false);
    // The edit meant for the first file leaves this row, its sync flags and the history untouched.
    EXPECT_EQ(stored(id).doc, QStringLiteral("second file"));
    EXPECT_EQ(stored(id).synced, 1);
    EXPECT_EQ(snapshots(id), 0);
    EXPECT_EQ(configSynced(), 1);
    EXPECT_EQ(db.LocateHistoryRecord(), 0);

    // A new record started in the first file is not inserted into the second either.
    db.CloseDataSet();
    ASSERT_EQ(db.OpenDatabase(path, QString()), MRR_SUCCESS);
    db.AddRecord();
    buffer().setValue(u"doc", QStringLiteral("new"));
    ASSERT_EQ(db.OpenDatabase(otherPath, QString()), MRR_SUCCESS);
    db.SaveRecord(false);
    // The new record started in the first file is not inserted here, so the count stays at the one
    // inserted row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 1);

    // Back in its own file the buffer is written there.
    ASSERT_EQ(db.OpenDatabase(path, QString()), MRR_SUCCESS);
    db.SaveRecord(true);
    db.SaveRecord(false);
    // Back in the first file, the pending new record is inserted next to the earlier one, which
    // makes two.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 2);
}

} // namespace
