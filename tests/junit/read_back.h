#pragma once

// A report's document as a real parser reads it, against the tree expected of it: natively
// libxml2's parser, at once; in the Windows build the document and the tree are left in a
// folder for Python's parser (read_back.py), as Wine's XmlLite reader misreads some of it.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct XmlNode {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // of an element without children
    std::vector<XmlNode> children;
};

using Differences = std::vector<std::string>;

void readBack(const std::string& document, const XmlNode& expected, const std::string& what,
              Differences& differences);

// Where readBack leaves them, in the Windows build.
void leaveDocumentsIn(const std::filesystem::path& folder);
