#pragma once

// The report as the XML writers of the platforms take it (junit_libxml2.cpp,
// junit_xmllite.cpp): what to write is decided in junit.cpp, once for both.

#include <string>
#include <utility>
#include <vector>

namespace orbflick::host::junit {

// Every text valid UTF-8 that XML 1.0 can hold, and attributes without tabs or line ends.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // for an element without children
    std::vector<XmlElement> children;
};

// The document: the declaration with its encoding, UTF-8, then the element, indented. Throws
// std::runtime_error if the writer fails.
std::string xmlDocument(const XmlElement& root);

} // namespace orbflick::host::junit
