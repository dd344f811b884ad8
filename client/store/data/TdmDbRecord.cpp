// The record edit buffer and the history of saved versions: loading a record under its record password,
// starting a new one, writing the buffer back when it is posted, and restoring a snapshot.
//
// Writing the buffer (ClientDataSetRecordBeforePost):
// (1) Nothing is written, and the buffer is still posted, when no database is open, when the open one is not
//     the one the buffer was filled from, when the text is empty, or when the buffer's record is gone.
// (2) Under a record password the text (compressed), the login and the link password are stored encoded,
//     with a fresh mask of the password. A non-empty value that the codec turns into nothing stops the
//     save with StoreError: nothing is written and the buffer stays in editing.
// (3) Changes are found on the stored forms. The text, link, login or link password make a content change,
//     which adds a snapshot; the tags, hint or favourite flag make a change without one. Any change marks
//     the record and the settings row as needing a sync. The visit time and the mask are written always, but
//     for a record left unchanged with its text still pending: its text is not read, and its visit time waits
//     (rule 4b of TdmDb.h).
// (4) The row, its new snapshot and the re-encoding of older snapshots are one transaction.
// (5) A record keeps at most six snapshots, the newest equal to the record. Every snapshot is stored under
//     the record's current password: when the password is set, changed or removed, the older snapshots are
//     re-encoded with the record, and one that cannot be decoded is dropped rather than left readable
//     under a password the record no longer has. A record that a sync brings locked from another device
//     loses its snapshots in the clear, which this device cannot put under that password.
//
// Opening for the view (GetRecordForView): the view shows a long text's start only, so only that is read and
// decoded (a plain text through an incremental read of its column, a text under a record password through
// the codec's decoding of a start); the rest waits in the file until the buffer's text is needed (rule 4 of
// TdmDb.h). Completing it reads the record's row again: by rule 3 of TdmDb.h the file holds the version the
// buffer was opened from, or a sync has filled the buffer again already.
#include "data/TdmDb.h"

#include "MrEncrypt.h"
#include "StoreError.h"
#include "sql/SqlCipher.h"
#include "sql/SqlTransaction.h"
#include "table/MemTableLoader.h"
#include "text/ControlTrim.h"
#include "text/UserText.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>

using mirrel::MemTable;

namespace {

constexpr int kSnapshotsKept = 6;
constexpr int kLinkLimit = 255;

// The stored form of a plain value under a record password (the value itself without one).
// failure is the user text of the error when the codec refuses the value.
QString encoded(const QString& plain, QStringView password, bool compressed, const char* failure) {
    if (password.isEmpty() || plain.isEmpty())
        return plain;
    QString stored = MrEncrypt::EncodeRecordContent(plain, password, true, compressed);
    if (stored.isEmpty())
        throw mirrel::StoreError(mirrel::userText(failure));
    return stored;
}

// The plain value of a stored form; nothing when a non-empty form does not decode.
std::optional<QString> decoded(const QString& stored, QStringView password, bool compressed) {
    if (password.isEmpty() || stored.isEmpty())
        return stored;
    QString plain = MrEncrypt::EncodeRecordContent(stored, password, false, compressed);
    if (plain.isEmpty())
        return std::nullopt;
    return plain;
}

struct StoredForms {
    QString doc;
    QString url_account;
    QString url_password;
};

StoredForms storedForms(const QString& doc, const QString& account, const QString& linkPassword, QStringView password) {
    return StoredForms{
        encoded(doc, password, true, mirrel::userKey("the record's text cannot be encoded")),
        encoded(account, password, false, mirrel::userKey("the record's login cannot be encoded")),
        encoded(linkPassword, password, false, mirrel::userKey("the record's link password cannot be encoded"))};
}

// The link of a new record whose text is an address: its first line, when that fits the link field.
QString linkFromText(const QString& doc) {
    qsizetype end = 0;
    while (end < doc.size() && doc[end] != u'\n' && doc[end] != u'\r')
        ++end;
    const QString line = mirrel::trimControl(QStringView(doc).first(end));
    return line.size() <= kLinkLimit ? line : QString();
}

// Record id without its text, which may be megabytes: the doc reads empty.
std::optional<RecordRow> recordWithoutDoc(mirrel::SqlDatabase& connection, qint64 id) {
    static const QString kColumns = [] {
        Q_ASSERT(kRecordRowColumns.endsWith(QLatin1String(",doc")));
        return kRecordRowColumns.chopped(3) + QStringLiteral("''");
    }();
    mirrel::SqlStatement query =
        connection.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM records WHERE id=:id;"));
    query.bind(QStringLiteral(":id"), id);
    if (!query.step())
        return std::nullopt;
    return ReadRecordRow(query);
}

void clearBuffer(MemTable& buffer) {
    for (int i = 0; i < buffer.fieldCount(); ++i)
        if (!buffer.field(i).calculated())
            buffer.setValue(buffer.field(i).name, QVariant(), mirrel::SizeLimit::Ignore);
}

} // namespace

