// Typed members, server-id lists and id pairs of the sync response.
#include "data/SyncJson.h"

#include "text/ControlTrim.h"
#include "text/ReceivedText.h"
#include "text/Utf8.h"

#include <cstdint>
#include <limits>

namespace mirrel {
namespace {

// Returns a reference into object, so it is valid only as long as object is. A missing member
// throws with name as the field, and the message names the member but never a value.
const SyncJson& member(const SyncJson& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end())
        throw SyncDocumentError(name, std::string("the member \"") + name + "\" is missing");
    return *found;
}

// It never returns, so after a failed type check no get<> runs on a value of the wrong type.
[[noreturn]] void wrongType(const char* name, const char* expected) {
    throw SyncDocumentError(name, std::string("the member \"") + name + "\" is not " + expected);
}

// Keeps parseInteger's result only when it is above zero. Zero, negatives and any text
// parseInteger refuses give nothing.
std::optional<qint64> positiveInteger(QStringView text) {
    const std::optional<qint64> value = parseInteger(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

bool booleanMember(const SyncJson& object, const char* name) {
    const SyncJson& value = member(object, name);
    if (!value.is_boolean())
        wrongType(name, "true or false");
    return value.get<bool>();
}

qint64 integerMember(const SyncJson& object, const char* name) {
    const SyncJson& value = member(object, name);
    // An unsigned JSON number is checked against qint64's top first. 9223372036854775808 would
    // turn negative if cast, so it is refused as no integer of 64 bits.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongType(name, "an integer of 64 bits");
        return qint64(u);
    }
    // Only signed integers pass here: a fraction or a Boolean fails is_number_integer and is
    // refused.
    if (!value.is_number_integer())
        wrongType(name, "an integer");
    return value.get<std::int64_t>();
}

QString textMember(const SyncJson& object, const char* name) {
    const SyncJson& value = member(object, name);
    if (!value.is_string())
        wrongType(name, "a text");
    // get_ref reads the stored string without copying it. Its bytes go to fromUtf8 with the byte
    // count taken from the string.
    const std::string& text = value.get_ref<const std::string&>();
    return fromUtf8(text.data(), qsizetype(text.size()));
}

const SyncJson& arrayMember(const SyncJson& object, const char* name) {
    const SyncJson& value = member(object, name);
    if (!value.is_array())
        wrongType(name, "an array");
    return value;
}

// Example: "1,5,9" gives 1, 5 and 9, while "1,0,9" throws at its second item, so a list is taken
// whole or not at all.
std::vector<qint64> serverIdList(QStringView text, const char* name) {
    std::vector<qint64> ids;
    if (text.isEmpty())
        return ids;
    for (const QStringView item : text.tokenize(u',')) {
        const std::optional<qint64> id = positiveInteger(trimControl(item));
        if (!id)
            throw SyncDocumentError(name,
                                    std::string("the member \"") + name + "\" holds an item that is no server id");
        ids.push_back(*id);
    }
    return ids;
}

std::optional<IdPair> ParseIdPair(QStringView text) {
    // indexOf gives the first dash, so "17-4032" gives 2, then "17" and "4032". No dash gives -1,
    // which the check below refuses like a leading one.
    const qsizetype dash = text.indexOf(u'-');
    // A "-" first leaves no local id; one last leaves no server id.
    if (dash < 1 || dash >= text.size() - 1)
        return std::nullopt;
    const std::optional<qint64> localId = positiveInteger(text.first(dash));
    const std::optional<qint64> serverId = positiveInteger(text.sliced(dash + 1));
    if (!localId || !serverId)
        return std::nullopt;
    return IdPair{*localId, *serverId};
}

} // namespace mirrel
