#include "nav/text/xml.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include <zlib.h>

#include "nav/core/sys_helpers.h"
#include "nav/text/collation.h"
#include "nav/text/text.h"

namespace nav {

namespace {

constexpr int kEnd = -1;

// Characters read one byte at a time through a small buffer. Every byte
// value is a character; only the end of the input ends it.
class CharSource {
public:
    CharSource() = default;
    virtual ~CharSource() = default;
    CharSource(const CharSource&) = delete;
    CharSource& operator=(const CharSource&) = delete;

    int Get() {
        if (pos_ == len_ && !Fill()) return kEnd;
        return buffer_[pos_++];
    }

protected:
    // Refills the buffer (pos_ and len_ set); false at the end.
    virtual bool Fill() = 0;

    std::array<uint8_t, 4096> buffer_{};
    size_t pos_ = 0;
    size_t len_ = 0;
};

FileHandle OpenForReading(std::string_view devicePath) {
    return FileOpen(devicePath, kGenericRead, kFileShareRead, kOpenExisting, kFileFlagSequentialScan);
}

// A device file as it is.
class CharStream final : public CharSource {
public:
    explicit CharStream(std::string_view devicePath) : file_(OpenForReading(devicePath)) {}
    ~CharStream() override {
        if (file_ != kInvalidFileHandle) FileClose(file_);
    }

    bool isOpen() const { return file_ != kInvalidFileHandle; }

    // The file offset of the next character.
    int64_t Tell() const { return base_ + static_cast<int64_t>(pos_); }
    bool Seek(int64_t offset) {
        if (offset < 0 || FileSeek(file_, offset, kFileBegin) != offset) return false;
        base_ = offset;
        pos_ = len_ = 0;
        return true;
    }

private:
    bool Fill() override {
        if (file_ == kInvalidFileHandle) return false;
        base_ += static_cast<int64_t>(len_);
        pos_ = 0;
        len_ = FileRead(file_, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
        return len_ > 0;
    }

    FileHandle file_;
    int64_t base_ = 0;  // file offset of buffer_[0]
};

// A gzip-compressed device file, inflated a buffer at a time. Members
// that follow one another are read as one stream, as gzip allows; damage
// (or bytes after the last member that begin no member) ends the input
// as the end of the file would.
class GzCharStream final : public CharSource {
public:
    explicit GzCharStream(std::string_view devicePath) : file_(OpenForReading(devicePath)) {
        if (file_ == kInvalidFileHandle) return;
        // 16 + window bits: gzip wrapper only.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {
            FileClose(file_);
            file_ = kInvalidFileHandle;
        }
    }
    ~GzCharStream() override {
        if (file_ == kInvalidFileHandle) return;
        inflateEnd(&z_);
        FileClose(file_);
    }

    bool isOpen() const { return file_ != kInvalidFileHandle; }

private:
    bool Fill() override {
        pos_ = len_ = 0;
        if (file_ == kInvalidFileHandle || ended_) return false;
        const auto room = static_cast<uInt>(buffer_.size());
        z_.next_out = buffer_.data();
        z_.avail_out = room;
        while (z_.avail_out == room && !ended_) {
            if (z_.avail_in == 0) {
                const uint32_t n = FileRead(file_, input_.data(), static_cast<uint32_t>(input_.size()));
                if (n == 0) {
                    ended_ = true;  // the end, or a member cut short
                    break;
                }
                z_.next_in = input_.data();
                z_.avail_in = n;
            }
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                if (inflateReset(&z_) != Z_OK) ended_ = true;
            } else if (rc != Z_OK) {
                ended_ = true;
            }
        }
        len_ = room - z_.avail_out;
        return len_ > 0;
    }

    FileHandle file_;
    z_stream z_{};
    std::array<uint8_t, 4096> input_{};
    bool ended_ = false;
};

bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// What tells the two readers apart.
struct XmlRules {
    size_t limit;             // longest name, value, text or end tag + 1
    bool decodeEntities;      // values and texts
    bool emptyElementForms;   // "<a/>", "<a x="1"/>", "<a x="1" />"
    bool longValueEndsList;   // a value past the limit ends the attributes
};

constexpr XmlRules kTreeRules{kXmlTreeBufferSize, false, true, false};
constexpr XmlRules kDocRules{kXmlDocBufferSize, true, false, true};
// Traffic files.
constexpr XmlRules kGzRules{128, false, false, true};

enum class StartTag { kFail, kComplete, kOpen };

class Parser final {
public:
    Parser(CharSource& in, const XmlRules& rules) : in_(in), rules_(rules) {}