std::optional<RecordRow> TdmDb::FDQueryRecord(qint64 id) {
    mirrel::SqlStatement query = connection_.prepare(QStringLiteral("SELECT ") + kRecordRowColumns +
                                                     QStringLiteral(" FROM records WHERE id =:id LIMIT 1;"));
    query.bind(QStringLiteral(":id"), id);
    if (!query.step())
        return std::nullopt;
    return ReadRecordRow(query);
}

bool TdmDb::IsUrlText(const QString& text) {
    // Lower case without the user's locale: a Turkish locale would not turn "HTTP" into "http".
    static const std::array<QString, 6> kPrefixes{QStringLiteral("http:/"), QStringLiteral("https:"),
                                                  QStringLiteral("ftp://"), QStringLiteral("sftp:/"),
                                                  QStringLiteral("git://"), QStringLiteral("ssh://")};
    const QString head = text.left(6).toLower();
    return std::find(kPrefixes.begin(), kPrefixes.end(), head) != kPrefixes.end();
}

void TdmDb::AddRecord() {
    docPending_ = false;
    shownDoc_.clear();
    ClientDataSetRecord_.cancel();
    ClientDataSetRecord_.edit();
    clearBuffer(ClientDataSetRecord_);
    bufferDatabase_ = openDatabaseIdentity();
    bufferPassword_.clear();
}

MrActionResult TdmDb::GetRecord(const QString& password) {
    if (!FDQueryHeaders_.isActive() || FDQueryHeaders_.recNo() == 0)
        return MRR_INVALID_INPUT;
    return GetRecordById(FDQueryHeaders_.integer(u"id"), password);
}

MrActionResult TdmDb::GetRecordById(qint64 id, const QString& password) {
    if (!connection_.isOpen())
        return MRR_INVALID_INPUT;
    const std::optional<RecordRow> row = FDQueryRecord(id);
    if (!row)
        return MRR_INVALID_INPUT;
    if (row->password_checksum.isEmpty())
        return FetchRecordFromDbToMemory(*row, QString());
    if (!MrEncrypt::CheckPasswordWithMask(password, row->password_checksum))
        return MRR_INVALID_PWD;
    return FetchRecordFromDbToMemory(*row, password);
}

MrActionResult TdmDb::GetRecordForView(qint64 id, const QString& password, qsizetype shownUnits) {
    if (!connection_.isOpen())
        return MRR_INVALID_INPUT;
    const std::optional<RecordRow> found = recordWithoutDoc(connection_, id);
    if (!found)
        return MRR_INVALID_INPUT;
    const RecordRow& row = *found;
    QString under;
    if (!row.password_checksum.isEmpty()) {
        if (!MrEncrypt::CheckPasswordWithMask(password, row.password_checksum))
            return MRR_INVALID_PWD;
        under = password;
    }
    bool whole = true;
    std::optional<QString> start = recordDocStart(id, under, shownUnits, whole);
    if (!start || !fillRecordBuffer(row, under, whole ? *start : QString())) {
        DebugLog(QStringLiteral("Record %1 holds a value that cannot be decoded").arg(id));
        return MRR_UNKNOWN_ERROR;
    }
    docPending_ = !whole;
    if (docPending_)
        shownDoc_ = std::move(*start);
    if (connection_.isReadOnly())
        return MRR_SUCCESS;
    // The row of a text the view leaves pending is too long to write while the view waits.
    if (docPending_)
        holdVisit(id, now());
    else
        connection_.execute(QStringLiteral("UPDATE records SET visited_at=:now WHERE id=:id;"),
                            {{QStringLiteral(":now"), now()}, {QStringLiteral(":id"), id}});
    return MRR_SUCCESS;
}

