// CSV export and import of the records. The export writes every record in its stored form, so a record with
// a record password keeps its text, login and link password encoded under that password, with its mask,
// and arrives locked with the same password. The import adds the file's entries as new records; it never
// changes or deletes existing ones.
//
// (1) The export writes to a new file beside the target, created owner-only (it holds link passwords), which
//     replaces the target in one rename once it is complete and on disk: a failed export leaves an existing
//     file as it was, and leaves no other file behind.
// (2) An imported entry is taken or skipped on its own: a malformed entry is logged and skipped, and the
//     import goes on with the next. The entries taken are inserted in one transaction, and the count returned
//     is the number of records that transaction committed. LastImportFailure() keeps why entries were left
//     out: the first lines, the entries skipped (all counted, the first ten named), or the entry at which the
//     database failed.
// (3) Record texts and the encoded values of locked entries are never cut, since a cut would destroy them;
//     titles, links, hints, tags and the plain logins and link passwords are cut to the lengths of the format.
//     Imported values lose their trailing blanks and line breaks, as the export wrote them; a text keeps its
//     leading ones (an indented first line is Markdown).
#include "data/TdmDb.h"

#include "MrEncrypt.h"
#include "csv/CsvEntryReader.h"
#include "csv/CsvFormat.h"
#include "csv/CsvWriter.h"
#include "sql/SqlCipher.h"
#include "sql/SqlTransaction.h"
#include "text/ControlTrim.h"
#include "text/ReceivedText.h"
#include "text/UserText.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

using mirrel::SqlDatabase;
using mirrel::SqlStatement;

namespace {

const QString FDQueryExport = QStringLiteral("SELECT created_at,title,url,favorited,url_account,url_password,doc,"
                                             "password_checksum,password_tip,tags FROM records ;");

const QByteArray kHeaderLine = QByteArrayLiteral("created time,title,url,favorited,mask,tip,login,password,content,"
                                                 "tags\r\n");

// An entry needs at least these fields; the tenth, when the header has one, holds the tags.
constexpr int kFieldsWithoutTags = 9;
constexpr int kFieldsWithTags = 10;

constexpr qsizetype kTitleCut = 127;
constexpr qsizetype kUrlCut = 255;
constexpr qsizetype kShortFieldCut = 63;
constexpr qsizetype kTagsCut = 255;

// The export reads text without its trailing blanks and line breaks. They are ASCII, which UTF-8 never uses
// inside a longer sequence, so they are cut from the stored bytes as from the decoded text.
QByteArrayView withoutTrailingBlanks(QByteArrayView utf8) {
    qsizetype end = utf8.size();
    while (end > 0 && uchar(utf8[end - 1]) <= ' ')
        --end;
    return utf8.first(end);
}

// what is a user text with the path as "%1" and the system's reason as "%2".
[[noreturn]] void throwFileError(int error, const char* what, const QString& path) {
    const std::string reason = std::error_code(error, std::generic_category()).message();
    throw std::runtime_error(mirrel::userText(what, {path.toStdString(), reason}));
}

// A new owner-only file beside path that replaces path on commit(), and is removed when it is not committed.
class ReplacingFile {
  public:
    explicit ReplacingFile(const QString& path) : target_(path) {
        const QFileInfo info(path);
        temporary_ =
            QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        // mkostemp creates the file with mode 0600 whatever the umask.
        fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throwFileError(errno, mirrel::userKey("cannot create a file beside %1: %2"), path);
    }
    ~ReplacingFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(temporary_.constData());
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(QByteArrayView bytes) {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + written, std::size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throwFileError(n < 0 ? errno : EIO, mirrel::userKey("cannot write the export for %1: %2"), target_);
            written += n;
        }
    }