    // The element whose first name character c was read after "<", with
    // its following siblings when `siblings` is set (children always get
    // theirs). Null when anything fails; nothing built is kept then.
    XmlNode* ParseElements(int c, bool siblings);

    // The attributes of a start tag whose name has been read, up to and
    // including its ">". kOpen or, for the empty forms, kComplete.
    StartTag ParseAttributes(XmlNode* element);

private:
    // The buffers hold limit - 1 characters and the terminating zero.
    bool Fits(const std::string& s) const { return s.size() < rules_.limit; }
    void Store(XmlNode* node, std::string value) {
        if (rules_.decodeEntities) XmlDecodeEntities(&value);
        node->text = std::move(value);
    }
    StartTag ParseStartTag(XmlNode* element, int c);
    bool ParseText(XmlNode* element);
    bool ReadEndTag(const XmlNode* element);
    // After an element: the first name character of the next sibling, or
    // kListEnd when the list ends here.
    int NextSibling();
    bool SkipToTagEnd();

    static constexpr int kListEnd = -2;

    CharSource& in_;
    const XmlRules& rules_;
};

StartTag Parser::ParseStartTag(XmlNode* element, int c) {
    std::string& name = element->name;
    for (;; c = in_.Get()) {
        if (c == kEnd) return StartTag::kFail;
        if (c == ' ') return ParseAttributes(element);
        if (c == '>') break;
        name.push_back(static_cast<char>(c));
        if (!Fits(name)) return StartTag::kFail;
    }
    if (rules_.emptyElementForms && !name.empty() && name.back() == '/') {
        name.pop_back();
        if (!name.empty() && name.back() == ' ') name.pop_back();
        return StartTag::kComplete;
    }
    return StartTag::kOpen;
}

bool Parser::SkipToTagEnd() {
    for (int c = in_.Get(); c != kEnd; c = in_.Get()) {
        if (c == '>') return true;
    }
    return false;
}

StartTag Parser::ParseAttributes(XmlNode* element) {
    XmlNode* last = nullptr;
    XmlNode* open = nullptr;
    std::string buf;
    bool complete = false;
    auto add = [&](std::string name) {
        XmlNode* a = new XmlNode;
        a->name = std::move(name);
        a->parent = element;
        if (last) {
            last->next = a;
        } else {
            element->attributes = a;
        }
        last = a;
        return a;
    };
    // Too long for the buffer: the document reader keeps what it has and
    // skips the rest of the start tag; the tree reader fails the element.
    auto overflow = [&]() { return rules_.longValueEndsList && SkipToTagEnd() ? StartTag::kOpen : StartTag::kFail; };
    for (;;) {
        const int c = in_.Get();
        if (c == kEnd) return StartTag::kFail;
        if (c == '>') {
            if (open) {
                // Trailing blanks and the "?" of a declaration go, and
                // leading blanks.
                size_t end = buf.size();
                while (end > 0 && (IsSpace(static_cast<unsigned char>(buf[end - 1])) || buf[end - 1] == '?')) --end;
                size_t begin = 0;
                while (begin < end && IsSpace(static_cast<unsigned char>(buf[begin]))) ++begin;
                Store(open, buf.substr(begin, end - begin));
            } else if (rules_.emptyElementForms && !buf.empty() && buf.back() == '/') {
                complete = true;  // "<a x="1" />"
            }
            break;
        }
        if (c == '=') {
            if (!open && !buf.empty()) {
                open = add(std::move(buf));
                buf.clear();
            } else if (open) {
                buf.push_back('=');
                if (!Fits(buf)) return overflow();
            }
        } else if (c == '"') {
            for (int q = in_.Get(); q != '"'; q = in_.Get()) {
                if (q == kEnd) return StartTag::kFail;
                buf.push_back(static_cast<char>(q));
                if (!Fits(buf)) return overflow();
            }
        } else if (IsSpace(c)) {
            if (open && !buf.empty()) Store(open, std::move(buf));
            open = nullptr;
            buf.clear();
        } else {
            buf.push_back(static_cast<char>(c));
            if (!Fits(buf)) return overflow();
        }
    }
    if (rules_.emptyElementForms && last && last->text && !last->text->empty() && last->text->back() == '/') {
        last->text->pop_back();  // "<a x="1"/>"
        complete = true;
    }
    return complete ? StartTag::kComplete : StartTag::kOpen;
}

bool Parser::ParseText(XmlNode* element) {
    std::string text;
    for (;;) {
        const int c = in_.Get();
        if (c == kEnd) return false;
        if (c == '<') break;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ' ' && text.empty()) continue;
        text.push_back(static_cast<char>(c));
        if (!Fits(text)) return false;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) Store(element, std::move(text));
    return true;
}