void TdmDb::holdVisit(qint64 id, qint64 at) {
    // A time that waits for another record is written first: only one waits.
    if (HasPendingVisit() && pendingVisit_->id != id)
        writeHeldVisit();
    pendingVisit_ = PendingVisit{id, at, DatabaseSession()};
}

void TdmDb::writeHeldVisit() {
    if (!HasPendingVisit() || !connection_.isOpen() || connection_.isReadOnly())
        return;
    // A row a later write gave a later time keeps it.
    connection_.execute(QStringLiteral("UPDATE records SET visited_at=:at WHERE id=:id AND visited_at<:at;"),
                        {{QStringLiteral(":at"), pendingVisit_->at}, {QStringLiteral(":id"), pendingVisit_->id}});
    pendingVisit_.reset();
}

bool TdmDb::WritePendingVisit() {
    if (!HasPendingVisit())
        return false;
    try {
        runWork(mirrel::StoreTask::Visit, [this](mirrel::WorkControl& control) {
            control.check();
            writeHeldVisit();
        });
    } catch (const mirrel::WorkCancelled&) {
        return false;
    }
    return true;
}

std::optional<QString> TdmDb::recordDocStart(qint64 id, QStringView password, qsizetype units, bool& whole) {
    whole = true;
    const auto wholeText = [&]() -> std::optional<QString> {
        const std::optional<RecordRow> row = FDQueryRecord(id);
        if (!row)
            return std::nullopt;
        return decoded(row->doc, password, true);
    };
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(connection_.handle(), "main", "records", "doc", id, 0, &blob) != SQLITE_OK) {
        // A text that is NULL or not text at all: read as the whole row reads it.
        sqlite3_blob_close(blob);
        return wholeText();
    }
    const qsizetype size = sqlite3_blob_bytes(blob);
    // A UTF-16 unit takes at most three bytes of UTF-8, so three times the units hold at least that many.
    const qsizetype most = 3 * units + 3;
    QByteArray bytes;
    bool read = true;
    if (password.isEmpty()) {
        bytes.resize(std::min(size, most));
        read = sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0) == SQLITE_OK;
    } else {
        // The stored form is read whole (its bytes, without a conversion); only its start is decoded.
        bytes.resize(size);
        read = sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0) == SQLITE_OK;
    }
    sqlite3_blob_close(blob);
    if (!read)
        return wholeText();
    bool allOfIt = size <= most;
    if (!password.isEmpty() && !bytes.isEmpty()) {
        bytes = MrEncrypt::DecodeRecordContentStart(bytes, password, true, most, allOfIt);
        if (bytes.isEmpty())
            return std::nullopt;
    }
    QString text = mirrel::fromUtf8(bytes.constData(), bytes.size());
    if (allOfIt && text.size() <= units)
        return text;
    // The first units units come from whole characters: at most three bytes each.
    whole = false;
    text.truncate(units);
    return text;
}

TdmDb::ShownDoc TdmDb::ShownRecordDoc() {
    if (docPending_)
        return ShownDoc{shownDoc_, false};
    return ShownDoc{ClientDataSetRecord_.text(u"doc"), true};
}

QString TdmDb::RecordDoc() {
    completeRecordDoc();
    return ClientDataSetRecord_.text(u"doc");
}

bool TdmDb::completeRecordDoc() {
    if (!docPending_)
        return true;
    docPending_ = false;
    shownDoc_.clear();
    const QString database = openDatabaseIdentity();
    const std::optional<RecordRow> row =
        !database.isEmpty() && database == bufferDatabase_ ? FDQueryRecord(ClientDataSetRecord_.integer(u"id"))
                                                            : std::nullopt;
    const std::optional<QString> doc = row ? decoded(row->doc, bufferPassword_.view(), true) : std::nullopt;
    if (!doc) {
        DebugLog(QStringLiteral("The text of record %1 cannot be read whole").arg(ClientDataSetRecord_.integer(u"id")));
        return false;
    }
    if (!ClientDataSetRecord_.isEditing())
        ClientDataSetRecord_.edit();
    ClientDataSetRecord_.setValue(u"doc", *doc, mirrel::SizeLimit::Ignore);
    return true;
}

