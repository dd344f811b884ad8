// Texts that the user may see, as the libraries without widgets write them: English, each built from a key of
// the window's translation table in which "%1" to "%9" stand for the parts filled in (numbers, paths, names,
// or other such texts). The window turns a text built here into its language by matching it against the
// table's keys (TranslationTable::translateMessage), so these libraries need no table of their own. A test of
// the window reads every userText key of the sources and checks that the table holds it.
#pragma once

#include <initializer_list>
#include <string>

namespace mirrel {

// key with "%1" to "%9" replaced by the arguments in order, in one pass: an argument that holds "%2" itself
// stays as it is.
std::string userText(const char* key, std::initializer_list<std::string> args = {});

// Marks key as a user text where it is handed on before it is filled in (a reason that a caller puts into its
// message).
constexpr const char* userKey(const char* key) {
    return key;
}

} // namespace mirrel
