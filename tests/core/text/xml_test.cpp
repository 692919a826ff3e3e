/*
 * Exercises the XML readers: XmlTree loads a whole document, plain or gzip-compressed, into linked
 * nodes, while XmlDoc first indexes chosen elements by an attribute and then parses one of them at
 * a time. Each file test puts its input into a temporary device root and hands the reader a device
 * path, so root, file and load come in that order. The plain, indexed and compressed readers
 * follow different rules for empty elements, entities and length limits, and the tests pin those
 * differences. Truncated and randomly damaged input is fed in as well, often with no fixed result
 * beyond the calls returning.
 */
#include "nav/text/xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "nav/platform/device_fs.h"
#include "nav/text/collation.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }

    // Copies a fixture of tests/data/xml into the device root; answers
    // its device path.
    std::string Fixture(const std::string& name) {
        const char* data = std::getenv("NAV_TEST_DATA");
        const std::filesystem::path src = std::filesystem::path(data ? data : "tests/data") / "xml" / name;
        root_.WriteFile(name, test::ReadFileBytes(src));
        return "\\" + name;
    }
    // Writing a name again replaces the file, which tests use to change a document between two
    // loads.
    std::string Write(const std::string& name, const std::string& text) {
        root_.WriteFile(name, text);
        return "\\" + name;
    }

    test::TempDir root_;
};

// Attributes are chained through next just as siblings are, so this serves both kinds of list. It
// starts at the given node, not at the first of its list, and null gives an empty result.
std::vector<std::string> Names(const XmlNode* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(list->name);
    return out;
}

TEST_F(XmlTest, EmptyElementWithAttributes) {
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(Fixture("empty_with_attributes.xml")));
    const XmlNode* list = tree.root();
    ASSERT_EQ(list->name, "list");
    EXPECT_EQ(Names(list->firstChild), (std::vector<std::string>{"item", "item", "last"}));
    const XmlNode* a = list->firstChild;
    const XmlNode* b = a->next;
    for (const XmlNode* item : {a, b}) {
        // An absent text is not the same as an empty one: these elements have no text value at
        // all.
        EXPECT_FALSE(item->text.has_value());
        EXPECT_EQ(item->firstChild, nullptr);
        EXPECT_EQ(item->parent, list);
    }
    EXPECT_EQ(Names(a->attributes), (std::vector<std::string>{"name", "kind"}));
    EXPECT_EQ(*a->AttributeValue("kind"), "x");  // its "/" belongs to the tag
    EXPECT_EQ(Names(b->attributes), (std::vector<std::string>{"name", "kind"}));
    EXPECT_EQ(*b->AttributeValue("kind"), "y");
    // Reading this text shows that both empty elements ended at their own tag and did not swallow
    // what follows.
    EXPECT_EQ(b->next->text.value_or(""), "after");
}

TEST_F(XmlTest, EmptyElementRightAfterItsName) {
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(Fixture("empty_after_name.xml")));
    const XmlNode* item = tree.root()->firstChild;
    ASSERT_NE(item, nullptr);
    // Three names on one level show that the later elements were not taken for children of an
    // unclosed item.
    EXPECT_EQ(Names(item), (std::vector<std::string>{"item", "item", "last"}));
    EXPECT_EQ(item->attributes, nullptr);
    EXPECT_EQ(item->next->attributes, nullptr);
    EXPECT_EQ(item->firstChild, nullptr);
    EXPECT_FALSE(item->text.has_value());
}

TEST_F(XmlTest, TextAfterAChildDropsTheElement) {
    XmlTree tree;
    // The load still succeeds. The element with the late text is lost, and c stands at the root
    // without a sibling.
    ASSERT_TRUE(tree.LoadFile(Fixture("text_after_child.xml")));
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->name, "c");
    EXPECT_EQ(tree.root()->text.value_or(""), "kept");
    EXPECT_EQ(tree.root()->next, nullptr);
}