MrActionResult TdmDb::FetchRecordFromDbToMemory(const RecordRow& row, const QString& password) {
    if (!fillRecordBuffer(row, password)) {
        DebugLog(QStringLiteral("Record %1 holds a value that cannot be decoded").arg(row.id));
        return MRR_UNKNOWN_ERROR;
    }
    // A file that can only be read is read as it is.
    if (!connection_.isReadOnly())
        connection_.execute(QStringLiteral("UPDATE records SET visited_at=:now WHERE id=:id;"),
                            {{QStringLiteral(":now"), now()}, {QStringLiteral(":id"), row.id}});
    return MRR_SUCCESS;
}

bool TdmDb::fillRecordBuffer(const RecordRow& row, QStringView password) {
    const std::optional<QString> doc = decoded(row.doc, password, true);
    return doc && fillRecordBuffer(row, password, *doc);
}

bool TdmDb::fillRecordBuffer(const RecordRow& row, QStringView password, const QString& doc) {
    const std::optional<QString> account = decoded(row.url_account, password, false);
    const std::optional<QString> linkPassword = decoded(row.url_password, password, false);
    if (!account || !linkPassword)
        return false;
    docPending_ = false;
    shownDoc_.clear();

    MemTable& buffer = ClientDataSetRecord_;
    buffer.cancel();
    buffer.edit();
    clearBuffer(buffer);
    // Values from the file are put in whole: the field sizes limit only what the user types, so opening
    // and leaving a record never rewrites it.
    const auto put = [&buffer](const char16_t* field, const QVariant& value) {
        buffer.setValue(QStringView(field), value, mirrel::SizeLimit::Ignore);
    };
    put(u"id", row.id);
    put(u"password", password.toString());
    put(u"url", row.url);
    put(u"favorited", row.favorited > 0);
    put(u"tags", row.tags);
    put(u"password_tip", row.password_tip);
    put(u"doc", doc);
    put(u"url_account", *account);
    put(u"url_password", *linkPassword);
    bufferDatabase_ = openDatabaseIdentity();
    bufferPassword_ = mirrel::SecretText(password);
    return true;
}

std::optional<RecordRow> TdmDb::bufferedRecordRow() {
    const QString database = openDatabaseIdentity();
    if (database.isEmpty() || database != bufferDatabase_)
        return std::nullopt;
    const qint64 id = ClientDataSetRecord_.integer(u"id");
    return id >= 1 ? FDQueryRecord(id) : std::nullopt;
}

TdmDb::EditBufferChange TdmDb::followBufferedRecord(const RecordRow& before) {
    const std::optional<RecordRow> after = FDQueryRecord(before.id);
    if (!after) {
        dropRecordBuffer();
        return EditBufferChange::Dropped;
    }
    // The server id and the in-step flag are no content of the buffer.
    if (SameRecordContent(*after, before))
        return EditBufferChange::None;
    // The buffer can only be filled again under the record password it was opened with; a record locked
    // elsewhere under another one is closed rather than kept open in the clear.
    mirrel::SecretText password;
    if (!after->password_checksum.isEmpty()) {
        if (bufferPassword_.isEmpty() ||
            !MrEncrypt::CheckPasswordWithMask(bufferPassword_.view(), after->password_checksum)) {
            dropRecordBuffer();
            return EditBufferChange::Dropped;
        }
        password = bufferPassword_;
    }
    if (!fillRecordBuffer(*after, password.view())) {
        dropRecordBuffer();
        return EditBufferChange::Dropped;
    }
    return EditBufferChange::Reloaded;
}

std::optional<RecordRow> TdmDb::StoredRecord(qint64 id) {
    if (!connection_.isOpen())
        return std::nullopt;
    return FDQueryRecord(id);
}

void TdmDb::DropRecordBuffer() {
    dropRecordBuffer();
}

bool TdmDb::holdsRecordPassword() const {
    return !bufferPassword_.isEmpty() || !ClientDataSetRecord_.text(u"password").isEmpty();
}

void TdmDb::dropRecordBuffer() {
    // Closing discards the row with its plain text; the buffer is then empty as before its first use, and
    // names no database, so nothing it is given later is written.
    ClientDataSetRecord_.close();
    ClientDataSetRecord_.open();
    docPending_ = false;
    shownDoc_.clear();
    bufferDatabase_.clear();
    bufferPassword_.clear();
}

