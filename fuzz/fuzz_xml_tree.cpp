// XmlTree over any file: the whole tree read, then walked as its readers
// walk it (first element of a name, the cursor over the others, every
// node's attributes and text).
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents_inputs.h"
#include "nav/text/xml.h"

namespace {

volatile size_t gSink;

void Touch(const nav::XmlNode* n) {
    size_t sum = n->name.size();
    if (n->text) sum += n->text->size();
    for (const nav::XmlNode* a = n->attributes; a; a = a->next) {
        sum += a->name.size() + (a->text ? a->text->size() : 0);
        if (a->parent != n) __builtin_trap();
    }
    gSink = gSink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = nav::fuzz::WriteDocument("\\tree.xml", {data, size});
    nav::XmlTree tree;
    if (!tree.LoadFile(path)) return 0;
    // Every node in document order, by following the links.
    size_t nodes = 0;
    for (nav::XmlNode* n = tree.root(); n && nodes < 100000; ++nodes) {
        Touch(n);
        if (n->firstChild) {
            if (n->firstChild->parent != n) __builtin_trap();
            n = n->firstChild;
            continue;
        }
        while (n && !n->next) n = n->parent;
        if (n) n = n->next;
    }
    // The named walks: the root's own name and a few a template uses.
    const std::string rootName = tree.root()->name;
    for (const std::string& name : {rootName, std::string("TEMPLATE"), std::string("TEXT")}) {
        if (name.empty()) continue;
        size_t seen = 0;
        for (const nav::XmlNode* n = tree.SelectFirst(name); n && seen < 100000; n = tree.cursor().Next(), ++seen) {
            if (n->name != name) __builtin_trap();
            if (const std::string* v = n->AttributeValue("name")) gSink = gSink + v->size();
        }
    }
    tree.Release();
    return 0;
}