bool Parser::ReadEndTag(const XmlNode* element) {
    std::string name;
    for (;;) {
        const int c = in_.Get();
        if (c == kEnd || c == '<') return false;
        if (c == '>') break;
        if (IsSpace(c)) continue;
        name.push_back(static_cast<char>(c));
        if (!Fits(name)) return false;
    }
    return name == element->name;
}

int Parser::NextSibling() {
    int c = in_.Get();
    while (IsSpace(c)) c = in_.Get();
    if (c != '<') return kListEnd;
    c = in_.Get();
    return c == '/' ? kListEnd : c;
}

XmlNode* Parser::ParseElements(int c, bool siblings) {
    // One list per open element, innermost last: the element tree is
    // walked with this stack instead of one call per child and sibling.
    struct List {
        XmlNode* parent;
        XmlNode* tail;
    };
    std::vector<List> lists{{nullptr, nullptr}};
    XmlNode* head = nullptr;
    for (;;) {
        XmlNode* node = new XmlNode;
        List& list = lists.back();
        node->parent = list.parent;
        if (list.tail) {
            list.tail->next = node;
        } else if (list.parent) {
            list.parent->firstChild = node;
        } else {
            head = node;
        }
        list.tail = node;

        const StartTag tag = ParseStartTag(node, c);
        bool ok = tag != StartTag::kFail;
        bool descend = false;
        if (ok && tag == StartTag::kOpen) {
            ok = ParseText(node);
            if (ok) {
                const int after = in_.Get();
                if (after != '/') {
                    lists.push_back({node, nullptr});
                    c = after;
                    descend = true;
                } else {
                    ok = ReadEndTag(node);
                }
            }
        }
        // The element is done: find the next sibling, or close lists
        // (reading their parents' end tags) until one continues.
        while (ok && !descend) {
            if (lists.size() > 1 || siblings) {
                const int n = NextSibling();
                if (n != kListEnd) {
                    c = n;
                    break;
                }
            }
            if (lists.size() == 1) return head;
            const XmlNode* parent = lists.back().parent;
            lists.pop_back();
            ok = ReadEndTag(parent);
        }
        if (!ok) {
            XmlNode::FreeTree(head);
            return nullptr;
        }
    }
}

// Every top-level element list in turn, up to the end or a stray end
// tag: the last list read whole is the document (null when none was).
XmlNode* ParseDocument(CharSource& in, const XmlRules& rules) {
    Parser parser(in, rules);
    XmlNode* root = nullptr;
    for (;;) {
        int c = in.Get();
        while (c != kEnd && c != '<') c = in.Get();
        if (c == kEnd) break;
        c = in.Get();
        if (c == '/') break;
        if (XmlNode* list = parser.ParseElements(c, true)) {
            XmlNode::FreeTree(root);
            root = list;
        }
    }
    return root;
}

}  // namespace

// ---- Nodes ------------------------------------------------------------------

const XmlNode* XmlNode::FindAttribute(std::string_view attributeName) const {
    for (const XmlNode* a = attributes; a; a = a->next) {
        if (a->name == attributeName) return a;
    }
    return nullptr;
}

const std::string* XmlNode::AttributeValue(std::string_view attributeName) const {
    const XmlNode* a = FindAttribute(attributeName);
    return a && a->text ? &*a->text : nullptr;
}

void XmlNode::FreeTree(XmlNode* node) {
    std::vector<XmlNode*> pending{node};
    while (!pending.empty()) {
        XmlNode* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        pending.push_back(n->next);
        pending.push_back(n->firstChild);
        pending.push_back(n->attributes);
        delete n;
    }
}

XmlNode* XmlFindNext(XmlNode* node, std::string_view tag) {
    while (node) {
        if (node->firstChild) {
            node = node->firstChild;
        } else {
            while (node && !node->next) node = node->parent;
            if (!node) return nullptr;
            node = node->next;
        }
        if (node->name == tag) return node;
    }
    return nullptr;
}

XmlNode* XmlCursor::Next() {
    current = XmlFindNext(current, tag);
    return current;
}

// ---- XmlTree ----------------------------------------------------------------

XmlTree::~XmlTree() { Clear(); }

void XmlTree::Clear() {
    XmlNode::FreeTree(root_);
    root_ = nullptr;
    cursor_ = XmlCursor{};
}

