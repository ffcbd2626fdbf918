/*
 * Checks JSON data against a schema that is itself JSON and returns the faults as readable lines;
 * an empty list means the data fits. Checker::Check walks data and schema together, calling itself
 * for list entries and object members and extending the path that each message names. Numbers may
 * refer to other nodes, texts to pictures, and phrases to word lists; these lookups come from
 * SchemaWorld and are skipped where it does not supply them. Faults are collected in one shared
 * list, so a single run reports many of them. SplitPhrase turns a phrase into a word and typed
 * arguments, which go back through Check.
 */
#include "core/DataSchema.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// Holds references to the file name and the world, so it must not outlive the call that made it.
struct Checker {
    const std::string& file;
    const SchemaWorld& world;
    std::vector<std::string> errors;

    void Bad(const std::string& path, const std::string& why) {
        errors.push_back(file + ": " + (path.empty() ? "(top level)" : path) + " " + why);
    }

    // The node a reference names, or nullptr (a faulty reference is the schema's own fault).
    const nlohmann::json* Ref(const nlohmann::json& node, const char* key, const std::string& path) {
        // A null result means there is nothing to compare with, either because the key is absent
        // or because its fault has just been reported. Callers simply skip the test.
        if (!world.find || !node.contains(key)) return nullptr;
        const auto& name = node[key];
        const nlohmann::json* target = name.is_string() ? world.find(name.get<std::string>()) : nullptr;
        if (!target) Bad(path, std::string("has a schema \"") + key + "\" naming no node of the data: " + name.dump());
        return target;
    }

    // Anything but a list or an object counts as empty, so an "indexOf" that names a plain value
    // rejects every index from 0 up.
    static int64_t Size(const nlohmann::json& j) {
        return j.is_array() || j.is_object() ? static_cast<int64_t>(j.size()) : 0;
    }

    // "indexOf" excludes its bound and "atMost" includes it. For a list of 5 entries, index 4
    // passes and 5 is reported, while "atMost" on the same list still allows 5. Negative numbers
    // pass both tests and need a "min" in the schema.
    void CheckReferences(const nlohmann::json& v, const nlohmann::json& node, const std::string& path) {
        const int64_t x = v.get<int64_t>();
        if (const nlohmann::json* list = Ref(node, "indexOf", path); list && x >= Size(*list))
            Bad(path, "is " + v.dump() + ", past the end of " + node["indexOf"].get<std::string>() + " (" +
                          std::to_string(Size(*list)) + " entries)");
        if (const nlohmann::json* cap = Ref(node, "atMost", path)) {
            // The limit may be a number in the data or a list, whose length then counts.
            const int64_t most = cap->is_number() ? cap->get<int64_t>() : Size(*cap);
            if (x > most)
                Bad(path, "is " + v.dump() + ", above " + node["atMost"].get<std::string>() + " (" +
                              std::to_string(most) + ")");
        }
    }

    void CheckPicture(const nlohmann::json& v, const std::string& path) {
        namespace fs = std::filesystem;
        if (world.artDir.empty()) return;
        const std::string name = v.get<std::string>();
        std::error_code ec;
        // The name carries no folder and no extension: "star" is found as star.svg or star.png.
        // With the error code passed in, a failing file lookup counts as not found and does not
        // throw.
        const bool found = !name.empty() && name.find('/') == std::string::npos &&
                           (fs::is_regular_file(fs::path(world.artDir) / (name + ".svg"), ec) ||
                            fs::is_regular_file(fs::path(world.artDir) / (name + ".png"), ec));
        if (!found) Bad(path, "names the picture " + v.dump() + ", which data/art does not have");
    }

    // The word list a "phrase" node names, or nullptr (not checked without the features' lists).
    const std::vector<PhraseWord>* Words(const nlohmann::json& node, const std::string& path) {
        if (!world.words || !node.contains("words")) return nullptr;
        const auto& name = node["words"];
        const std::vector<PhraseWord>* words = name.is_string() ? world.words(name.get<std::string>()) : nullptr;
        if (!words) Bad(path, "has a schema \"words\" naming no feature's word list: " + name.dump());
        return words;
    }

    // The pointer leads into the given vector and holds only while that vector is unchanged.
    static const PhraseWord* Word(const std::vector<PhraseWord>& words, const std::string& word) {
        auto it = std::find_if(words.begin(), words.end(), [&](const PhraseWord& w) { return w.word == word; });
        return it == words.end() ? nullptr : &*it;
    }