void TdmDb::SaveRecord(bool allow_edit) {
    if (ClientDataSetRecord_.isEditing()) {
        if (OpenFilePlace() != FilePlace::InPlace && RecordBufferChanged())
            throw mirrel::FileGone(mirrel::userText(kFileGoneText, {connectionPath().toStdString()}));
        ClientDataSetRecord_.post();
    }
    if (allow_edit)
        ClientDataSetRecord_.edit();
}

void TdmDb::ClientDataSetRecordBeforePost(MemTable& buffer) {
    const QString database = openDatabaseIdentity();
    if (database.isEmpty() || database != bufferDatabase_)
        return;
    const qint64 id = buffer.integer(u"id");
    // A text still pending is the one the file holds (4) while the record password stays: it is kept as stored,
    // unread.
    const bool docKept = docPending_ && id >= 1 && buffer.text(u"doc").isEmpty() &&
                         QStringView(buffer.text(u"password")) == bufferPassword_.view();
    if (!docKept) {
        completeRecordDoc();
        if (buffer.text(u"doc").isEmpty())
            return;
    }
    std::optional<RecordRow> before;
    if (id >= 1) {
        before = docKept ? recordWithoutDoc(connection_, id) : FDQueryRecord(id);
        if (!before)
            return;
    }
    const bool isNew = !before;
    const RecordRow old = before.value_or(RecordRow{});

    const QString url = bufferUrl(buffer, isNew);
    if (url != buffer.text(u"url"))
        buffer.setValue(u"url", url);
    const QString password = buffer.text(u"password");
    RecordRow written = storedFormOf(buffer, url);
    if (docKept)
        written.title = old.title;
    const QString& mask = written.password_checksum;
    const qint64 at = now();

    const bool docChanged = isNew || (!docKept && written.doc != old.doc);
    const bool contentChanged = docChanged || written.url != old.url || written.url_account != old.url_account ||
                                written.url_password != old.url_password;
    // A kept text is read only for the snapshot a content change adds.
    if (docKept && contentChanged) {
        const std::optional<RecordRow> whole = FDQueryRecord(id);
        if (!whole)
            return;
        written.doc = whole->doc;
    }
    const bool changed = contentChanged || written.tags != old.tags || written.password_tip != old.password_tip ||
                         written.favorited != old.favorited;
    const bool passwordChanged = !isNew && QStringView(password) != bufferPassword_.view();
    // Leaving a record unchanged writes only its visit time, which a file that can only be read goes without.
    if (!changed && !passwordChanged && connection_.isReadOnly())
        return;
    if (!changed && !passwordChanged && docKept) {
        // The visit time alone would rewrite the whole long row: it waits (4b), and the unchanged record keeps its
        // mask, which verifies the same password.
        holdVisit(id, at);
        if (FDQueryHeaders_.isActive()) {
            FDQueryHeaders_.setStoredValues({id}, u"visited_at", at);
            if (FDQueryHeaders_.integer(u"id") != id)
                FDQueryHeaders_.locate(u"id", id);
        }
        return;
    }

    {
        mirrel::SqlTransaction transaction(connection_);
        if (isNew) {
            connection_.execute(
                QStringLiteral("INSERT INTO records (created_at,visited_at,synced,sid,favorited,tags,title,url,"
                               "password_checksum,password_tip,url_account,url_password,doc) VALUES "
                               "(:now,:now,0,0,:favorited,:tags,:title,:url,:password_checksum,:password_tip,"
                               ":url_account,:url_password,:doc);"),
                {{QStringLiteral(":now"), at},
                 {QStringLiteral(":favorited"), written.favorited},
                 {QStringLiteral(":tags"), written.tags},
                 {QStringLiteral(":title"), written.title},
                 {QStringLiteral(":url"), written.url},
                 {QStringLiteral(":password_checksum"), written.password_checksum},
                 {QStringLiteral(":password_tip"), written.password_tip},
                 {QStringLiteral(":url_account"), written.url_account},
                 {QStringLiteral(":url_password"), written.url_password},
                 {QStringLiteral(":doc"), written.doc}});
            written.id = connection_.lastInsertId();
        } else {
            QString assignments = QStringLiteral("visited_at=:now,password_checksum=:password_checksum");
            mirrel::SqlParams params{{QStringLiteral(":id"), id},
                                     {QStringLiteral(":now"), at},
                                     {QStringLiteral(":password_checksum"), written.password_checksum}};
            const auto assign = [&](bool differs, const char* column, const QVariant& value) {
                if (!differs)
                    return;
                const QString name = QString::fromLatin1(column);
                assignments += QLatin1Char(',') + name + QStringLiteral("=:") + name;
                params.emplace_back(QLatin1Char(':') + name, value);
            };
            // The title is taken from the text, so it is written with the text only.
            assign(docChanged, "doc", written.doc);
            assign(docChanged, "title", written.title);
            assign(written.url != old.url, "url", written.url);
            assign(written.url_account != old.url_account, "url_account", written.url_account);
            assign(written.url_password != old.url_password, "url_password", written.url_password);
            assign(written.tags != old.tags, "tags", written.tags);
            assign(written.password_tip != old.password_tip, "password_tip", written.password_tip);
            assign(written.favorited != old.favorited, "favorited", written.favorited);
            assign(changed, "synced", 0);
            connection_.execute(QStringLiteral("UPDATE records SET ") + assignments + QStringLiteral(" WHERE id=:id;"),
                                params);
        }
        if (passwordChanged)
            reencodeHistory(written.id, bufferPassword_.view(), password, mask, written.password_tip);
        if (contentChanged)
            addSnapshot(written, at);
        transaction.commit();
    }

    if (isNew)
        buffer.setValue(u"id", written.id);
    if (HasPendingVisit() && pendingVisit_->id == written.id)
        pendingVisit_.reset();
    bufferPassword_ = mirrel::SecretText(password);
    // The row for records without tags follows the file: it changes when a record is written, not when the
    // buffer's tags are edited.
    if (isNew ? written.tags.isEmpty() : written.tags.isEmpty() != old.tags.isEmpty())
        changeUntaggedCount(written.tags.isEmpty() ? 1 : -1);
    if (contentChanged || passwordChanged)
        FDQueryHistory_.close();
    refreshHeaderRow(written.id);
    // The list's current row is the record being edited, as it is when a record is opened from the list.
    if (FDQueryHeaders_.isActive() && FDQueryHeaders_.integer(u"id") != written.id)
        FDQueryHeaders_.locate(u"id", written.id);
    if (changed)
        ShowSyncFlag(true);
}

