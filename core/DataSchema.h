// One schema per data file (data/schema/NAME.json), read by the loader and by
// --check-data alike, so a renamed, missing or mistyped key is caught by name.
//
// A schema node is an object with a "type":
//   "int", "number", "string", "bool"   a value; "min"/"max" bound numbers, "unit" documents it;
//             "values" lists the only texts a "string" may hold
//   "array"   "of": the node every entry matches; "minLen"/"maxLen" bound its length
//   "object"  "keys": a node per key; every key is required and no other key is allowed
//   "map"     "of": the node every value matches, any keys (texts, for example)
// Every node may carry a "doc" line.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Checks `data` against `schema`; each fault reads "FILE: path.to.key why".
std::vector<std::string> CheckAgainstSchema(const nlohmann::json& data, const nlohmann::json& schema,
                                            const std::string& file);
