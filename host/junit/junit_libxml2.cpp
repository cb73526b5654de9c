// The report's document written by libxml2's text writer.
#include "junit/xml_element.h"

#include <libxml/xmlwriter.h>

#include <memory>
#include <stdexcept>

namespace orbflick::host::junit {

namespace {

// Lets unique_ptr free the libxml2 buffer on every way out, including the exceptions thrown by
// check.
struct FreeBuffer {
    void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};
struct FreeWriter {
    void operator()(xmlTextWriterPtr writer) const { xmlFreeTextWriter(writer); }
};

// libxml2 reads up to a NUL and the pointer is borrowed, so the string must outlive the call it is
// passed to.
const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// libxml2's writer functions return -1 on failure and otherwise a count of bytes, so 0 is a
// success.
void check(int result, const std::string& what) {
    if (result < 0) {
        throw std::runtime_error("the XML writer failed at " + what);
    }
}

// Recurses depth first. Attributes must come before text and children, because the writer accepts
// them only while the start tag is still open.
void write(xmlTextWriterPtr writer, const XmlElement& element) {
    check(xmlTextWriterStartElement(writer, xml(element.name)), "<" + element.name + ">");
    for (const auto& [name, value] : element.attributes) {
        check(xmlTextWriterWriteAttribute(writer, xml(name), xml(value)),
              "the attribute " + name + " of <" + element.name + ">");
    }
    if (!element.text.empty()) {
        check(xmlTextWriterWriteString(writer, xml(element.text)),
              "the text of <" + element.name + ">");
    }
    for (const XmlElement& child : element.children) {
        write(writer, child);
    }
    check(xmlTextWriterEndElement(writer), "the end of <" + element.name + ">");
}

} // namespace

std::string xmlDocument(const XmlElement& root) {
    // Declared outside the writer's scope so that it outlives the writer, which writes into it
    // until freed.
    const std::unique_ptr<xmlBuffer, FreeBuffer> buffer(xmlBufferCreate());
    if (!buffer) {
        throw std::runtime_error("the XML writer has no memory");
    }
    {
        const std::unique_ptr<xmlTextWriter, FreeWriter> writer(
            xmlNewTextWriterMemory(buffer.get(), 0));
        if (!writer) {
            throw std::runtime_error("the XML writer has no memory");
        }
        check(xmlTextWriterSetIndent(writer.get(), 1), "its indent");
        check(xmlTextWriterSetIndentString(writer.get(), reinterpret_cast<const xmlChar*>("  ")),
              "its indent");
        check(xmlTextWriterStartDocument(writer.get(), "1.0", "UTF-8", nullptr), "the declaration");
        write(writer.get(), root);
        check(xmlTextWriterEndDocument(writer.get()), "the end of the document");
        // Read only once the writer, freed, has let go of the buffer.
    }
    // The length is passed explicitly, and the bytes are copied into the string before the buffer
    // is freed on return.
    return {reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
            static_cast<std::size_t>(xmlBufferLength(buffer.get()))};
}

} // namespace orbflick::host::junit
