// readBack in the Windows build: each document as NNN.xml and the tree expected of it as
// NNN.json, {"what": ..., "expected": {"name", "attributes", "text", "children"}}, for
// read_back.py to parse and compare.
#include "read_back.h"

#include <cstdio>
#include <fstream>

namespace {

std::filesystem::path folder;
int documents = 0;

// The expected texts are valid UTF-8: only what JSON cannot hold as it is, is escaped.
std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string json(const XmlNode& node) {
    std::string attributes;
    for (const auto& [name, value] : node.attributes) {
        attributes += (attributes.empty() ? "" : ", ") + json(name) + ": " + json(value);
    }
    std::string children;
    for (const XmlNode& child : node.children) {
        children += (children.empty() ? "" : ", ") + json(child);
    }
    return "{\"name\": " + json(node.name) + ", \"attributes\": {" + attributes +
           "}, \"text\": " + json(node.text) + ", \"children\": [" + children + "]}";
}

bool written(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

void leaveDocumentsIn(const std::filesystem::path& where) {
    folder = where;
}

void readBack(const std::string& document, const XmlNode& expected, const std::string& what,
              Differences& differences) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", documents++);
    const std::filesystem::path base = folder / number;
    if (!written(std::filesystem::path(base).replace_extension(".xml"), document) ||
        !written(std::filesystem::path(base).replace_extension(".json"),
                 "{\"what\": " + json(what) + ", \"expected\": " + json(expected) + "}\n")) {
        differences.push_back(what + ": cannot be left in " + folder.string());
    }
}
