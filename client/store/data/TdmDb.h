// The store's data module: the data sets that the window binds, over the one connection to the open database
// file. It is made of parts, each with its own rules: DatabaseFile (the file, its key and its guard), WorkSlot
// (the long work that borrows the connection), TagTable (the tags and their counts) and SettingsRow (the
// settings row). The rest is spread over source files by subject: TdmDbFile.cpp opens, creates, re-keys and
// closes the file with its data sets, TdmDbRecord.cpp holds the record edit buffer and its history,
// TdmDbHeaders.cpp the record list and the interface-state row, TdmDbTags.cpp the buffer's tags, TdmDbConfig.cpp
// the sign-in state, TdmDbSync.cpp and TdmDbCsv.cpp the sync documents and CSV; TdmDb.cpp defines the data sets.
//
// Connection states:
//   Closed --CreateDatabase/OpenDatabase MRR_SUCCESS--> Open --CloseDataSet--> Closed
//   Open --OpenDatabase (any result), CreateDatabase once the new file is written--> the previous file is
//   closed first
//   Open --UpdateDatabasePassword MRR_SUCCESS--> Open under the new key
// (1) In Open, the connection is keyed, FDQueryConfig and FDQueryHeaders are loaded, the tag table is built
//     and DatabaseIsEncrypted() tells whether the user gave a password. Every other result leaves the
//     connection closed. A file that this user may not write, or whose folder cannot take a journal, is open
//     read-only (DatabaseReadOnly()): nothing is written to it, not even a record's visit time.
// (2) A save that would write into a file deleted or replaced while open (OpenFilePlace()) throws
//     mirrel::FileGone instead, writing nothing. The connection still holds the whole database then, and
//     SaveDatabaseTo writes it to a file at a path again.
//
// Data sets and who changes them:
// (3) The record edit buffer remembers the file it was filled from and writes only into that file; the
//     buffer's stored forms (text, login, link password) are always those of the record password it holds.
//     A sync apply that changes or deletes its record fills it again from the new row or empties it, so it
//     never holds a version older than the file's.
// (4) A record opened for the view (GetRecordForView) whose text is longer than the view shows has only the
//     text's start decoded (ShownRecordDoc); the buffer's text stays empty and pending until something needs
//     it, and every reader in the store (a post, RecordBufferChanged, KeepUnsavedRecord) and RecordDoc put
//     the whole text in first, but a post and RecordBufferChanged under the record password it was opened with,
//     which leave the stored text as it is, unread. A pending text is never written: a text that cannot be
//     completed stays empty, and an empty text is not saved.
// (4b) A record's visit time is written when it is opened and at every save. Any write of a row rewrites all of
//     it, text included, so the visit time of a record whose text the view left pending (4) waits in the store
//     (HasPendingVisit) instead, as does that of such a record saved unchanged, which writes nothing else then:
//     the list takes a save's time at once, and the file takes the time at WritePendingVisit (long work), at the
//     next save of the row or when the connection closes, whichever comes first. A cancelled write leaves it
//     waiting. Only a process that dies without closing the connection loses it.
// (5) The record list, the history and the settings row are closed with the connection; the edit buffer,
//     the tag table and the interface-state row keep their contents.
// (6) Every post of the settings row, whoever posts it, applies the stored view to the record list again.
// (7) The data sets are used on the thread that made the data module only. QueueShowSyncFlag and cancelWork
//     are the entries that another thread may call; the first hands the flag to that thread and touches
//     nothing itself.
//
// Long work (StoreWork.h, WorkSlot.h): opening, creating and re-keying a database, the sync documents, CSV
// import and export, and reading the whole list again.
// (8) Its file part runs through the work slot: on a worker thread while this thread waits, or in place when
//     no runner is set. While it runs (isBusy()) this thread calls no operation of the data module but isBusy,
//     cancelWork and ShowSyncFlag, whose flag waits for the work's end.
// (9) The worker never changes a data set. What it reads (the list, the tags, the counts) it builds apart, and
//     this thread puts it in place in one step once the worker has ended, so a bound view never sees a table
//     half loaded and a view painted meanwhile shows the rows from before the work. An import or a sync apply
//     reads apart only the rows it wrote, and this thread merges them into the list in one step, a pass over
//     the row pointers; where the list cannot take them so, the worker builds the whole list from copies of
//     the list's stored rows and those rows: by (8) nothing changes the list meanwhile.
// (10) Work that changes the file does so in one transaction: a cancel before the commit rolls all of it back
//     and the operation reports WorkCancelled (an exception) or its cancelled result, with the data sets as
//     before. A re-key is the exception: SQLCipher rewrites the pages in one step that cannot be interrupted,
//     so it runs to its end.
#pragma once