XmlNode* XmlTree::SelectFirst(std::string_view name) {
    if (name.empty() || !root_) return nullptr;
    cursor_.tag.assign(name);
    cursor_.root = root_;
    cursor_.current = root_;
    if (root_->name != name) cursor_.current = XmlFindNext(root_, name);
    return cursor_.current;
}

bool XmlTree::LoadFile(std::string_view devicePath) {
    Clear();
    CharStream in(devicePath);
    if (!in.isOpen()) return false;
    root_ = ParseDocument(in, kTreeRules);
    return root_ != nullptr;
}

bool XmlTree::LoadGzFile(std::string_view devicePath) {
    Clear();
    GzCharStream in(devicePath);
    if (!in.isOpen()) return false;
    root_ = ParseDocument(in, kGzRules);
    return root_ != nullptr;
}

// ---- XmlDoc -----------------------------------------------------------------

void XmlDecodeEntities(std::string* text) {
    struct Entity {
        std::string_view name;
        char c;
    };
    static constexpr std::array<Entity, 5> kEntities = {
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}}};
    std::string& s = *text;
    size_t out = 0;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            s[out++] = s[i++];
            continue;
        }
        const std::string_view rest = std::string_view(s).substr(i);
        const Entity* hit = nullptr;
        for (const Entity& e : kEntities) {
            if (rest.substr(0, e.name.size()) == e.name) {
                hit = &e;
                break;
            }
        }
        if (!hit) {
            s.clear();
            return;
        }
        s[out++] = hit->c;
        i += hit->name.size();
    }
    s.resize(out);
}

XmlDoc::~XmlDoc() { Close(); }

void XmlDoc::FreeIndex() {
    entries_.clear();
    entries_.shrink_to_fit();
    path_.clear();
}

void XmlDoc::Close() {
    tree_.Clear();
    FreeIndex();
}

const char* XmlDoc::GetIndexKey(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= entries_.size()) return nullptr;
    return entries_[static_cast<size_t>(i)].value.c_str();
}

int XmlDoc::BuildIndex(std::string_view devicePath, std::string_view tag, std::string_view attribute,
                       uint8_t nameLanguage) {
    FreeIndex();
    if (tag.empty() || attribute.empty()) return -1;
    CharStream in(devicePath);
    if (!in.isOpen()) return -1;
    path_ = devicePath;
    Parser parser(in, kDocRules);
    int c = in.Get();
    while (c != kEnd) {
        if (c != '<') {
            c = in.Get();
            continue;
        }
        const int64_t offset = in.Tell() - 1;
        size_t matched = 0;
        for (c = in.Get(); matched < tag.size() && c == static_cast<unsigned char>(tag[matched]); c = in.Get()) {
            ++matched;
        }
        // A tag that does not match (or is not followed by a space) is
        // passed; the character that ended the comparison is looked at
        // again, since it may open the next tag.
        if (matched < tag.size() || c != ' ') continue;
        XmlNode element;
        const StartTag read = parser.ParseAttributes(&element);
        for (const XmlNode* a = element.attributes; a; a = a->next) {
            if (a->name == attribute) entries_.push_back({offset, a->text.value_or(std::string())});
        }
        XmlNode::FreeTree(element.attributes);
        element.attributes = nullptr;
        if (read == StartTag::kFail) break;  // the file ended inside the tag
        c = in.Get();
    }
    // Names in the language's order; equal names keep the file's order.
    std::vector<std::u16string> keys;
    keys.reserve(entries_.size());
    for (const Entry& e : entries_) {
        keys.push_back(Utf8ToUtf16String(e.value));
    }
    std::vector<size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return CompareNames(keys[a], nameLanguage, keys[b], nameLanguage) < 0;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (size_t k : order) sorted.push_back(std::move(entries_[k]));
    entries_ = std::move(sorted);
    return static_cast<int>(entries_.size());
}

XmlNode* XmlDoc::LoadByIndex(int i) {
    tree_.Clear();
    if (i < 0 || static_cast<size_t>(i) >= entries_.size()) return nullptr;
    CharStream in(path_);
    if (!in.isOpen() || !in.Seek(entries_[static_cast<size_t>(i)].offset)) return nullptr;
    int c = in.Get();
    while (c != kEnd && c != '<') c = in.Get();
    if (c == kEnd) return nullptr;
    c = in.Get();
    if (c == '/') return nullptr;
    Parser parser(in, kDocRules);
    tree_.root_ = parser.ParseElements(c, false);
    return tree_.root_;
}

}  // namespace nav
