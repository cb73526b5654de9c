// The report's document written by Windows' XmlLite, into memory. xmllite.dll has no import
// library in MinGW: its one function is looked up when first needed.
#include "junit/xml_element.h"

#include <windows.h>

#include <objbase.h>
#include <xmllite.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace orbflick::host::junit {

namespace {

// A COM object held, released at the end of its scope.
template <class T> struct Held {
    T* object = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (object != nullptr) {
            object->Release();
        }
    }
    T* operator->() const { return object; }
};

void check(HRESULT result, const std::string& what) {
    if (FAILED(result)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
        throw std::runtime_error("the XML writer failed at " + what + " (" + code + ")");
    }
}

// The text is valid UTF-8 by now, so nothing is lost on the way.
std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

using CreateWriter = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateWriter createWriter() {
    static const CreateWriter create = [] {
        HMODULE library = LoadLibraryA("xmllite.dll");
        FARPROC found = library != nullptr ? GetProcAddress(library, "CreateXmlWriter") : nullptr;
        return reinterpret_cast<CreateWriter>(reinterpret_cast<void*>(found));
    }();
    if (create == nullptr) {
        throw std::runtime_error("xmllite.dll or its CreateXmlWriter cannot be found");
    }
    return create;
}

// A writer into a stream in memory.
struct Output {
    Held<IStream> stream;
    Held<IXmlWriter> writer;

    Output() {
        check(CreateStreamOnHGlobal(nullptr, TRUE, &stream.object), "a stream in memory");
        check(
            createWriter()(__uuidof(IXmlWriter), reinterpret_cast<void**>(&writer.object), nullptr),
            "its start");
        check(writer->SetOutput(stream.object), "its output");
    }

    // All it wrote: XmlLite writes UTF-8 unless told otherwise.
    std::string written() const {
        check(writer->Flush(), "the end of the document");
        ULARGE_INTEGER end{};
        check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end), "the stream's end");
        HGLOBAL memory = nullptr;
        check(GetHGlobalFromStream(stream.object, &memory), "the stream's memory");
        const void* bytes = GlobalLock(memory);
        if (bytes == nullptr) {
            throw std::runtime_error("the XML writer's memory cannot be read");
        }
        std::string text(static_cast<const char*>(bytes), static_cast<std::size_t>(end.QuadPart));
        GlobalUnlock(memory);
        return text;
    }
};

// Text, with each of `referenced` written as a character reference: a reader keeps a CR only
// so, and XmlLite leaves it as it is.
void writeText(IXmlWriter* writer, std::string_view text, std::wstring_view referenced,
               const std::string& where) {
    const std::wstring all = wide(text);
    std::size_t from = 0;
    for (std::size_t at = all.find_first_of(referenced); at != std::wstring::npos;
         at = all.find_first_of(referenced, from)) {
        if (at > from) {
            check(writer->WriteString(all.substr(from, at - from).c_str()), where);
        }
        check(writer->WriteCharEntity(all[at]), where);
        from = at + 1;
    }
    if (from < all.size()) {
        check(writer->WriteString(all.substr(from).c_str()), where);
    }
}

// Wine's XmlLite (8.0) writes an attribute's value as it is given, markup and all, where
// Windows' escapes it. Which one this is, is asked once.
bool escapesAttributes() {
    static const bool escapes = [] {
        Output probe;
        check(probe.writer->WriteStartElement(nullptr, L"p", nullptr), "<p>");
        check(probe.writer->WriteAttributeString(nullptr, L"a", nullptr, L"&"), "<p a>");
        check(probe.writer->WriteEndElement(), "</p>");
        return probe.written().find("&amp;") != std::string::npos;
    }();
    return escapes;
}

// For a writer that leaves attributes as they are, the value escaped by its own escaping of
// text, in an element of its own, the quote as a reference; without the element around it.
std::string escapedValue(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Output scratch;
    check(scratch.writer->WriteStartElement(nullptr, L"v", nullptr), "an attribute's value");
    writeText(scratch.writer.object, value, L"\"", "an attribute's value");
    check(scratch.writer->WriteEndElement(), "an attribute's value");
    const std::string text = scratch.written();
    const std::string start = "<v>";
    const std::string end = "</v>";
    if (!text.starts_with(start) || !text.ends_with(end)) {
        throw std::runtime_error("the XML writer wrote an attribute's value as " + text);
    }
    return text.substr(start.size(), text.size() - start.size() - end.size());
}

void write(IXmlWriter* writer, const XmlElement& element) {
    const std::wstring name = wide(element.name);
    check(writer->WriteStartElement(nullptr, name.c_str(), nullptr), "<" + element.name + ">");
    for (const auto& [attribute, value] : element.attributes) {
        const std::string given = escapesAttributes() ? value : escapedValue(value);
        check(writer->WriteAttributeString(nullptr, wide(attribute).c_str(), nullptr,
                                           wide(given).c_str()),
              "the attribute " + attribute + " of <" + element.name + ">");
    }
    writeText(writer, element.text, L"\r", "the text of <" + element.name + ">");
    for (const XmlElement& child : element.children) {
        write(writer, child);
    }
    check(writer->WriteEndElement(), "the end of <" + element.name + ">");
}

} // namespace

std::string xmlDocument(const XmlElement& root) {
    Output output;
    check(output.writer->SetProperty(XmlWriterProperty_Indent, TRUE), "its indent");
    check(output.writer->WriteStartDocument(XmlStandalone_Omit), "the declaration");
    write(output.writer.object, root);
    check(output.writer->WriteEndDocument(), "the end of the document");
    return output.written();
}

} // namespace orbflick::host::junit
