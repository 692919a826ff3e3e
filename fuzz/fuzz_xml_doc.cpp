// XmlDoc over any file: the index of one tag by one attribute, then every
// indexed element read back from its offset. The input is the tag (u8
// length, bytes), the attribute (u8 length, bytes), the language of the
// names (byte), then the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents_inputs.h"
#include "fuzz_inputs.h"
#include "nav/text/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nav::fuzz::InputReader in({data, size});
    const auto tagBytes = in.Take(in.U8() % 16);
    const auto attributeBytes = in.Take(in.U8() % 16);
    const uint8_t language = in.U8();
    const std::string tag(tagBytes.begin(), tagBytes.end());
    const std::string attribute(attributeBytes.begin(), attributeBytes.end());
    const std::string path = nav::fuzz::WriteDocument("\\golf.xml", in.Rest());

    nav::XmlDoc doc;
    const int count = doc.BuildIndex(path, tag, attribute, language);
    if (count != doc.entryCount() && count != -1) __builtin_trap();
    if (doc.GetIndexKey(-1) || doc.GetIndexKey(doc.entryCount())) __builtin_trap();
    for (int i = 0; i < doc.entryCount() && i < 64; ++i) {
        const char* key = doc.GetIndexKey(i);
        if (!key) __builtin_trap();
        if (const nav::XmlNode* e = doc.LoadByIndex(i)) {
            for (const nav::XmlNode* a = e->attributes; a; a = a->next) {
                if (a->text && a->text->size() >= nav::kXmlDocBufferSize) __builtin_trap();
            }
            if (e->text && e->text->size() >= nav::kXmlDocBufferSize) __builtin_trap();
        }
    }
    doc.LoadByIndex(-1);
    doc.Close();
    return 0;
}