    void commit() {
        if (::fsync(fd_) != 0)
            throwFileError(errno, mirrel::userKey("cannot write the export for %1: %2"), target_);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            throwFileError(errno, mirrel::userKey("cannot write the export for %1: %2"), target_);
        const QFileInfo info(target_);
        if (::rename(temporary_.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
            throwFileError(errno, mirrel::userKey("cannot replace %1: %2"), target_);
        committed_ = true;
        // The new name reaches the disk with its folder.
        const int folder =
            ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

  private:
    QString target_;
    QByteArray temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// The whole of a file, read into memory that the kernel may back with huge pages. A CSV file can be many
// MiB, and faulting its buffer in page by page cost more than the read itself (ten times more on a virtual
// machine).
class FileBytes {
  public:
    FileBytes() = default;
    ~FileBytes() { release(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // Reads fd from its position to its end, however long it turns out to be; false, with errno set, when
    // reading failed or no memory was left.
    bool read(int fd) {
        struct stat info {};
        const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
        // One byte more than the size, so that the end is found without growing.
        if (!reserve((sized ? std::size_t(info.st_size) : 0) + 1))
            return false;
        for (;;) {
            if (size_ == capacity_ && !reserve(capacity_ * 2))
                return false;
            const ssize_t n = ::read(fd, data_ + size_, capacity_ - size_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            size_ += std::size_t(n);
        }
    }

    QByteArrayView view() const { return QByteArrayView(data_, qsizetype(size_)); }

    void release() {
        if (data_ != nullptr)
            ::munmap(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

  private:
    bool reserve(std::size_t bytes) {
        constexpr std::size_t kHugePage = std::size_t(2) << 20;
        const std::size_t capacity = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (capacity <= capacity_)
            return true;
        void* p = data_ != nullptr
                      ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                      : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
        // A hint: where the kernel keeps no huge pages, the pages are small.
        ::madvise(data_, capacity_, MADV_HUGEPAGE);
        return true;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One entry as it will be stored.
struct ImportedRecord {
    QString title, url, content, login, password, tip, mask, tags;
    qint64 favorited = 0;
    qint64 created = 0;
};

// Fills r from the fields of one entry of a file of n fields; the reason the entry is skipped, or null.
const char* readEntry(const QStringList& f, int n, ImportedRecord& r) {
    if (f.size() < kFieldsWithoutTags)
        return mirrel::userKey("it has fewer than nine fields");
    if (n >= kFieldsWithTags && f.size() < kFieldsWithTags)
        return mirrel::userKey("it has no tags field");
    r.mask = f[4];
    if (!mirrel::isPasswordMaskText(r.mask))
        return mirrel::userKey("its mask is not a record password mask");
    const bool locked = !r.mask.isEmpty();
    const std::optional<qint64> created = mirrel::parseInteger(mirrel::trimControl(f[0]));
    const std::optional<qint64> favorited = mirrel::parseInteger(mirrel::trimControl(f[3]));
    if (!created || !favorited)
        return mirrel::userKey("its created time or favourite flag is not an integer");
    r.created = *created;
    r.favorited = *favorited != 0 ? 1 : 0;
    r.title = mirrel::TruncateText(f[1], kTitleCut);
    r.url = mirrel::TruncateText(f[2], kUrlCut);
    r.tip = mirrel::TruncateText(f[5], kShortFieldCut);
    r.login = locked ? f[6] : mirrel::TruncateText(f[6], kShortFieldCut);
    r.password = locked ? f[7] : mirrel::TruncateText(f[7], kShortFieldCut);
    r.content = f[8];
    r.tags = n >= kFieldsWithTags ? mirrel::TruncateText(f[9], kTagsCut) : QString();
    if (mirrel::trimControl(r.content).isEmpty()) {
        // A locked entry's text is encoded; its plain title cannot stand in for it.
        if (locked)
            return mirrel::userKey("it is locked and has no text");
        r.content = r.title;
        if (mirrel::trimControl(r.content).isEmpty())
            return mirrel::userKey("it has neither text nor title");
    }
    if (!locked && mirrel::trimControl(r.title).isEmpty())
        r.title = MrEncrypt::GetTitleFromDoc(r.content);
    return nullptr;
}

// About how many entries text holds, for the progress shown: its non-blank lines outside double quotes.
qint64 countEntries(QByteArrayView text) {
    qint64 entries = 0;
    bool blank = true;
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        const char c = *p;
        if (c == '"') {
            // Inside quotes only the closing quote counts; a quote leaves the line not blank.
            blank = false;
            p = static_cast<const char*>(std::memchr(p + 1, '"', std::size_t(end - p - 1)));
            if (p == nullptr)
                break;
        } else if (c == '\n' || c == '\r') {
            entries += blank ? 0 : 1;
            blank = true;
        } else if (uchar(c) > ' ') {
            blank = false;
        }
    }
    return entries + (blank ? 0 : 1);
}

// Inserts the entries of text in one transaction; the number inserted. added receives each record written, with
// the values it was written with. failure keeps the entries skipped, or, when the transaction fails, the entry
// it failed at; the error then passes on and nothing is inserted.
template <typename Added>
int ImportCsvRows(SqlDatabase& db, QByteArrayView text, int n, qint64 now, TdmDb::ImportFailure& failure,
                  mirrel::WorkControl& control, std::vector<Added>& added) {
    // Between entries the work looks whether it was cancelled, and says how far it is.
    constexpr qsizetype kEntriesBetweenChecks = 256;
    const qint64 expected = countEntries(text);
    control.setProgress(0, expected);
    mirrel::CsvEntryReader reader(text);
    qsizetype entry = 0;
    try {
        mirrel::SqlTransaction transaction(db);
        SqlStatement insert = db.prepare(
            QStringLiteral("INSERT INTO records (title,url,doc,url_account,url_password,password_tip,password_checksum,"
                           "tags,favorited,created_at,visited_at,synced)  VALUES (:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,"
                           ":p10,:p11,:p12,0);"));
        QStringList fields;
        int inserted = 0;
        for (auto result = reader.next(fields); result != mirrel::CsvEntryReader::Result::End;
             result = reader.next(fields)) {
            if (reader.entryNumber() % kEntriesBetweenChecks == 0) {
                control.check();
                control.setProgress(reader.entryNumber(), std::max(expected, qint64(reader.entryNumber())));
            }
            ImportedRecord r;
            const char* skipped = result == mirrel::CsvEntryReader::Result::Malformed
                                      ? mirrel::userKey("its fields are not in the CSV form")
                                      : readEntry(fields, n, r);
            if (skipped != nullptr) {
                // A blank line is no entry.
                if (!(fields.size() == 1 && fields.front().isEmpty())) {
                    DebugLog(QStringLiteral("CSV import: entry %1 skipped: %2")
                                 .arg(reader.entryNumber())
                                 .arg(QLatin1String(skipped)));
                    failure.skip(reader.entryNumber(),
                                 QString::fromStdString(mirrel::userText("the entry was skipped: %1", {skipped})));
                }
                continue;
            }
            entry = reader.entryNumber();
            insert.reset();
            int column = 1;
            // Text is stored without its trailing blanks and line breaks.
            for (QString* value : {&r.title, &r.url, &r.content, &r.login, &r.password, &r.tip, &r.mask, &r.tags}) {
                *value = mirrel::trimTrailingControl(*value);
                insert.bind(column++, *value);
            }
            insert.bind(column++, r.favorited);
            insert.bind(column++, r.created);
            insert.bind(column, now);
            insert.execute();
            ++inserted;
            added.push_back({sqlite3_last_insert_rowid(db.handle()), std::move(r.title), std::move(r.url),
                             std::move(r.tags), std::move(r.mask), std::move(r.tip), r.favorited, r.created});
        }
        entry = 0;
        transaction.commit();
        return inserted;
    } catch (const std::exception& e) {
        added.clear();
        failure.skipped = 0;
        failure.skippedEntries.clear();
        failure.first(entry, QString::fromStdString(mirrel::userText("nothing was imported: %1", {e.what()})));
        throw;
    }
}

} // namespace

int TdmDb::ExportCsv(const QString& csv_file) {
    if (!connection_.isOpen())
        throw std::logic_error("no database is open");
    int count = 0;
    runWork(mirrel::StoreTask::Export, [&](mirrel::WorkControl& control) {
        // Between rows the work looks whether it was cancelled; a cancelled export leaves no file behind.
        constexpr int kRowsBetweenChecks = 256;
        // The version line counts the entries below it, whatever the list shows; one read transaction keeps
        // the count and the rows the same records.
        mirrel::SqlTransaction reading(connection_);
        const qint64 entries = connection_.scalar(QStringLiteral("SELECT count(*) FROM records;")).toLongLong();
        ReplacingFile file(csv_file);
        mirrel::CsvWriter out([&file](QByteArrayView chunk) { file.write(chunk); });
        out.raw("mirrel,version:");
        out.number(kSchemaVersion);
        out.raw(", ");
        out.number(entries);
        out.raw(" items\r\n");
        out.raw(kHeaderLine);
        {
            SqlStatement query = connection_.prepare(FDQueryExport);
            // Columns: 0 created_at, 1 title, 2 url, 3 favorited, 4 url_account, 5 url_password, 6 doc,
            // 7 password_checksum, 8 password_tip, 9 tags.
            while (query.step()) {
                const auto escaped = [&](int column) { out.CsvEscape(withoutTrailingBlanks(query.utf8(column))); };
                const auto quoted = [&](int column) { out.quoted(withoutTrailingBlanks(query.utf8(column))); };
                out.raw("\"");
                out.number(query.int64(0));
                out.raw("\",\"");
                escaped(1);
                out.raw("\",\"");
                escaped(2);
                out.raw("\",\"");
                out.number(query.int64(3));
                out.raw("\",\"");
                quoted(7);
                out.raw("\",\"");
                escaped(8);
                out.raw("\",\"");
                escaped(4);
                out.raw("\",\"");
                quoted(5);
                out.raw("\",\"");
                escaped(6);
                out.raw("\",\"");
                escaped(9);
                out.raw("\"\r\n");
                if (++count % kRowsBetweenChecks == 0) {
                    control.check();
                    control.setProgress(count, 0);
                }
            }
        }
        out.flush();
        control.check();
        file.commit();
    });
    return count;
}

int TdmDb::ImportCsv(const QString& csv_file) {
    lastImportFailure_ = ImportFailure{};
    if (!connection_.isOpen())
        throw std::logic_error("no database is open");
    const qint64 at = now();
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(true);
    // The imported records join the list and the tag counts from the values written, without reading the
    // file again.
    const bool listWasActive = FDQueryHeaders_.isActive();
    std::vector<std::vector<QVariant>> tagsNow = tags_.rows();
    std::vector<AddedRecord> added;
    ImportFailure failure;
    int inserted = 0;
    bool listRead = false;
    try {
        runWork(mirrel::StoreTask::Import, [&](mirrel::WorkControl& control) {
            const auto fileError = [&failure](const std::string& what) {
                failure.first(0, QString::fromStdString(what));
                return std::runtime_error(what);
            };
            QFile file(csv_file);
            if (!file.open(QIODevice::ReadOnly))
                throw fileError(
                    mirrel::userText("cannot open %1: %2", {csv_file.toStdString(), file.errorString().toStdString()}));
            FileBytes bytes;
            if (!bytes.read(file.handle()))
                throw fileError(mirrel::userText("cannot read %1: %2",
                                                 {csv_file.toStdString(), qt_error_string(errno).toStdString()}));
            const QByteArrayView text = bytes.view();
            control.check();
            qsizetype rest = 0;
            const int n = mirrel::ReadCsvHeader(text, rest);
            if (n == 0) {
                failure.first(0, QString::fromStdString(mirrel::userText(
                                     "the first line is neither the version line nor a header line of a CSV export")));
                return;
            }
            if (n < kFieldsWithoutTags) {
                failure.first(0,
                              QString::fromStdString(mirrel::userText("the header line names fewer than nine fields")));
                return;
            }
            try {
                inserted = ImportCsvRows(connection_, text.sliced(rest), n, at, failure, control, added);
            } catch (const std::exception& e) {
                control.check();
                DebugLog(QStringLiteral("CSV import failed, nothing imported: ") + QString::fromUtf8(e.what()));
            }
            bytes.release();
            if (inserted == 0)
                return;
            // The records are in the file now: a cancel from here on only stops reading them into the list,
            // which the window then shows closed until the database is opened again.
            try {
                if (listWasActive)
                    addToListSnapshot(*snapshot, std::move(tagsNow), added, at, &control);
                else
                    loadListSnapshot(*snapshot, &control);
                listRead = true;
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Reading the records after an import stopped: ") + QString::fromUtf8(e.what()));
            }
        });
    } catch (const mirrel::WorkCancelled&) {
        lastImportFailure_ = ImportFailure{};
        lastImportFailure_.first(0, QString::fromStdString(mirrel::userText("the import was cancelled")));
        return 0;
    } catch (...) {
        lastImportFailure_ = failure;
        throw;
    }
    lastImportFailure_ = failure;
    if (inserted == 0)
        return 0;
    BeginBulkUpdate();
    if (listRead) {
        EndBulkUpdate(std::move(snapshot));
    } else {
        mirrel::freeRowsApart(FDQueryHeaders_.closeKeepingRows());
        EndBulkUpdate(nullptr);
    }
    // The new records go in the next sync request.
    ShowSyncFlag(true);
    return inserted;
}
