/*
 * Parses a document in memory with libxml2 and copies its elements into XmlNode values, which
 * compare() then sets against the expected tree. The parsed document is owned by readBack and
 * outlives the copying. Nothing is left on disk, so leaveDocumentsIn has no effect.
 */
#include "read_back.h"

#include "junit_checks.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

// libxml2 may give null for an empty value, and a std::string must not be built from null.
std::string text(const xmlChar* value) {
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
}

XmlNode node(xmlNodePtr element) {
    XmlNode read;
    read.name = text(element->name);
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        // The 1 replaces entity references by their text. The returned string belongs to the
        // caller, hence the xmlFree after the copy.
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        read.attributes[text(attribute->name)] = text(value);
        xmlFree(value);
    }
    std::string all;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            read.children.push_back(node(child));
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            // Text may arrive in several nodes, so the pieces are joined.
            all += text(child->content);
        }
    }
    // Between children, the text is only the writer's indentation.
    if (read.children.empty()) {
        read.text = all;
    }
    return read;
}

struct FreeDocument {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

} // namespace

void readBack(const std::string& document, const XmlNode& expected, const std::string& what,
              Differences& differences) {
    const std::unique_ptr<xmlDoc, FreeDocument> parsed(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "report.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!parsed) {
        // The parse flags only silence printing; the last error can still be fetched here.
        const xmlError* error = xmlGetLastError();
        differences.push_back(
            what + ": the parser refuses it: " +
            (error != nullptr && error->message != nullptr ? error->message : "not XML"));
        return;
    }
    compare(node(xmlDocGetRootElement(parsed.get())), expected, what + ": /" + expected.name,
            differences);
}

void leaveDocumentsIn(const std::filesystem::path&) {}
