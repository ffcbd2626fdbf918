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
// FILE is a data file without ".json" ("tables", "texts", "layout", "settings", or a feature's).
// Every node may carry a "doc" line.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What a check may look at beyond the file itself: the rest of the data set ("FILE.path" to a
// node, nullptr when absent) and the picture folder. Without them "indexOf", "atMost" and
// "art" are not checked.
struct SchemaWorld {
    std::function<const nlohmann::json*(const std::string&)> find;
    std::string artDir;
};

// Checks `data` against `schema`; each fault reads "FILE: path.to.key why".
std::vector<std::string> CheckAgainstSchema(const nlohmann::json& data, const nlohmann::json& schema,
                                            const std::string& file, const SchemaWorld& world = {});
