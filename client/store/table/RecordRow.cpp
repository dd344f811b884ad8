// Reading a records row into a RecordRow.
#include "table/RecordRow.h"

#include "sql/SqlStatement.h"

#include <tuple>

// The order here fixes the column indexes 0 to 13 that ReadRecordRow reads by position, so a
// column added here must also be read there at the same index.
const QString kRecordRowColumns = QStringLiteral(
    "id,sid,created_at,visited_at,synced,favorited,tags,title,url,password_checksum,password_tip,url_account,"
    "url_password,doc");

RecordRow ReadRecordRow(mirrel::SqlStatement& query) {
    RecordRow row;
    row.id = query.int64(0);
    row.sid = query.int64(1);
    row.created_at = query.int64(2);
    row.visited_at = query.int64(3);
    row.synced = query.int64(4);
    row.favorited = query.int64(5);
    row.tags = query.text(6);
    row.title = query.text(7);
    row.url = query.text(8);
    row.password_checksum = query.text(9);
    row.password_tip = query.text(10);
    row.url_account = query.text(11);
    row.url_password = query.text(12);
    row.doc = query.text(13);
    return row;
}

// std::tie builds tuples of references that compare member by member. The id, sid, creation, visit
// and sync values are left out, but favorited counts as content.
bool SameRecordContent(const RecordRow& a, const RecordRow& b) {
    const auto content = [](const RecordRow& r) {
        return std::tie(r.doc, r.title, r.url, r.url_account, r.url_password, r.tags, r.password_checksum,
                        r.password_tip, r.favorited);
    };
    return content(a) == content(b);
}
