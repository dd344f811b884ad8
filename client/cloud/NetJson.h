// Reading the service's JSON answers: an object, its integers and texts, and the lists that fill the notebook
// and comment tables. Every failure throws NetError with a text of our own that names the key, never a
// fragment of the answer, because these texts are shown to the user and passed to the diagnostic hook.
#pragma once

#include "table/MemTable.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <string>

namespace mirrel {

using Json = nlohmann::ordered_json;

// The answer's JSON object; throws when body is not a JSON object.
Json parseAnswerObject(const std::string& body);

// The integer under key, any 64-bit value (the service's ids are kept whole); throws when it is missing, not an
// integer, or beyond 64 bits.
qint64 readInt64(const Json& object, const char* key);
// The text under key; throws when it is missing or not a text.
QString readText(const Json& object, const char* key);

// Replaces the rows of table with the objects of the array under root: one row per object, each key that
// names a field of the table filling that field (an integer field takes a JSON integer, a text field a JSON
// text; null or a missing key leaves the field empty). An empty body empties the table. A body that is not
// JSON, has no such array, or holds a value of the wrong kind throws and leaves the table as it was.
void loadTableFromAnswer(MemTable& table, const std::string& body, const char* root);

} // namespace mirrel