TEST_F(XmlTest, DeclarationMakesTheLoadFail) {
    XmlTree tree;
    EXPECT_FALSE(tree.LoadFile(Fixture("declaration.xml")));
    // A failed load leaves no partial tree behind.
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_FALSE(tree.LoadFile("\\no such file.xml"));
}

TEST_F(XmlTest, TreeKeepsEntitiesDocDecodesThem) {
    const std::string path = Fixture("entities.xml");
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(path));
    const XmlNode* first = tree.root()->firstChild;
    // The tree hands out the raw bytes, so a caller has to decode them itself. A bare & passes
    // unchanged here, while in XmlDoc it turns the whole value into an empty one.
    EXPECT_EQ(*first->AttributeValue("name"), "a &amp; b");
    EXPECT_EQ(first->text.value_or(""), "text &amp; more");
    EXPECT_EQ(*first->next->AttributeValue("name"), "a & b");

    XmlDoc doc;
    ASSERT_EQ(doc.BuildIndex(path, "course", "name"), 2);
    // "a & b" decodes to nothing and so sorts first.
    EXPECT_STREQ(doc.GetIndexKey(0), "");
    EXPECT_STREQ(doc.GetIndexKey(1), "a & b");
    const XmlNode* decoded = doc.LoadByIndex(1);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded->AttributeValue("note"), "<1> 'q' \"d\"");
    EXPECT_EQ(decoded->text.value_or("?"), "text & more");
    const XmlNode* broken = doc.LoadByIndex(0);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(*broken->AttributeValue("name"), "");
    // The fallback "?" tells a text that decoded to nothing from one that is missing.
    EXPECT_EQ(broken->text.value_or("?"), "");
}

TEST(XmlEntitiesTest, DecodeTable) {
    // A malformed entity empties the whole string, not just the bad part. Decoding is a single
    // pass: x&amp;amp; becomes x&amp; and is not decoded again.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"a &amp; b", "a & b"},   {"&lt;&gt;&apos;&quot;", "<>'\""}, {"a & b", ""},
                {"&amp", ""},             {"&ampx;", ""},                     {"x&amp;amp;", "x&amp;"},
                {"", ""},                 {"no entity", "no entity"}};
    for (const auto& r : rows) {
        std::string s = r.in;
        XmlDecodeEntities(&s);
        EXPECT_EQ(s, r.out) << r.in;
    }
}

TEST_F(XmlTest, IndexSkipsElementsWithoutAttributes) {
    XmlDoc doc;
    const std::string path = Fixture("no_attributes.xml");
    ASSERT_EQ(doc.BuildIndex(path, "course", "name"), 1);
    EXPECT_STREQ(doc.GetIndexKey(0), "indexed");
    EXPECT_EQ(doc.GetIndexKey(1), nullptr);
    EXPECT_EQ(doc.GetIndexKey(-1), nullptr);
    const XmlNode* e = doc.LoadByIndex(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text.value_or(""), "yes");
    EXPECT_EQ(e->next, nullptr);  // one element, never its siblings
    EXPECT_EQ(doc.LoadByIndex(1), nullptr);
    // A failed load also resets the current element that the load of index 0 had set.
    EXPECT_EQ(doc.element(), nullptr);

    // A failed build answers -1 and leaves no entries from the successful build before it.
    EXPECT_EQ(doc.BuildIndex(path, "", "name"), -1);
    EXPECT_EQ(doc.BuildIndex(path, "course", ""), -1);
    EXPECT_EQ(doc.BuildIndex("\\missing.xml", "course", "name"), -1);
    EXPECT_EQ(doc.entryCount(), 0);
}

