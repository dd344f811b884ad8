// JSON answers of the service, read with texts of our own for every failure.
#include "NetJson.h"

#include "NetError.h"
#include "text/UserText.h"

#include <limits>
#include <vector>

namespace mirrel {

namespace {

// Turns the service's JSON answer text into values and table rows, raising NetError with texts
// that name only the key, never the answer's content. member finds a key for readInt64 and
// readText. loadTableFromAnswer parses the body, walks the array under root and reads each field
// through those readers, collecting every row before handing them all to the table.
const Json& member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw NetError(userText("The service's answer has no value \"%1\".", {key}));
    return *it;
}

} // namespace

Json parseAnswerObject(const std::string& body) {
    // Parsed without exceptions: the parser's own messages quote the text they failed on.
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw NetError(userText("The service's answer is not a JSON object."));
    return parsed;
}

qint64 readInt64(const Json& object, const char* key) {
    const Json& value = member(object, key);
    // A non-negative integer may be held as unsigned; it is taken only up to the qint64 maximum,
    // so 9223372036854775808 throws while 42 returns 42.
    if (value.is_number_integer() && value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(u);
        throw NetError(userText("The value \"%1\" of the service's answer is out of range.", {key}));
    }
    // Negative integers are held as signed 64-bit values and are returned as they are.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    throw NetError(userText("The value \"%1\" of the service's answer is not an integer.", {key}));
}

QString readText(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_string())
        throw NetError(userText("The value \"%1\" of the service's answer is not a text.", {key}));
    return QString::fromStdString(value.get_ref<const std::string&>());
}

void loadTableFromAnswer(MemTable& table, const std::string& body, const char* root) {
    // An empty body is not an error: it empties the table instead of throwing.
    if (body.empty()) {
        table.loadRows({});
        return;
    }
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        throw NetError(userText("The service's answer is not JSON."));
    if (!parsed.is_object() || !parsed.contains(root) || !parsed[root].is_array())
        throw NetError(userText("The service's answer has no list \"%1\".", {root}));

    // Rows are built here and given to the table only after every item has passed, so a throw
    // anywhere in the loop leaves the table's old rows in place.
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(parsed[root].size());
    for (const Json& item : parsed[root]) {
        if (!item.is_object())
            throw NetError(
                userText("The list \"%1\" of the service's answer holds a value that is not an object.", {root}));
        // One slot per field of the table; calculated, missing and null fields keep an empty
        // QVariant.
        std::vector<QVariant> values(std::size_t(table.fieldCount()));
        for (int i = 0; i < table.fieldCount(); ++i) {
            const MemField& field = table.field(i);
            if (field.calculated())
                continue;
            const std::string key = field.name.toStdString();
            const auto it = item.find(key);
            if (it == item.end() || it->is_null())
                continue;
            if (field.type == FieldType::Integer) {
                values[std::size_t(i)] = QVariant(readInt64(item, key.c_str()));
            } else if (field.type == FieldType::Text) {
                values[std::size_t(i)] = QVariant(readText(item, key.c_str()));
            } else if (it->is_boolean()) {
                values[std::size_t(i)] = QVariant(it->get<bool>());
            } else {
                throw NetError(userText("The value \"%1\" of the service's answer is not true or false.", {key}));
            }
        }
        rows.push_back(std::move(values));
    }
    table.loadRows(std::move(rows));
}

} // namespace mirrel
