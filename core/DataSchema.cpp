#include "core/DataSchema.h"

#include <filesystem>

namespace {

struct Checker {
    const std::string& file;
    const SchemaWorld& world;
    std::vector<std::string> errors;

    void Bad(const std::string& path, const std::string& why) {
        errors.push_back(file + ": " + (path.empty() ? "(top level)" : path) + " " + why);
    }

    // The node a reference names, or nullptr (a faulty reference is the schema's own fault).
    const nlohmann::json* Ref(const nlohmann::json& node, const char* key, const std::string& path) {
        if (!world.find || !node.contains(key)) return nullptr;
        const auto& name = node[key];
        const nlohmann::json* target = name.is_string() ? world.find(name.get<std::string>()) : nullptr;
        if (!target) Bad(path, std::string("has a schema \"") + key + "\" naming no node of the data: " + name.dump());
        return target;
    }

    static int64_t Size(const nlohmann::json& j) {
        return j.is_array() || j.is_object() ? static_cast<int64_t>(j.size()) : 0;
    }

    void CheckReferences(const nlohmann::json& v, const nlohmann::json& node, const std::string& path) {
        const int64_t x = v.get<int64_t>();
        if (const nlohmann::json* list = Ref(node, "indexOf", path); list && x >= Size(*list))
            Bad(path, "is " + v.dump() + ", past the end of " + node["indexOf"].get<std::string>() + " (" +
                          std::to_string(Size(*list)) + " entries)");
        if (const nlohmann::json* cap = Ref(node, "atMost", path)) {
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
        const bool found = !name.empty() && name.find('/') == std::string::npos &&
                           (fs::is_regular_file(fs::path(world.artDir) / (name + ".svg"), ec) ||
                            fs::is_regular_file(fs::path(world.artDir) / (name + ".png"), ec));
        if (!found) Bad(path, "names the picture " + v.dump() + ", which data/art does not have");
    }

    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    void Check(const nlohmann::json& v, const nlohmann::json& node, const std::string& path) {
        if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
            Bad(path, "has no usable schema node (the schema itself is faulty)");
            return;
        }
        const std::string type = node["type"].get<std::string>();
        if (type == "int" || type == "number") {
            bool ok = type == "int" ? v.is_number_integer() : v.is_number();
            if (!ok) return Bad(path, std::string("must be ") + (type == "int" ? "a whole number" : "a number"));
            double x = v.get<double>();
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
            if (node.contains("of"))
                for (size_t i = 0; i < v.size(); ++i) Check(v[i], node["of"], path + "[" + std::to_string(i) + "]");
        } else if (type == "object") {
            if (!v.is_object()) return Bad(path, "must be an object");
            const auto& keys = node.contains("keys") ? node["keys"] : nlohmann::json::object();
            for (auto it = keys.begin(); it != keys.end(); ++it) {
                if (!v.contains(it.key())) {
                    Bad(Join(path, it.key()), "is missing");
                    continue;
                }
                Check(v[it.key()], it.value(), Join(path, it.key()));
            }
            for (auto it = v.begin(); it != v.end(); ++it)
                if (!keys.contains(it.key())) Bad(Join(path, it.key()), "is not a known key (renamed or misspelt?)");
        } else if (type == "map") {
            if (!v.is_object()) return Bad(path, "must be an object");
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
    Checker c{file, world, {}};
    c.Check(data, schema, "");
    return c.errors;
}