TEST_F(XmlTest, FindNextWalksDocumentOrder) {
    // The text has two top elements, which the tree links as siblings. The expected order is depth
    // first: 2 lies under 1, 3 under d, and 4 is the second top element.
    const std::string path = Write("walk.xml",
                                   "<r><a n=\"1\"><b><a n=\"2\"/></b><c/></a><d><a n=\"3\"/></d></r><a n=\"4\"/>");
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(path));
    XmlCursor cursor;
    // The search begins after current, so the starting node itself is not returned even if its tag
    // matches. A document whose root may match needs a separate look at the root.
    cursor.root = cursor.current = tree.root();
    cursor.tag = "a";
    std::vector<std::string> seen;
    while (XmlNode* n = cursor.Next()) seen.push_back(*n->AttributeValue("n"));
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(cursor.current, nullptr);
    // From the last node of the tree: nothing.
    XmlNode* last = tree.root()->next;
    EXPECT_EQ(XmlFindNext(last, "a"), nullptr);
    EXPECT_EQ(XmlFindNext(nullptr, "a"), nullptr);
    EXPECT_EQ(XmlFindNext(tree.root(), "none"), nullptr);
}

// Values that fit the 1024-byte buffers load; one byte more fails the
// element and so the document.
TEST_F(XmlTest, TreeBuffersAreBounded) {
    const std::string fits(1023, 'v');
    const std::string over(1024, 'v');
    // 1023 bytes is the longest name, value or text that loads. An unquoted value obeys the same
    // limit, and an overlong text in a nested element fails the whole document. Blanks after the
    // name in an end tag do not count, so 2000 of them still load.
    const struct {
        std::string doc;
        bool loads;
    } rows[] = {
        {"<r a=\"" + fits + "\">x</r>", true},
        {"<r a=\"" + over + "\">x</r>", false},
        {"<r a=" + over + ">x</r>", false},
        {"<r " + over + "=\"1\"/>", false},
        {"<" + fits + "></" + fits + ">", true},
        {"<" + over + "></" + over + ">", false},
        {"<r>" + fits + "</r>", true},
        {"<r>" + over + "</r>", false},
        {"<r><q>" + std::string(100000, 'x') + "</q></r>", false},
        {"<r></r" + std::string(2000, ' ') + ">", true},  // blanks in the end tag are skipped
        {"<r></" + over + ">", false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        XmlTree tree;
        EXPECT_EQ(tree.LoadFile(Write("long.xml", rows[i].doc)), rows[i].loads);
    }
}

TEST_F(XmlTest, DocLongValueEndsTheAttributeList) {
    const std::string path = Write("doc.xml", "<golf><course name=\"kept\" long=\"" + std::string(300, 'L') +
                                                  "\" later=\"skipped\">text</course></golf>");
    XmlDoc doc;
    ASSERT_EQ(doc.BuildIndex(path, "course", "name"), 1);
    const XmlNode* e = doc.LoadByIndex(0);
    ASSERT_NE(e, nullptr);
    // XmlDoc treats an overlong value differently from the tree: the attributes read so far stay,
    // the rest of the list is skipped, and the text of the element is still read.
    EXPECT_EQ(*e->AttributeValue("name"), "kept");
    EXPECT_EQ(e->FindAttribute("later"), nullptr);
    EXPECT_EQ(e->text.value_or(""), "text");
    // A name of 128 characters fails the element.
    const std::string name(128, 'n');
    const std::string path2 = Write("doc2.xml", "<course name=\"x\"><" + name + "/></course>");
    // The index needs just the course tag, so building it succeeds; the long name is met when the
    // content is parsed.
    ASSERT_EQ(doc.BuildIndex(path2, "course", "name"), 1);
    EXPECT_EQ(doc.LoadByIndex(0), nullptr);
}

TEST_F(XmlTest, DeepAndLongDocumentsNeedNoStack) {
    // A call per level or per sibling would need 200,000 stack frames, so parsing, walking and
    // freeing have to work in loops.
    constexpr int kDepth = 200000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "<a>";
    deep += "core";
    for (int i = 0; i < kDepth; ++i) deep += "</a>";
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(Write("deep.xml", deep)));
    int depth = 1;
    const XmlNode* n = tree.root();
    while (n->firstChild) {
        n = n->firstChild;
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(n->text.value_or(""), "core");
    XmlCursor cursor;
    cursor.root = cursor.current = tree.root();
    cursor.tag = "a";
    int count = 0;
    while (cursor.Next()) ++count;
    // One less than the depth, because the root is an a as well and the walk starts after it.
    EXPECT_EQ(count, kDepth - 1);

    std::string wide = "<list>";
    for (int i = 0; i < kDepth; ++i) wide += "<i v=\"" + std::to_string(i) + "\"/>";
    wide += "</list>";
    // Loading again replaces the deep tree, so this call also has to free 200,000 nested nodes.
    ASSERT_TRUE(tree.LoadFile(Write("wide.xml", wide)));
    EXPECT_EQ(*tree.root()->firstChild->AttributeValue("v"), "0");
    tree.Clear();  // frees 200,000 siblings without a call per sibling
    EXPECT_EQ(tree.root(), nullptr);
}

TEST_F(XmlTest, ByteFFIsDataNotTheEnd) {
    // The byte FF becomes -1 when held in a signed char, which is also the usual value of EOF, so
    // a reader that mixes the two would stop here. The literal is split because d and e are hex
    // digits and would extend the escape.
    const std::string path = Write("latin1.xml", "<r><n>caf\xE9 \xFF" "de</n><m>after</m></r>");
    XmlTree tree;
    ASSERT_TRUE(tree.LoadFile(path));
    const XmlNode* n = tree.root()->firstChild;
    EXPECT_EQ(n->text.value_or(""), "caf\xE9 \xFF" "de");
    ASSERT_NE(n->next, nullptr);
    EXPECT_EQ(n->next->text.value_or(""), "after");

    XmlDoc doc;
    const std::string path2 = Write("latin1doc.xml", "<c k=\"\xFF\">x</c><c k=\"b\">y</c>");
    ASSERT_EQ(doc.BuildIndex(path2, "c", "k"), 2);
}

TEST_F(XmlTest, EveryTruncationFailsCleanly) {
    const std::string full = "<r a=\"1\"><b c=\"2\">text</b><d/><e>x</e></r>";
    XmlTree tree;
    // The lengths start at the empty file and stop one byte short of the whole, so even a missing
    // last > has to fail.
    for (size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        EXPECT_FALSE(tree.LoadFile(Write("cut.xml", full.substr(0, len))));
    }
    EXPECT_TRUE(tree.LoadFile(Write("cut.xml", full)));
    XmlDoc doc;
    // A cut file may still index something, so no result is fixed here. n can be -1, and then the
    // inner loop does not run.
    for (size_t len = 0; len <= full.size(); ++len) {
        const std::string path = Write("cut.xml", full.substr(0, len));
        const int n = doc.BuildIndex(path, "b", "c");
        for (int i = 0; i < n; ++i) doc.LoadByIndex(i);
    }
}

// The file changes under the document between indexing and loading:
// offsets past the end or into the middle of something else load nothing
// or whatever parses there, never anything outside the file.
TEST_F(XmlTest, FileShrunkAfterIndexing) {
    const std::string path = Write("shrink.xml", "<x><c k=\"a\">1</c><c k=\"b\">2</c></x>");
    XmlDoc doc;
    // The index is built from the long file, and LoadByIndex reads the file again. The second c
    // began at byte 17, while the rewritten file has 3 bytes.
    ASSERT_EQ(doc.BuildIndex(path, "c", "k"), 2);
    Write("shrink.xml", "<x>");
    EXPECT_EQ(doc.LoadByIndex(1), nullptr);
}

TEST_F(XmlTest, RandomDamage) {
    std::string base = "<golf>\n";
    for (int i = 0; i < 20; ++i) {
        base += "  <course name=\"Course " + std::to_string(i) + " &amp; Club\" holes=\"18\">\n";
        base += "    <hole n=\"1\" par=\"4\">first</hole><hole n=\"2\" par=\"3\"/>\n  </course>\n";
    }
    base += "</golf>\n";
    // The fixed seed lets a failing round come back on the next run.
    std::mt19937 rng(20240611);
    const char specials[] = "<>/=\" &\xFF\n";
    for (int round = 0; round < 300; ++round) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 8);
        // An erase can leave the text empty, and the check keeps rng() % s.size() from dividing by
        // zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s[at] = specials[rng() % (sizeof specials - 1)]; break;
                case 2: s.erase(at, 1 + rng() % 40); break;
                default: s.insert(at, std::string(1 + rng() % 3, specials[rng() % (sizeof specials - 1)])); break;
            }
        }
        // About one round in five is also cut. The + 1 allows the full length and keeps the
        // divisor above zero when the text is empty.
        if (rng() % 5 == 0) s.resize(rng() % (s.size() + 1));
        const std::string path = Write("damaged.xml", s);
        XmlTree tree;
        // Damaged input may load or not. If it does, the links between the nodes have to be sound
        // enough to walk to the end.
        if (tree.LoadFile(path)) {
            XmlCursor c;
            c.root = c.current = tree.root();
            c.tag = "hole";
            while (c.Next()) {
            }
        }
        XmlDoc doc;
        const int n = doc.BuildIndex(path, "course", "name");
        for (int i = 0; i < n; ++i) {
            // An index below the count has to have a key, even if its element does not load.
            ASSERT_NE(doc.GetIndexKey(i), nullptr);
            doc.LoadByIndex(i);
        }
    }
}

