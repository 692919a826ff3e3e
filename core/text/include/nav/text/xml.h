// The program's two small XML readers and the tree they build.
//
// The subset read: elements with attributes in double quotes, text before
// the first child, nested elements. No declarations, comments, CDATA or
// text after child elements (an element with text after a child fails).
// Text stays in the file's 8-bit bytes; every byte value is data, the
// input ends only at the end of the file.
//
// XmlTree reads a whole file into a tree (junction-view templates).
// Names, attribute values, texts and end tags are limited to
// kXmlTreeBufferSize - 1 bytes: a longer one fails its element, and a
// failed element fails the whole list it belongs to, up to the top.
//
// XmlDoc indexes the elements of one tag by an attribute value, sorted by
// name, and reads one element at a time from its file offset (the golf
// course database): only the index and one element are ever in memory.
// Its limit is kXmlDocBufferSize - 1 bytes; its values and texts are
// entity-decoded; it knows no empty-element forms.
//
// Nesting depth and document length are bounded only by memory: parsing
// and freeing never recurse.
//
// Files are device paths (nav/platform/device_fs.h). Thread: a tree or
// document belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

inline constexpr size_t kXmlTreeBufferSize = 1024;
inline constexpr size_t kXmlDocBufferSize = 128;

// One element, or one attribute of an element. Nodes are linked and owned
// by their tree: an element owns its attributes, its children and (as the
// head of a list) its following siblings.
struct XmlNode {
    std::string name;                 // tag, or attribute name
    std::optional<std::string> text;  // element text or attribute value
    XmlNode* attributes = nullptr;    // first attribute (chained by next)
    XmlNode* next = nullptr;          // next sibling (or next attribute)
    XmlNode* firstChild = nullptr;
    XmlNode* parent = nullptr;        // null for a top element

    // The attribute of that name, or null.
    const XmlNode* FindAttribute(std::string_view attributeName) const;
    // The value of that attribute, or null.
    const std::string* AttributeValue(std::string_view attributeName) const;

    // Frees the node, its attributes, its children and every following
    // sibling. Null does nothing.
    static void FreeTree(XmlNode* node);
};

// The node after `node` in document order (first child, else next
// sibling, else the next sibling of the nearest ancestor that has one)
// whose name equals tag exactly; null at the end or for a null node.
XmlNode* XmlFindNext(XmlNode* node, std::string_view tag);

// Walks a tree in document order, one element of a tag at a time. The
// caller sets root and current (normally both the tree's root) and tag.
struct XmlCursor {
    XmlNode* root = nullptr;
    XmlNode* current = nullptr;
    std::string tag;

    // Moves to the next element of the tag after the current one and
    // answers it; null (and current null) at the end.
    XmlNode* Next();
};

class XmlTree final {
public:
    XmlTree() = default;
    ~XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Clears the tree and reads the file: true when a root was read.
    bool LoadFile(std::string_view devicePath);
    // The same for a gzip-compressed file (traffic files), with the
    // traffic files' limits: names, values, texts and end tags of at most
    // 127 bytes; no empty-element forms.
    bool LoadGzFile(std::string_view devicePath);
    // Frees every node; the search cursor forgets its place.
    void Clear();
    // The same as Clear, for readers done with the tree.
    void Release() { Clear(); }

    // The first element named `name` in document order from the root, or
    // null when the name is empty or the tree is. The tree's cursor is
    // left on it with that name, so cursor().Next() walks the others.
    XmlNode* SelectFirst(std::string_view name);
    XmlCursor& cursor() { return cursor_; }

    // The first top-level element (its siblings follow it), or null.
    XmlNode* root() const { return root_; }

private:
    friend class XmlDoc;
    XmlNode* root_ = nullptr;
    XmlCursor cursor_;
};

// Entities XmlDoc decodes: &amp; &lt; &gt; &apos; &quot;. Decodes in
// place; an "&" that begins none of them empties the whole text.
void XmlDecodeEntities(std::string* text);

class XmlDoc final {
public:
    XmlDoc() = default;
    ~XmlDoc();
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    // Indexes every element of the tag (a start tag of exactly the tag,
    // followed by a space) by each of its attributes named `attribute`,
    // sorted by value with CompareNames in nameLanguage (ties keep file
    // order). The number of entries, or -1 when the tag or attribute is
    // empty or the file does not open.
    int BuildIndex(std::string_view devicePath, std::string_view tag, std::string_view attribute,
                   uint8_t nameLanguage = 0);
    int entryCount() const { return static_cast<int>(entries_.size()); }
    // The value of entry i; null outside the index.
    const char* GetIndexKey(int i) const;
    // Clears the tree and reads the one element of entry i from the file;
    // the element (owned by the document), or null outside the index,
    // when the file does not open or the element does not parse.
    XmlNode* LoadByIndex(int i);
    // The element last loaded, or null.
    XmlNode* element() const { return tree_.root(); }

    void FreeIndex();
    // Clears the tree and frees the index.
    void Close();

private:
    struct Entry {
        int64_t offset = 0;  // the element's "<"
        std::string value;
    };

    XmlTree tree_;
    std::vector<Entry> entries_;
    std::string path_;
};

}  // namespace nav