    static std::string Arguments(size_t n) {
        return n == 0 ? "no argument" : std::to_string(n) + (n == 1 ? " argument" : " arguments");
    }

    // Tests in order the type, the word and the number of arguments, and stops at the first fault
    // because each later test needs the earlier one. The arguments are then all checked, each
    // against its own schema node.
    void CheckPhrase(const nlohmann::json& v, const std::vector<PhraseWord>& words, const std::string& path) {
        if (!v.is_string()) return Bad(path, "must be a text");
        const Phrase p = SplitPhrase(v.get<std::string>());
        const PhraseWord* w = Word(words, p.word);
        if (!w) {
            std::string known;
            for (const auto& k : words) known += (known.empty() ? "" : ", ") + k.word;
            return Bad(path, "is " + v.dump() + ", whose word \"" + p.word + "\" is none of " + known);
        }
        if (p.args.size() != w->args.size())
            return Bad(path, "is " + v.dump() + ": \"" + p.word + "\" takes " + Arguments(w->args.size()) + ", not " +
                                 std::to_string(p.args.size()));
        for (size_t i = 0; i < p.args.size(); ++i)
            Check(p.args[i], w->args[i], path + " (" + v.dump() + ") argument " + std::to_string(i + 1));
    }

    // A list of phrases: each phrase on its own, then each word said once (a second one would
    // silently win) and beside the words it needs. A phrase already faulty is not named again.
    void CheckPhraseList(const nlohmann::json& v, const nlohmann::json& of, const std::string& path) {
        const std::vector<PhraseWord>* words = Words(of, path);
        // Both lists run parallel to v. An entry that is not a text keeps an empty word and stays
        // unsound.
        std::vector<std::string> said(v.size());
        std::vector<bool> sound(v.size(), false);
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string at = path + "[" + std::to_string(i) + "]";
            if (!v[i].is_string()) {
                Bad(at, "must be a text");
                continue;
            }
            said[i] = SplitPhrase(v[i].get<std::string>()).word;
            // Comparing the error count before and after tells whether this phrase added a fault,
            // without CheckPhrase having to return anything.
            const size_t before = errors.size();
            if (words) CheckPhrase(v[i], *words, at);
            // Sound implies that the word list exists and contains the word. The second loop
            // dereferences both without testing because of this.
            sound[i] = words && errors.size() == before;
        }
        for (size_t i = 0; i < v.size(); ++i) {
            if (!sound[i]) continue;
            const std::string at = path + "[" + std::to_string(i) + "]";
            // Searches only the entries before i, so the first use stands and the later one is
            // named: in "a 1", "b", "a 2" the fault is at [2].
            if (std::find(said.begin(), said.begin() + static_cast<std::ptrdiff_t>(i), said[i]) !=
                said.begin() + static_cast<std::ptrdiff_t>(i)) {
                Bad(at, "is " + v[i].dump() + ", a second \"" + said[i] + "\" in the same list");
                continue;
            }
            // The needed word may stand before or after this one. It also counts when its own
            // phrase is faulty, so one mistake does not cause a second message here.
            for (const auto& need : Word(*words, said[i])->with)
                if (std::find(said.begin(), said.end(), need) == said.end())
                    Bad(at, "is " + v[i].dump() + ", which does nothing without \"" + need + "\" in the same list");
        }
    }

    // Avoids a leading dot at the top level: "" and "maps" give "maps", "layout" and "panel" give
    // "layout.panel".
    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    // Each branch first makes sure of the JSON type and leaves if it is wrong, since the typed
    // reads after it would throw.
    void Check(const nlohmann::json& v, const nlohmann::json& node, const std::string& path) {
        if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
            Bad(path, "has no usable schema node (the schema itself is faulty)");
            return;
        }
        const std::string type = node["type"].get<std::string>();
        if (type == "int" || type == "number") {
            // An "int" must be written as a whole number: 3 passes, 3.0 does not. A "number" takes
            // both.
            bool ok = type == "int" ? v.is_number_integer() : v.is_number();
            if (!ok) return Bad(path, std::string("must be ") + (type == "int" ? "a whole number" : "a number"));
            double x = v.get<double>();
            // Both limits are inclusive: with a minimum of 1, the value 1 passes.
            if (node.contains("min") && x < node["min"].get<double>())
                Bad(path, "is " + v.dump() + ", below its minimum " + node["min"].dump());
            if (node.contains("max") && x > node["max"].get<double>())
                Bad(path, "is " + v.dump() + ", above its maximum " + node["max"].dump());
            if (type == "int") CheckReferences(v, node, path);
        } else if (type == "string") {
            if (!v.is_string()) return Bad(path, "must be a text");
            // A closed vocabulary: a misspelt word would silently match nothing in the code.
            if (node.contains("values") && node["values"].is_array()) {
                bool known = false;
                for (const auto& w : node["values"]) known = known || w == v;
                if (!known) Bad(path, "is " + v.dump() + ", not one of " + node["values"].dump());
            }
            if (node.value("art", false)) CheckPicture(v, path);
        } else if (type == "bool") {
            if (!v.is_boolean()) Bad(path, "must be true or false");
        } else if (type == "array") {
            if (!v.is_array()) return Bad(path, "must be a list");
            if (node.contains("minLen") && v.size() < node["minLen"].get<size_t>())
                Bad(path, "needs at least " + node["minLen"].dump() + " entries, has " + std::to_string(v.size()));
            if (node.contains("maxLen") && v.size() > node["maxLen"].get<size_t>())
                Bad(path, "allows at most " + node["maxLen"].dump() + " entries, has " + std::to_string(v.size()));
            // Phrase lists take their own path because repeated and missing companion words show
            // only when the list is seen as a whole.
            if (node.contains("of") && node["of"].is_object() && node["of"].value("type", "") == "phrase")
                CheckPhraseList(v, node["of"], path);
            else if (node.contains("of"))
                for (size_t i = 0; i < v.size(); ++i) Check(v[i], node["of"], path + "[" + std::to_string(i) + "]");
        } else if (type == "phrase") {
            if (!v.is_string()) return Bad(path, "must be a text");
            if (const std::vector<PhraseWord>* words = Words(node, path)) CheckPhrase(v, *words, path);
        } else if (type == "object") {
            if (!v.is_object()) return Bad(path, "must be an object");
            // Without "keys" the object is checked against an empty set, so each key it has is
            // reported as unknown.
            const auto& keys = node.contains("keys") ? node["keys"] : nlohmann::json::object();
            for (auto it = keys.begin(); it != keys.end(); ++it) {
                if (!v.contains(it.key())) {
                    Bad(Join(path, it.key()), "is missing");
                    continue;
                }
                Check(v[it.key()], it.value(), Join(path, it.key()));
            }
            // The loop above finds what is missing, this one what is extra. A key misspelt in the
            // data therefore gives two messages, one for each spelling.
            for (auto it = v.begin(); it != v.end(); ++it)
                if (!keys.contains(it.key())) Bad(Join(path, it.key()), "is not a known key (renamed or misspelt?)");
        } else if (type == "map") {
            if (!v.is_object()) return Bad(path, "must be an object");
            // A map accepts any key names; only the values are checked, all against the same node.
            if (node.contains("of"))
                for (auto it = v.begin(); it != v.end(); ++it) Check(it.value(), node["of"], Join(path, it.key()));
        } else {
            Bad(path, "has an unknown schema type \"" + type + "\"");
        }
    }
};

}  // namespace

