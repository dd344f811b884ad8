// Strict reading of the sync response document. A member is read only when it is there with exactly the JSON
// type asked for: a Boolean or a fraction is no integer, a number is no text, and nothing is converted. The
// lists of server ids and the id pairs that the document carries as text are read here too, into integers,
// so that no text of the document ever reaches SQL.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mirrel {

// A document that cannot be applied as it stands. field is the member that failed, as a path
// ("synced_at", "server_updates[2].doc"), empty when no member is to blame; the message says what is wrong
// with it and never quotes the member's value.
class SyncDocumentError : public std::runtime_error {
  public:
    SyncDocumentError(std::string field, const std::string& message)
        : std::runtime_error(message), field_(std::move(field)) {}
    explicit SyncDocumentError(const std::string& message) : SyncDocumentError(std::string(), message) {}

    const std::string& field() const { return field_; }

  private:
    std::string field_;
};

using SyncJson = nlohmann::json;

// Each throws SyncDocumentError when the member is missing or of another type.
bool booleanMember(const SyncJson& object, const char* name);
qint64 integerMember(const SyncJson& object, const char* name);
QString textMember(const SyncJson& object, const char* name);
const SyncJson& arrayMember(const SyncJson& object, const char* name);

// Server ids as the document lists them: "1,5,9", the empty text for none. Every item must be a positive
// integer (blanks around it aside): a server id of 0 stands for every record never uploaded.
std::vector<qint64> serverIdList(QStringView text, const char* name);

struct IdPair {
    qint64 localId = 0;
    qint64 serverId = 0;
};

// "17-4032": the local id before the first "-", the server id after it, both positive integers; nothing for
// any other text.
std::optional<IdPair> ParseIdPair(QStringView text);

} // namespace mirrel