TEST_F(XmlTest, IndexOrderFollowsTheLanguage) {
    // German sorts Ä with A; Swedish after Z.
    const std::string path = Write("names.xml",
                                   "<list><c n=\"Zebra\"></c><c n=\"\xC3\x84pfel\"></c><c n=\"Apfel\"></c>"
                                   "<c n=\"apfel\"></c><c n=\"Birne\"></c></list>");
    XmlDoc doc;
    // Reads the index as the latest BuildIndex left it, so it is called again after each
    // reindexing.
    auto keys = [&]() {
        std::vector<std::string> out;
        for (int i = 0; i < doc.entryCount(); ++i) out.emplace_back(doc.GetIndexKey(i));
        return out;
    };
    ASSERT_EQ(doc.BuildIndex(path, "c", "n", kNameLangGerman), 5);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Apfel", "apfel", "\xC3\x84pfel", "Birne", "Zebra"}));
    ASSERT_EQ(doc.BuildIndex(path, "c", "n", kNameLangSwedish), 5);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Apfel", "apfel", "Birne", "Zebra", "\xC3\x84pfel"}));
    // Every entry loads its own element.
    for (int i = 0; i < doc.entryCount(); ++i) {
        const XmlNode* e = doc.LoadByIndex(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, "c");
        // Sorting has to move the file position along with the key, otherwise an entry would load
        // another element.
        EXPECT_EQ(*e->AttributeValue("n"), doc.GetIndexKey(i));
    }
    // Equal keys keep the file's order.
    const std::string dup =
        Write("dup.xml", "<l><c n=\"same\" i=\"1\"></c><c n=\"same\" i=\"2\"></c><c n=\"same\" i=\"3\"></c></l>");
    ASSERT_EQ(doc.BuildIndex(dup, "c", "n"), 3);
    for (int i = 0; i < 3; ++i) {
        const XmlNode* e = doc.LoadByIndex(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(*e->AttributeValue("i"), std::to_string(i + 1));
    }
    // The document reader knows no empty-element forms: "<c .../>" waits
    // for an end tag that never comes.
    const std::string empty = Write("empty.xml", "<l><c n=\"x\"/></l>");
    ASSERT_EQ(doc.BuildIndex(empty, "c", "n"), 1);
    EXPECT_EQ(doc.LoadByIndex(0), nullptr);
}

// ---- Gzip-compressed traffic files ------------------------------------------

class XmlGzTest : public XmlTest {
protected:
    // Compresses each part as a gzip member of its own into the device
    // root; answers the file's device path.
    std::string WriteGz(const std::string& name, const std::vector<std::string>& members) {
        // The append mode below adds each text as a further gzip member, so an older file of that
        // name has to go first.
        const std::string host = (root_ / name).string();
        std::remove(host.c_str());
        for (const std::string& text : members) {
            gzFile f = gzopen(host.c_str(), "ab");
            EXPECT_NE(f, nullptr);
            if (!f) break;
            EXPECT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
            EXPECT_EQ(gzclose(f), Z_OK);
        }
        return "\\" + name;
    }
    std::string WriteGz(const std::string& name, const std::string& text) {
        return WriteGz(name, std::vector<std::string>{text});
    }
    std::vector<uint8_t> Bytes(const std::string& name) { return test::ReadFileBytes(root_ / name); }
};

TEST_F(XmlGzTest, ReadsTheTreeAndTrimsText) {
    XmlTree tree;
    const std::string doc =
        "<Incidents>\n <Incident id=\"7\">\n\t<Event_Code>  12 3 \t</Event_Code>\n"
        "  <Direction>   </Direction>\n </Incident>\n</Incidents>\n";
    ASSERT_TRUE(tree.LoadGzFile(WriteGz("t.xml.gz", doc)));
    const XmlNode* root = tree.root();
    ASSERT_EQ(root->name, "Incidents");
    EXPECT_EQ(root->next, nullptr);
    const XmlNode* incident = root->firstChild;
    ASSERT_NE(incident, nullptr);
    EXPECT_EQ(*incident->AttributeValue("id"), "7");
    EXPECT_EQ(Names(incident->firstChild), (std::vector<std::string>{"Event_Code", "Direction"}));
    // Blanks are trimmed at both ends only, so the one inside "12 3" stays. A text of nothing but
    // blanks counts as no text.
    EXPECT_EQ(incident->firstChild->text.value_or("?"), "12 3");
    EXPECT_FALSE(incident->firstChild->next->text.has_value());
    // SelectFirst also searches below the top level and answers the node of the tree itself, not a
    // copy.
    EXPECT_EQ(tree.SelectFirst("Direction"), incident->firstChild->next);

    // No empty-element forms and no entity decoding.
    ASSERT_TRUE(tree.LoadGzFile(WriteGz("t.xml.gz", "<r><a>x &amp; y</a></r>")));
    EXPECT_EQ(tree.root()->firstChild->text.value_or(""), "x &amp; y");
    EXPECT_FALSE(tree.LoadGzFile(WriteGz("t.xml.gz", "<r><a/><b>1</b></r>")));
}

TEST_F(XmlGzTest, LongDocumentsAndMembersStream) {
    std::string doc = "<l>";
    for (int i = 0; i < 3000; ++i) {
        doc += "<Incident><Location_Code>" + std::to_string(i) + "</Location_Code></Incident>\n";
    }
    doc += "</l>";
    XmlTree tree;
    // Split into members mid-element: the stream continues across them.
    const size_t cut = doc.size() / 2 + 3;
    ASSERT_TRUE(tree.LoadGzFile(WriteGz("long.xml.gz", {doc.substr(0, cut), doc.substr(cut)})));
    int n = 0;
    // SelectFirst sets up the cursor that Next goes on from. Comparing each number with n catches
    // an element lost or doubled where the two members meet.
    for (XmlNode* e = tree.SelectFirst("Incident"); e; e = tree.cursor().Next()) {
        ASSERT_NE(e->firstChild, nullptr);
        EXPECT_EQ(e->firstChild->text.value_or(""), std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 3000);
}

// Names, values, texts and end tags hold at most 127 bytes; a longer
// one fails the document, except a value, which ends the attributes.
TEST_F(XmlGzTest, LimitsAre127Bytes) {
    const std::string fits(127, 'v');
    const std::string over(128, 'v');
    // The limit is far lower than the 1023 bytes of the uncompressed reader. Blanks before a text
    // are skipped before counting starts, so the third row loads.
    const struct {
        std::string doc;
        bool loads;
    } rows[] = {
        {"<r>" + fits + "</r>", true},
        {"<r>" + over + "</r>", false},
        {"<r>\n  " + fits + "</r>", true},  // leading blanks are skipped
        {"<" + fits + ">x</" + fits + ">", true},
        {"<" + over + ">x</" + over + ">", false},
        {"<r></" + over + ">", false},
        {"<r a=\"" + fits + "\">x</r>", true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        XmlTree tree;
        EXPECT_EQ(tree.LoadGzFile(WriteGz("long.xml.gz", rows[i].doc)), rows[i].loads);
    }
    XmlTree tree;
    ASSERT_TRUE(tree.LoadGzFile(WriteGz("attr.xml.gz", "<r k=\"1\" a=\"" + over + "\" b=\"2\">text</r>")));
    // The overlong attribute stays in the list by name but has no value. b is dropped, and parsing
    // goes on with the text.
    EXPECT_EQ(Names(tree.root()->attributes), (std::vector<std::string>{"k", "a"}));
    EXPECT_EQ(*tree.root()->AttributeValue("k"), "1");
    EXPECT_EQ(tree.root()->AttributeValue("a"), nullptr);
    EXPECT_EQ(tree.root()->text.value_or(""), "text");
}

TEST_F(XmlGzTest, MalformedDocumentsFail) {
    const char* const docs[] = {
        "<r><a>1</b></r>",                                  // wrong closing tag
        "<?xml version=\"1.0\"?>\n<r><a>1</a></r>",         // a declaration first
        "<r><a>1</a>",                                      // never closed
        "",
    };
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        XmlTree tree;
        EXPECT_FALSE(tree.LoadGzFile(WriteGz("bad.xml.gz", doc)));
        EXPECT_EQ(tree.root(), nullptr);
    }
}

TEST_F(XmlGzTest, DamagedOrMissingFilesFail) {
    XmlTree tree;
    EXPECT_FALSE(tree.LoadGzFile("\\no such file.xml.gz"));
    // Not compressed at all.
    EXPECT_FALSE(tree.LoadGzFile(Write("plain.xml", "<r><a>1</a></r>")));

    // The varying numbers keep the compressed file long enough to be cut at many places; the size
    // check below guards that.
    std::string doc = "<r>";
    for (int i = 0; i < 200; ++i) doc += "<a>" + std::to_string(i * 7919) + "</a>";
    doc += "</r>";
    WriteGz("full.xml.gz", doc);
    const std::vector<uint8_t> full = Bytes("full.xml.gz");
    ASSERT_GT(full.size(), 40u);
    ASSERT_TRUE(tree.LoadGzFile("\\full.xml.gz"));
    // Cut anywhere before the compressed data is whole: the document is
    // cut short too.
    for (size_t len = 0; len + 20 < full.size(); len += 7) {
        SCOPED_TRACE(len);
        const std::string cut(reinterpret_cast<const char*>(full.data()), len);
        EXPECT_FALSE(tree.LoadGzFile(Write("cut.xml.gz", cut)));
    }
    // A gzip header followed by a block of a reserved type ends the input
    // at once; other damage ends it wherever inflating fails.
    std::string broken(full.begin(), full.begin() + 10);
    broken += std::string(64, '\xFF');
    EXPECT_FALSE(tree.LoadGzFile(Write("broken.xml.gz", broken)));
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        std::string damaged(full.begin(), full.end());
        // Damage starts after the 10 header bytes, so the file is still taken for gzip and the
        // error is met while inflating.
        for (int k = 0; k < 3; ++k) damaged[10 + rng() % (damaged.size() - 10)] = static_cast<char>(rng());
        // The result is left open, because changed bytes may still give a document that parses;
        // the call has to return either way.
        tree.LoadGzFile(Write("damaged.xml.gz", damaged));
    }
}

}  // namespace
}  // namespace nav