std::vector<std::string> CheckAgainstSchema(const nlohmann::json& data, const nlohmann::json& schema,
                                            const std::string& file, const SchemaWorld& world) {
    // The braces fill the members in the order they are declared, so reordering Checker's fields
    // breaks this line and the one in CheckPhrase.
    Checker c{file, world, {}};
    c.Check(data, schema, "");
    return c.errors;
}

// Splits at white space: "give 3 fast true" becomes the word "give" with the number 3, the text
// "fast" and the boolean true. An empty text gives an empty word and no arguments.
Phrase SplitPhrase(const std::string& text) {
    Phrase p;
    std::istringstream in(text);
    in >> p.word;
    for (std::string token; in >> token;) {
        // With exceptions switched off, a token that is not valid JSON comes back as discarded and
        // is kept as plain text. Because the split comes first, a quoted text with a space in it
        // falls into two arguments.
        nlohmann::json value = nlohmann::json::parse(token, nullptr, false);
        p.args.push_back(value.is_discarded() ? nlohmann::json(token) : std::move(value));
    }
    return p;
}

// Checks one phrase against a word list given directly, without a schema node around it. The
// "with" companions are not looked at, as they concern a whole list.
std::vector<std::string> CheckPhrase(const nlohmann::json& text, const std::vector<PhraseWord>& words,
                                     const std::string& file, const std::string& path, const SchemaWorld& world) {
    Checker c{file, world, {}};
    c.CheckPhrase(text, words, path);
    return c.errors;
}