QString TdmDb::bufferUrl(const MemTable& buffer, bool isNew) {
    const QString url = buffer.text(u"url");
    const QString doc = buffer.text(u"doc");
    if (isNew && url.isEmpty() && IsUrlText(doc))
        return linkFromText(doc);
    return url;
}

RecordRow TdmDb::storedFormOf(const MemTable& buffer, const QString& url) {
    const QString doc = buffer.text(u"doc");
    const QString password = buffer.text(u"password");
    const StoredForms forms = storedForms(doc, buffer.text(u"url_account"), buffer.text(u"url_password"), password);
    QString mask;
    if (!password.isEmpty()) {
        mask = MrEncrypt::CreatePasswordMask(password);
        // A record written without its mask would read as having no password and show its encoded text.
        if (mask.isEmpty())
            throw mirrel::StoreError(mirrel::userText("no mask could be made for the record password"));
    }
    RecordRow written;
    written.id = buffer.integer(u"id");
    written.title = MrEncrypt::GetTitleFromDoc(doc);
    written.url = url;
    written.tags = buffer.text(u"tags");
    written.password_checksum = mask;
    written.password_tip = buffer.text(u"password_tip");
    written.favorited = buffer.boolean(u"favorited") ? 1 : 0;
    written.doc = forms.doc;
    written.url_account = forms.url_account;
    written.url_password = forms.url_password;
    return written;
}