#include "MrGlobal.h"
#include "data/DatabaseFile.h"
#include "data/SettingsRow.h"
#include "data/StoreWork.h"
#include "data/TagTable.h"
#include "data/WorkSlot.h"
#include "sql/SqlDatabase.h"
#include "table/ListChanges.h"
#include "table/MemTable.h"
#include "table/RecordRow.h"
#include "text/SecretBytes.h"
#include "text/SecretText.h"
#include "text/UserText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class TdmDb {
  public:
    // The schema version of every database file this program makes and opens; there is no upgrade.
    static constexpr int kSchemaVersion = 21;
    // The longest comma text of tags that the user can give a record.
    static constexpr int kTagsLimit = 255;
    // The longest password hint a record keeps.
    static constexpr int kPasswordTipLimit = 20;

    // Unix seconds (UTC) of the current time.
    using Clock = std::function<qint64()>;

    TdmDb();
    ~TdmDb();
    TdmDb(const TdmDb&) = delete;
    TdmDb& operator=(const TdmDb&) = delete;

    void setClock(Clock clock) { clock_ = std::move(clock); }

    // --- Long work ---
    // Hands every piece of long work to runner; an empty runner runs it in place.
    void setWorkRunner(mirrel::WorkRunner runner) { work_.setRunner(std::move(runner)); }
    // Whether a piece of long work is under way: the connection is the worker's until it ends.
    bool isBusy() const { return work_.busy(); }
    // Any thread: cancels the work under way, if any (see StoreWork.h).
    void cancelWork();
    // Any thread: whether the work under way has been cancelled.
    bool isWorkCancelled() const;
    // Whether the last piece of long work ended cancelled.
    bool LastWorkCancelled() const { return work_.lastCancelled(); }

    // --- Database file ---
    // Makes a new file at path under pwd and opens it: MRR_SUCCESS; MRR_FILE_EXITED when path exists;
    // MRR_UNKNOWN_ERROR when the file cannot be written, which removes it and leaves the open database open. An
    // opening of the written file that is cancelled (LastWorkCancelled()) leaves it, closed, as the current file.
    MrActionResult CreateDatabase(const QString& path, const QString& pwd);
    MrActionResult OpenDatabase(const QString& path, const QString& pwd);
    // Whether the last OpenDatabase gave MRR_DB_LOCKED because another connection (another process) holds the
    // file or another program has it open, not because the file is no note database.
    bool LastOpenFoundFileHeld() const { return lastOpenFoundFileHeld_; }
    // Whether the open database could not be guarded against a second program (DatabaseFile.h (5)).
    // A read-only database needs no guard: no copy of the program can change it.
    bool FileUnguarded() const { return file_.unguarded(); }
    // Whether the open database can only be read (the file or its folder is not writable): every operation that
    // would change it throws mirrel::SqlError with SqlError::kReadOnlyText, and a record opens without its
    // visit time.
    bool DatabaseReadOnly() const { return connection_.isReadOnly(); }
    // The lock file that guards the database at path.
    static QString FileGuardPath(const QString& path) { return mirrel::DatabaseFile::guardPath(path); }
    // Re-keys the current file from pwdOld to pwdNew: MRR_SUCCESS (open under the new key); MRR_INVALID_PWD
    // when pwdOld is not the file's password; MRR_DB_LOCKED when another connection holds the file, or it
    // cannot be read afterwards; MRR_SHOW_ERROR with msg := kFileNotWrittenText when the file could not be
    // written (a full disk, a write error), in which case it keeps its old password and is open under it, or
    // with msg := SqlError::kReadOnlyText when the open file can only be read.
    MrActionResult UpdateDatabasePassword(const QString& pwdOld, const QString& pwdNew, QString& msg);
    // The same without the message.
    MrActionResult UpdateDatabasePassword(const QString& pwdOld, const QString& pwdNew);
    // The message of a re-key that could not write the file; the window translates it.
    static constexpr const char* kFileNotWrittenText =
        mirrel::userKey("The database file could not be written; its password is unchanged.");
    // Whether pwd opens the current database file.
    bool CheckPassword(const QString& pwd);
    // Whether the file at path is an encrypted database that pwd opens. The file is never created or
    // changed, but a hot journal left by a crash is rolled back.
    bool CheckDbPassword(const QString& path, const QString& pwd);
    // The current file's name without folder and last extension; empty when there is none.
    QString GetCurrentDatabaseName() const;
    bool DatabaseIsEncrypted() const { return file_.encrypted(); }
    void CloseDataSet();
    quint64 DatabaseSession() const { return file_.session(); }

    const QString& connectionPath() const { return file_.path(); }
    mirrel::SqlDatabase& FDConnectionData() { return connection_; }

    // --- The file at its path (DatabaseFile.h (6)) ---
    using FilePlace = mirrel::DatabaseFile::Place;
    // Whether connectionPath() still names the file last opened there, whether or not it is open now; InPlace
    // when nothing was opened there, or the path cannot be looked at.
    FilePlace OpenFilePlace() const;
    // Writes the whole open database to path as long work: a new file beside it, with the same key and format,
    // renamed over path once written, on which the connection is opened again; path becomes the current file.
    // MRR_SUCCESS; MRR_DB_LOCKED when another program guards path; MRR_UNKNOWN_ERROR when nothing is open or
    // the file could not be written (path is then as it was, and the connection as it was), or, after a cancel
    // (LastWorkCancelled()), nothing changed. Once path holds the new file, a failure to open it again closes
    // the connection: the file keeps everything.
    MrActionResult SaveDatabaseTo(const QString& path);
    // What a save refused because the file is gone says; %1 is the path.
    static constexpr const char* kFileGoneText =
        mirrel::userKey("The database file %1 was deleted or replaced while it was open: nothing was saved into it.");

    // --- Record edit buffer and history ---
    // Empties the buffer and puts it into editing, so that the next save inserts a new record.
    void AddRecord();
    // Loads the record list's current row into the buffer: MRR_SUCCESS, MRR_INVALID_PWD (the record has a
    // password and this is not it), MRR_INVALID_INPUT (no current row, or the record is gone) or
    // MRR_UNKNOWN_ERROR (a stored value cannot be decoded). Only MRR_SUCCESS changes anything.
    MrActionResult GetRecord(const QString& password);
    // The same for record id, whether or not the record list's view shows it.
    MrActionResult GetRecordById(qint64 id, const QString& password);
    // GetRecordById for the record page's view: a text longer than shownUnits UTF-16 units is left pending in
    // the buffer (4), and ShownRecordDoc holds its first shownUnits units.
    MrActionResult GetRecordForView(qint64 id, const QString& password, qsizetype shownUnits);
    struct ShownDoc {
        QString text;
        bool whole = true; // the text is all of the record's
    };
    // Whether a record's visit time waits to be written (4b).
    bool HasPendingVisit() const { return pendingVisit_ && pendingVisit_->session == DatabaseSession(); }
    // Writes the visit time that waits, as long work; false when it was cancelled (it waits on) or nothing waits.
    // Database errors pass to the caller, and the time waits on.
    bool WritePendingVisit();
    // The start of the pending text of the record opened for the view; the whole text when none is pending.
    ShownDoc ShownRecordDoc();
    // Whether the buffer's text is pending (4).
    bool IsRecordDocPending() const { return docPending_; }
    // The buffer's whole text, put in first when it is pending; empty when it cannot be decoded.
    QString RecordDoc();
    // Record id as the file holds it (its text encoded when it has a record password); nothing when there is
    // no such record or no database is open.
    std::optional<RecordRow> StoredRecord(qint64 id);
    // Empties the buffer and forgets the record password it was opened with: a save then writes nothing.
    void DropRecordBuffer();
    // Whether the store holds a record password in memory (the buffer's, or the one it was opened with).
    bool holdsRecordPassword() const;
    // Posts the buffer when it is being edited (the record is written), then puts it back into editing when
    // allow_edit is true. A value the codec cannot encode throws mirrel::StoreError and leaves the buffer
    // in editing with nothing written.
    void SaveRecord(bool allow_edit);
    // Sets the buffer's record password and hint, applied when the record is next saved; an empty password
    // removes it. MRR_INVALID_INPUT for a password longer than the buffer holds, else MRR_SUCCESS.
    MrActionResult ResetRecordPassword(const QString& password, const QString& tip);
    // Opens FDQueryHistory for the record in the buffer, oldest first; the number of snapshots. A sync apply
    // that changes or deletes that record closes it again.
    int LocateHistoryRecord();
    // Writes the record_no-th snapshot (1-based, in FDQueryHistory's order) back into its record.
    void RestoreFromBackups(int record_no);
    // The record_no-th snapshot as a row whose id names its record; nothing when there is no such snapshot.
    std::optional<RecordRow> HistoryEntry(int record_no) const;
    // Writes a snapshot that HistoryEntry gave back into its record, whether or not it is still kept.
    void RestoreRecordVersion(const RecordRow& version);
    // Whether a save of the buffer now would change its record (or make a new one).
    bool RecordBufferChanged();
    mirrel::MemTable& ClientDataSetRecord() { return ClientDataSetRecord_; }
    mirrel::MemTable& FDQueryHistory() { return FDQueryHistory_; }

    // --- Records an exit could not save (TdmDbUnsaved.cpp) ---
    // The file beside the database at path that keeps them, encrypted under the database's key.
    static QString UnsavedRecordsPath(const QString& path);
    // Keeps the record in the edit buffer, as a save would write it, in the open database's file of unsaved
    // records, for an exit whose save failed; false when a save would write nothing. Throws on failure.
    bool KeepUnsavedRecord();
    // The number of records that file holds; 0 when there is none or it cannot be read under the open
    // database's key.
    int UnsavedRecordCount();
    // Adds them to the open database as new records, then removes the file; the number added. Throws when the
    // database cannot take them, leaving the file as it was.
    int RestoreUnsavedRecords();

    // --- Record list ---
    // Applies the order and filter of view filter_type (0 All, 1 Visited, 2 Notes, 3 Links, 4 Favorites,
    // 5 Tags: the tag filter stays).
    void FilterHeaders(int filter_type);
    // Stores the view in the settings row, which applies it; a read-only database only applies it.
    void SaveViewIndex(int index);
    // Lists the records whose title holds filter_str (a literal text, any letter case), newest first; an
    // empty text lists every record.
    void SetSearchFilter(const QString& filter_str);
    // Lists the records whose tags hold tag (a literal text, any letter case); an empty tag lists the records
    // without tags. The order stays.
    void SetTagFilter(const QString& tag);
    // Deletes the list's current row; throws std::logic_error when there is none.
    void DeleteRecord();
    // Deletes the records with these ids, visible or not, in one transaction as long work; the number deleted (0
    // when it was cancelled, and nothing was deleted).
    int DeleteRecords(const QList<qint64>& ids);
    // Sets the favourite flag of the records with these ids, in one transaction as long work; each record whose
    // flag changes is out of step with the server. Throws mirrel::WorkCancelled when cancelled, changing nothing.
    void SetRecordsFavorited(const QList<qint64>& ids, bool favorited);
    // Toggles the favourite flag of the list's current row.
    void ChangeRecordFavorited();
    // Reads every header row again, keeping the view and the current record.
    void RefreshHeaders();
    mirrel::MemTable& FDQueryHeaders() { return FDQueryHeaders_; }
    mirrel::MemTable& ClientDataSetUi() { return ClientDataSetUi_; }
    // The interface-state row's no_notebooks flag, after the cloud client has listed the notebooks.
    void SetNoNotebooks(bool no_notebooks);

    // --- Tags ---
    void LoadTagsList();
    // Adds a tag to the record in the buffer (not saved yet). False when the tag is empty, the record already
    // carries it in any letter case, or the tags would grow longer than kTagsLimit.
    bool AddRecordTag(const QString& tag_str);
    // Removes a tag (any letter case) from the record in the buffer; false when the record does not carry it.
    bool RemoveRecordTag(const QString& tag_str);
    // Comma text of the tags of the tag table that the record in the buffer does not carry.
    QString GetRecordAvailableTags();
    void SetUiText(const QString& no_tagstr, const QString& conflict_str);
    mirrel::MemTable& ClientDataSetTags() { return tags_.table(); }

    // --- Settings row and sign-in state ---
    // The settings row: the single row of the table "configs".
    mirrel::MemTable& FDQueryConfig() { return FDQueryConfig_; }
    MrServerLoginState GetServerLoginState() const { return settings_.loginState(); }
    // True when the check for new server data is due: a usable token, a notebook, and the flag not raised.
    bool IsNeedGetSyncFlag() const { return settings_.syncCheckDue(); }
    // Raises (true) or lowers (false) the needs-sync flag; nothing when no database is open. While long work
    // runs the flag waits for its end, and is dropped when the work synced the database or opened another.
    void ShowSyncFlag(bool synced);
    // ShowSyncFlag from any thread: queued to the data module's thread and applied there only while the
    // database opened as session is still the open one. The data module must outlive every caller.
    void QueueShowSyncFlag(bool synced, quint64 session);
    // Records a sign-in: MRR_SELECT_NOTEBOOK, MRR_OPEN_NOTEBOOK (msg_str: the notebook id), or
    // MRR_PROCESS_MESSAGE (nothing stored; msg_str: user id, nickname and token as comma text) when another
    // account signed in on this database before.
    MrActionResult Login(qint64 user_id, const QString& mrtoken, const QString& nickname, QString& msg_str);
    void SaveLogin(qint64 user_id, const QString& nickname, const QString& mrtoken);
    // Binds the database to an opened notebook: MRR_SUCCESS, MRR_PROCESS_MESSAGE (bound to another notebook,
    // nothing stored) or MRR_UNKNOWN_ERROR (storing failed).
    MrActionResult RenewConfig(const QString& mrtoken, const QString& mrsession, const QString& notebook_title,
                               const QString& uuid, qint64 notebook_id);
    // Switches the database to another account and clears its sync information, all or nothing.
    void RenewUserInfo(qint64 user_id, const QString& nickname, const QString& mrtoken);
    // Clears the notebook binding and the sync information (and the account too when notebook_only is
    // true), all or nothing.
    void RemoveLoginInfo(bool notebook_only);
    void Logout();
    // The settings row's values that the cloud client reads; empty or 0 when no database is open.
    QString mrtoken() const { return settings_.mrtoken(); }
    qint64 synced_at() const { return settings_.syncedAt(); }
    QString nickname() const { return settings_.nickname(); }

    // --- Sync documents and CSV (TdmDbSync.cpp, TdmDbCsv.cpp) ---
    // The decoded texts of one sync response together may hold at most this many bytes of UTF-8.
    static constexpr qint64 kResponseDecodeBudget = qint64(256) << 20;

    // What the last SetServerUpdateJsonString did to the record edit buffer, for the window to show:
    //   None      the apply left the buffer's record as it was (or failed, changing nothing);
    //   Reloaded  the apply changed the record: the buffer was filled anew from the new row, in editing, and
    //             whatever it held before is gone;
    //   Dropped   the apply deleted the record, or locked it under a record password that the buffer does
    //             not hold: the buffer is empty, holds no record, and a save writes nothing.
    enum class EditBufferChange { None, Reloaded, Dropped };

    // One entry that the import left out: its 1-based number and why, as English text (a user text).
    struct SkippedEntry {
        qsizetype entry = 0;
        QString cause;
    };

    // Why the last ImportCsv took less than the file offered. entry is the 1-based number of the entry the
    // cause is about (the first entry skipped, or the one a database error met), 0 when it is about the file
    // as a whole. The cause is English text (a user text) and never holds the file's content. skipped counts
    // the entries left out one by one while the others were taken; skippedEntries names the first
    // kSkippedEntriesNamed of them, in the file's order.
    struct ImportFailure {
        static constexpr int kSkippedEntriesNamed = 10;
        qsizetype entry = 0;
        QString cause;
        int skipped = 0;
        QList<SkippedEntry> skippedEntries;
        bool failed() const { return !cause.isEmpty(); }
        void first(qsizetype at, const QString& why) {
            entry = at;
            cause = why;
        }
        void skip(qsizetype at, const QString& why) {
            if (!failed())
                first(at, why);
            if (skippedEntries.size() < kSkippedEntriesNamed)
                skippedEntries.append({at, why});
            ++skipped;
        }
    };

    // Why the last SetServerUpdateJsonString gave 0. field names the first member of the response that
    // failed, as a path ("synced_at", "server_updates[2].doc", items counted from 0); it is empty when no
    // member is to blame (not a JSON object, no database open, a database error). The cause is English text
    // and never holds record content.
    struct SyncApplyFailure {
        QString field;
        QString cause;
        bool failed() const { return !cause.isEmpty(); }
    };

    // The sync request document as compact JSON text. Changes nothing. Throws mirrel::StoreError when the
    // database has no usable client record key or a record cannot be encoded: nothing may be sent then.
    QString GetClientUpdateJsonString();
    // Applies a sync response document in one transaction: the server's sync time, or 0 when the document
    // cannot be applied as a whole, in which case nothing changed and LastSyncApplyFailure() tells why. A
    // response whose decoded texts together exceed kResponseDecodeBudget is refused whole. When the apply
    // changes or deletes the record in the edit buffer, the buffer follows in the same call (see
    // LastSyncEditBufferChange()), so a later save never writes the older text back.
    int SetServerUpdateJsonString(const QString& json_str);
    // The same for the document's UTF-8 bytes, which the apply takes over: it frees them once they are read,
    // so that the document is not held through the merge, and never holds it parsed as a whole.
    int SetServerUpdateJsonString(std::string json_utf8);
    EditBufferChange LastSyncEditBufferChange() const { return lastSyncEditBufferChange_; }
    const SyncApplyFailure& LastSyncApplyFailure() const { return lastSyncApplyFailure_; }
    // Writes every record to csv_file, replacing it only once the whole file is written; the number of
    // entries. File and database errors pass to the caller.
    int ExportCsv(const QString& csv_file);
    // Adds the entries of csv_file as new records; the number inserted. An error opening or reading the
    // file passes to the caller; malformed entries are skipped. LastImportFailure() tells why entries were
    // left out.
    int ImportCsv(const QString& csv_file);
    const ImportFailure& LastImportFailure() const { return lastImportFailure_; }

  private:
    // What a piece of work reads for the data sets, built apart from them (9).
    struct ListSnapshot {
        std::unique_ptr<mirrel::MemTable> headers;
        // The window's filter, which view 5 keeps.
        bool keepFilter = false;
        mirrel::MemTable::Predicate filter;
        QString filterKey;
        bool filtered = false;
        std::vector<std::vector<QVariant>> tags;
        // headers holds only the rows a piece of work wrote, which replace these and the rows of their ids in
        // the list, instead of a whole list.
        bool merge = false;
        std::unordered_set<qint64> dropped;
    };
    // A record an import has just written, with the values of the list's columns it was written with.
    struct AddedRecord {
        qint64 id = 0;
        QString title, url, tags, mask, tip;
        qint64 favorited = 0;
        qint64 created = 0;
    };

    struct PendingDelete {
        qint64 id = 0;
        qint64 sid = 0;
        QString tags;
    };

    // --- Database file ---
    // Closes the data sets and the connection, then makes path the current file.
    void SetConnectionPath(const QString& path);
    // The file part of loading the data sets of the connection just opened, on the worker; false, after a
    // DebugLog line, when any of them fails.
    bool loadDataSetsApart(ListSnapshot& snapshot, mirrel::WorkControl* control);
    // Its reading of the list alone.
    bool loadListApart(ListSnapshot& snapshot, mirrel::WorkControl* control);
    // Puts what loadDataSetsApart read in place; false, after a DebugLog line, when that fails.
    bool installDataSets(std::unique_ptr<ListSnapshot> snapshot);
    static MrActionResult fileNotWritten(QString& msg);
    void closeConnection();
    // The open file as the edit buffer remembers it; empty when none is open.
    QString openDatabaseIdentity() const { return file_.identity(); }
    qint64 now() const { return clock_(); }

    // --- Data set definitions (TdmDb.cpp) ---
    static void FDQueryHeadersCalcFields(mirrel::MemTable& table);
    static void FDQueryHistoryCalcFields(mirrel::MemTable& table);
    static void ClientDataSetRecordCalcFields(mirrel::MemTable& table);
    static void ClientDataSetUiCalcFields(mirrel::MemTable& table);

    // --- Record edit buffer ---
    std::optional<RecordRow> FDQueryRecord(qint64 id);
    MrActionResult FetchRecordFromDbToMemory(const RecordRow& row, const QString& password);
    // Fills the buffer from row in editing, decoded with password; false, with the buffer untouched, when a
    // stored value does not decode.
    bool fillRecordBuffer(const RecordRow& row, QStringView password);
    // The same with the text given as decoded already; a null doc leaves the text pending.
    bool fillRecordBuffer(const RecordRow& row, QStringView password, const QString& doc);
    // Puts the whole text of a pending buffer in (4); false when it cannot be read or decoded.
    bool completeRecordDoc();
    // The first units UTF-16 units of record id's text as decoded under password; `whole` tells whether that
    // is all of it. Nothing when it cannot be decoded.
    std::optional<QString> recordDocStart(qint64 id, QStringView password, qsizetype units, bool& whole);
    // The row of the record the buffer holds, in the open file; nothing when it holds none.
    std::optional<RecordRow> bufferedRecordRow();
    // After a sync apply: reloads the buffer from its record's new row, or empties it when that row is gone
    // or cannot be opened with the buffer's record password.
    EditBufferChange followBufferedRecord(const RecordRow& before);
    void dropRecordBuffer();
    // The row of the record whose snapshots FDQueryHistory lists; nothing when it lists none.
    std::optional<RecordRow> historyRecordRow();
    static bool IsUrlText(const QString& text);
    // The link a save writes: a new record whose text is an address takes its first line.
    static QString bufferUrl(const mirrel::MemTable& buffer, bool isNew);
    // The row the buffer is written as, with link url: its stored forms under its record password, with a fresh
    // mask of it. Throws StoreError when the codec refuses a value.
    static RecordRow storedFormOf(const mirrel::MemTable& buffer, const QString& url);
    void ClientDataSetRecordBeforePost(mirrel::MemTable& buffer);
    void addSnapshot(const RecordRow& stored, qint64 createdAt);
    void reencodeHistory(qint64 rid, QStringView oldPassword, const QString& password, const QString& mask,
                         const QString& tip);
    void refreshHeaderRow(qint64 id);
    // The visit time of record id waits for the file (4b).
    void holdVisit(qint64 id, qint64 at);
    // Writes the visit time that waits into the open file, on the thread that holds the connection.
    void writeHeldVisit();

    // --- Record list ---
    void FDQueryHeadersBeforePost(mirrel::MemTable& list);
    void FDQueryHeadersBeforeDelete(mirrel::MemTable& list);
    void FDQueryHeadersAfterDelete(mirrel::MemTable& list);
    void FDQueryConfigAfterPost(mirrel::MemTable& config);
    void SetRecordsNumber(int view);
    // Adds delta to the count of the tag table's row for records without tags.
    void changeUntaggedCount(qint64 delta) { tags_.changeUntagged(delta); }
    // The data sets bound to the window hear nothing from BeginBulkUpdate to EndBulkUpdate, which puts the
    // list read apart in place (when there is one) and then tells them once.
    void BeginBulkUpdate();
    void EndBulkUpdate(std::unique_ptr<ListSnapshot> snapshot);
    void loadHeaders();
    void postUi(const std::function<void(mirrel::MemTable&)>& set);

    // --- Settings row ---
    void postConfig(const std::function<void(mirrel::MemTable&)>& set) { settings_.post(set); }
    void reloadConfig() { settings_.reload(); }
    void clearSyncInformation(const std::function<void(mirrel::MemTable&)>& setAccount);
    bool IsSaveUser(qint64 user_id) const { return settings_.acceptsUser(user_id); }
    QString GetRecordKey() const { return settings_.recordKey(); }
    int viewIndex() const { return settings_.viewIndex(); }

    // --- Long work ---
    // Runs work(control) through the runner as a piece of task; its exception passes on, a cancelled one as
    // mirrel::WorkCancelled. Refuses (std::logic_error) while other work is under way.
    void runWork(mirrel::StoreTask task, const std::function<void(mirrel::WorkControl&)>& work);
    std::unique_ptr<ListSnapshot> prepareListSnapshot(bool keepFilter);
    void loadListSnapshot(ListSnapshot& snapshot, mirrel::WorkControl* control);
    // Gives the loaded snapshot the window's filter (when it keeps it) and the stored view.
    void viewListSnapshot(ListSnapshot& snapshot, mirrel::WorkControl* control);
    void installListSnapshot(std::unique_ptr<ListSnapshot> snapshot);
    // The snapshot as the list and the tag table are now plus the records added, which the file holds beyond
    // them, without reading the file again; visitedAt is their visit time. Reads the record list (9) and the
    // tag table as tagsNow copied them.
    void addToListSnapshot(ListSnapshot& snapshot, std::vector<std::vector<QVariant>> tagsNow,
                           const std::vector<AddedRecord>& added, qint64 visitedAt, mirrel::WorkControl* control);
    // The snapshot as the list and the tag table are now, changed as changes says (the tags of the records read
    // again are counted here), reading from the file only the records it names (9).
    void changeListSnapshot(ListSnapshot& snapshot, std::vector<std::vector<QVariant>> tagsNow,
                            mirrel::ListChanges changes, mirrel::WorkControl* control);
    // Makes the snapshot, whose headers hold the rows written and whose dropped the ids that leave the list, a
    // merge into the list, or, where the list cannot take it so, the whole list built apart (9).
    void completeListSnapshot(ListSnapshot& snapshot, std::unordered_set<qint64> dropped, mirrel::WorkControl* control);
    // EndBulkUpdate with the reading done as work of task.
    void reloadDataSets(mirrel::StoreTask task);

    mirrel::DatabaseFile file_;
    // The parts share the file's one connection.
    mirrel::SqlDatabase& connection_ = file_.connection();
    mirrel::WorkSlot work_;
    mirrel::SettingsRow settings_{connection_};
    mirrel::MemTable& FDQueryConfig_ = settings_.table();
    struct HeldSyncFlag {
        bool synced = false;
        quint64 session = 0;
        qint64 syncedAt = 0;
    };
    std::optional<HeldSyncFlag> syncFlagAfterWork_;
    bool lastOpenFoundFileHeld_ = false;
    Clock clock_;
    // Lives on the data module's thread: the target of calls queued from other threads.
    QObject threadContext_;

    mirrel::MemTable FDQueryHeaders_{QStringLiteral("FDQueryHeaders")};
    mirrel::MemTable FDQueryHistory_{QStringLiteral("FDQueryHistory")};
    mirrel::MemTable ClientDataSetRecord_{QStringLiteral("ClientDataSetRecord")};
    mirrel::TagTable tags_;
    mirrel::MemTable ClientDataSetUi_{QStringLiteral("ClientDataSetUi")};

    // The file the edit buffer was filled from, and the record password its stored forms are under (wiped when
    // the buffer is emptied or filled anew).
    QString bufferDatabase_;
    mirrel::SecretText bufferPassword_;

    PendingDelete pendingDelete_;

    int bulkUpdates_ = 0;

    struct PendingVisit {
        qint64 id = 0;
        qint64 at = 0;
        quint64 session = 0;
    };
    std::optional<PendingVisit> pendingVisit_;
    // The buffer's text is pending (4), and the start of it that the view shows.
    bool docPending_ = false;
    QString shownDoc_;
    EditBufferChange lastSyncEditBufferChange_ = EditBufferChange::None;
    SyncApplyFailure lastSyncApplyFailure_;
    ImportFailure lastImportFailure_;
};
