#include "core/DataSchema.h"

namespace {

struct Checker {
    const std::string& file;
    std::vector<std::string> errors;

    void Bad(const std::string& path, const std::string& why) {
        errors.push_back(file + ": " + (path.empty() ? "(top level)" : path) + " " + why);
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
        } else if (type == "string") {
            if (!v.is_string()) return Bad(path, "must be a text");
            // A closed vocabulary: a misspelt word would silently match nothing in the code.
            if (node.contains("values") && node["values"].is_array()) {
                bool known = false;
                for (const auto& w : node["values"]) known = known || w == v;
                if (!known) Bad(path, "is " + v.dump() + ", not one of " + node["values"].dump());
            }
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
                                            const std::string& file) {
    Checker c{file, {}};
    c.Check(data, schema, "");
    return c.errors;
}