void TdmDb::addSnapshot(const RecordRow& stored, qint64 createdAt) {
    const mirrel::SqlParams rid{{QStringLiteral(":rid"), stored.id}};
    connection_.execute(QStringLiteral("DELETE FROM record_backups WHERE rid=:rid AND id NOT IN (SELECT id FROM "
                                       "record_backups WHERE rid=:rid ORDER BY id DESC LIMIT %1);")
                            .arg(kSnapshotsKept - 1),
                        rid);
    connection_.execute(QStringLiteral("INSERT INTO record_backups (rid,created_at,password_checksum,password_tip,"
                                       "title,url,url_account,url_password,doc) VALUES (:rid,:created_at,"
                                       ":password_checksum,:password_tip,:title,:url,:url_account,:url_password,"
                                       ":doc);"),
                        {{QStringLiteral(":rid"), stored.id},
                         {QStringLiteral(":created_at"), createdAt},
                         {QStringLiteral(":password_checksum"), stored.password_checksum},
                         {QStringLiteral(":password_tip"), stored.password_tip},
                         {QStringLiteral(":title"), stored.title},
                         {QStringLiteral(":url"), stored.url},
                         {QStringLiteral(":url_account"), stored.url_account},
                         {QStringLiteral(":url_password"), stored.url_password},
                         {QStringLiteral(":doc"), stored.doc}});
}

void TdmDb::reencodeHistory(qint64 rid, QStringView oldPassword, const QString& password, const QString& mask,
                            const QString& tip) {
    struct Snapshot {
        qint64 id;
        QString mask, account, linkPassword, doc;
    };
    std::vector<Snapshot> snapshots;
    {
        mirrel::SqlStatement query = connection_.prepare(QStringLiteral(
            "SELECT id,password_checksum,url_account,url_password,doc FROM record_backups WHERE rid=:rid;"));
        query.bind(QStringLiteral(":rid"), rid);
        while (query.step())
            snapshots.push_back({query.int64(0), query.text(1), query.text(2), query.text(3), query.text(4)});
    }
    for (const Snapshot& s : snapshots) {
        const mirrel::SqlParams id{{QStringLiteral(":id"), s.id}};
        // A snapshot without a mask is plain; one under another password than the record's cannot be read.
        const bool readable =
            s.mask.isEmpty() || (!oldPassword.isEmpty() && MrEncrypt::CheckPasswordWithMask(oldPassword, s.mask));
        const QStringView under = s.mask.isEmpty() ? QStringView() : oldPassword;
        const std::optional<QString> doc = readable ? decoded(s.doc, under, true) : std::nullopt;
        const std::optional<QString> account = readable ? decoded(s.account, under, false) : std::nullopt;
        const std::optional<QString> linkPassword = readable ? decoded(s.linkPassword, under, false) : std::nullopt;
        if (!doc || !account || !linkPassword) {
            connection_.execute(QStringLiteral("DELETE FROM record_backups WHERE id=:id;"), id);
            continue;
        }
        const StoredForms forms = storedForms(*doc, *account, *linkPassword, password);
        connection_.execute(QStringLiteral("UPDATE record_backups SET password_checksum=:mask,password_tip=:tip,"
                                           "url_account=:url_account,url_password=:url_password,doc=:doc "
                                           "WHERE id=:id;"),
                            {{QStringLiteral(":id"), s.id},
                             {QStringLiteral(":mask"), mask},
                             {QStringLiteral(":tip"), tip},
                             {QStringLiteral(":url_account"), forms.url_account},
                             {QStringLiteral(":url_password"), forms.url_password},
                             {QStringLiteral(":doc"), forms.doc}});
    }
}

MrActionResult TdmDb::ResetRecordPassword(const QString& password, const QString& tip) {
    // A longer password would be cut, and the cut one would not be the password the user knows.
    if (password.size() > ClientDataSetRecord_.field(ClientDataSetRecord_.requireField(u"password")).size)
        return MRR_INVALID_INPUT;
    if (ClientDataSetRecord_.text(u"password") == password)
        return MRR_SUCCESS;
    ClientDataSetRecord_.edit();
    ClientDataSetRecord_.setValue(u"password", password);
    ClientDataSetRecord_.setValue(u"password_tip", tip);
    return MRR_SUCCESS;
}

int TdmDb::LocateHistoryRecord() {
    FDQueryHistory_.close();
    const QString database = openDatabaseIdentity();
    const qint64 id = ClientDataSetRecord_.integer(u"id");
    // A buffer from another database names a record of that one.
    if (database.isEmpty() || database != bufferDatabase_ || id < 1) {
        FDQueryHistory_.loadRows({});
        return 0;
    }
    mirrel::SqlStatement query = connection_.prepare(
        QStringLiteral("SELECT created_at,password_checksum,title,url,password_tip,url_account,url_password,doc,id,"
                       "rid FROM record_backups WHERE rid=:id ORDER BY id;"));
    query.bind(QStringLiteral(":id"), id);
    mirrel::loadTable(FDQueryHistory_, query, mirrel::TextTrim::Keep);
    return FDQueryHistory_.recordCount();
}

