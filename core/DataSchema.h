// One schema per data file (data/schema/NAME.json), read by the loader and by
// --check-data alike, so a renamed, missing or mistyped key is caught by name.
//
// A schema node is an object with a "type":
//   "int", "number", "string", "bool"   a value; "min"/"max" bound numbers, "unit" documents it;
//             "values" lists the only texts a "string" may hold
//   "array"   "of": the node every entry matches; "minLen"/"maxLen" bound its length
//   "object"  "keys": a node per key; every key is required and no other key is allowed
//   "map"     "of": the node every value matches, any keys (texts, for example)
//   "art": true on a "string" (or on the "of" of a list of them): the text names a picture, a file
//             NAME.svg or NAME.png in data/art
//   "indexOf": "FILE.path" on an "int": an index into that list of the data set (or that object's
//             keys): at most its length - 1 ("min" still bounds it below, -1 may mean "any")
//   "atMost": "FILE.path" on an "int": at most that number, or the length of that list
//   "phrase"  a text of a word and its arguments, split at spaces ("rob 3"); "words": "NAME" names the
//             word list of the feature NAME (its module's `words`), which says each word's arguments;
//             in a list of phrases a word is said once, and a word's `with` words stand beside it
// FILE is a data file without ".json" ("tables", "texts", "layout", "settings", or a feature's).
// Every node may carry a "doc" line.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A word of a phrase: its arguments, each a schema node ("min", "indexOf" and the rest apply), and
// the words without which it does nothing (they must stand in the same list of phrases).
struct PhraseWord {
    std::string word;
    std::vector<nlohmann::json> args;
    std::vector<std::string> with;
};

// What a check may look at beyond the file itself: the rest of the data set ("FILE.path" to a
// node, nullptr when absent), the picture folder and the features' word lists. Without them
// "indexOf", "atMost", "art" and "words" are not checked.
struct SchemaWorld {
    std::function<const nlohmann::json*(const std::string&)> find;
    std::string artDir;
    std::function<const std::vector<PhraseWord>*(const std::string&)> words;
};

// Checks `data` against `schema`; each fault reads "FILE: path.to.key why".
std::vector<std::string> CheckAgainstSchema(const nlohmann::json& data, const nlohmann::json& schema,
                                            const std::string& file, const SchemaWorld& world = {});

// A phrase's word and its arguments, each read as JSON where it reads so (3, -1, 2.5) and as a text otherwise.
struct Phrase {
    std::string word;
    std::vector<nlohmann::json> args;
};
Phrase SplitPhrase(const std::string& text);
// Checks one phrase at `path` of `file` against `words`, with the faults worded as CheckAgainstSchema's.
std::vector<std::string> CheckPhrase(const nlohmann::json& text, const std::vector<PhraseWord>& words,
                                     const std::string& file, const std::string& path, const SchemaWorld& world = {});