std::optional<RecordRow> TdmDb::historyRecordRow() {
    if (!FDQueryHistory_.isActive() || FDQueryHistory_.recordCount() == 0)
        return std::nullopt;
    return FDQueryRecord(FDQueryHistory_.row(0).integer(u"rid"));
}

std::optional<RecordRow> TdmDb::HistoryEntry(int record_no) const {
    if (!FDQueryHistory_.isActive() || record_no < 1 || record_no > FDQueryHistory_.recordCount())
        return std::nullopt;
    const mirrel::MemRow h = FDQueryHistory_.row(record_no - 1);
    RecordRow version;
    version.id = h.integer(u"rid");
    version.password_checksum = h.text(u"password_checksum");
    version.password_tip = h.text(u"password_tip");
    version.title = h.text(u"title");
    version.url = h.text(u"url");
    version.url_account = h.text(u"url_account");
    version.url_password = h.text(u"url_password");
    version.doc = h.text(u"doc");
    return version;
}

void TdmDb::RestoreFromBackups(int record_no) {
    if (const std::optional<RecordRow> version = HistoryEntry(record_no)) {
        FDQueryHistory_.setRecNo(record_no);
        RestoreRecordVersion(*version);
    }
}

void TdmDb::RestoreRecordVersion(const RecordRow& version) {
    if (!connection_.isOpen())
        return;
    const qint64 rid = version.id;
    // The restored content has not reached the server: the record counts as changed.
    connection_.execute(QStringLiteral("UPDATE records SET password_checksum=:password_checksum,"
                                       "password_tip=:password_tip,title=:title,url=:url,url_account=:url_account,"
                                       "url_password=:url_password,doc=:doc,synced=0 WHERE id=:rid;"),
                        {{QStringLiteral(":rid"), rid},
                         {QStringLiteral(":password_checksum"), version.password_checksum},
                         {QStringLiteral(":password_tip"), version.password_tip},
                         {QStringLiteral(":title"), version.title},
                         {QStringLiteral(":url"), version.url},
                         {QStringLiteral(":url_account"), version.url_account},
                         {QStringLiteral(":url_password"), version.url_password},
                         {QStringLiteral(":doc"), version.doc}});
    if (connection_.changes() == 0)
        return;
    ShowSyncFlag(true);
    refreshHeaderRow(rid);
    if (FDQueryHeaders_.isActive() && FDQueryHeaders_.integer(u"id") != rid && !FDQueryHeaders_.locate(u"id", rid))
        FDQueryHeaders_.first();
}

bool TdmDb::RecordBufferChanged() {
    const MemTable& buffer = ClientDataSetRecord_;
    const QString database = openDatabaseIdentity();
    if (!buffer.isEditing() || database.isEmpty() || database != bufferDatabase_)
        return false;
    // A pending text is the one the file holds (4): the rest of the record tells.
    const bool docKept = docPending_ && buffer.text(u"doc").isEmpty();
    if (!docKept)
        completeRecordDoc();
    // What a save would not write is no change.
    const QString doc = buffer.text(u"doc");
    if (doc.isEmpty() && !docKept)
        return false;
    const qint64 id = buffer.integer(u"id");
    if (id < 1)
        return true;
    const std::optional<RecordRow> stored = FDQueryRecord(id);
    if (!stored)
        return false;
    if (QStringView(buffer.text(u"password")) != bufferPassword_.view() || stored->tags != buffer.text(u"tags") ||
        stored->url != buffer.text(u"url") || stored->password_tip != buffer.text(u"password_tip") ||
        (stored->favorited > 0) != buffer.boolean(u"favorited"))
        return true;
    // Compared in the clear: a record password's encoding differs at every save.
    const std::optional<QString> account = decoded(stored->url_account, bufferPassword_.view(), false);
    const std::optional<QString> linkPassword = decoded(stored->url_password, bufferPassword_.view(), false);
    if (account != buffer.text(u"url_account") || linkPassword != buffer.text(u"url_password"))
        return true;
    return !docKept && decoded(stored->doc, bufferPassword_.view(), true) != doc;
}
