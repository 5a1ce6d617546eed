#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quen/base/unicode.h"
#include "quen/qdoc/blobstore.h"
#include "quen/qdoc/markdown.h"
#include "test_support.h"

namespace quen::qdoc {
namespace {

using test_support::Editor;

// Markdown in the form the exporter writes, so that it must come back byte for byte.
constexpr std::string_view kRich =
    R"(# Quarterly report

Intro with **bold**, *italic*, `code`, ~~gone~~ and a [link](https://example.org/a).

## Plan

- first bullet
- second *bullet*
    - nested bullet
- third

1. step one
2. step two

> A quoted line
>
> and another

```cpp
int main() {}
```

| Name | Role |
| --- | ---: |
| Alice | Design |
| Bob |  |

![A chart](https://example.org/chart.png)

---

After the break.
)";

TEST(Markdown, RichDocumentRoundTrips) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  MarkdownCodec codec;
  ASSERT_TRUE(codec.import(kRich, c));
  EXPECT_EQ(codec.export_text(e.doc, e.handle), kRich);

  // And the second generation is the same document.
  auto again = Editor::fresh("bob");
  auto c2 = again.ctx();
  ASSERT_TRUE(codec.import(codec.export_text(e.doc, e.handle), c2));
  EXPECT_EQ(codec.export_text(again.doc, again.handle), kRich);
}

TEST(Markdown, ImportBuildsTheBlockModel) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  ASSERT_TRUE(MarkdownCodec().import(kRich, c));
  auto body = model::materialize_region(e.doc, e.handle, Region::Body);
  auto find = [&](std::string_view text) -> const Block& {
    for (const auto& b : body)
      if (b.text == text) return b;
    ADD_FAILURE() << "no block " << text;
    return body.front();
  };
  EXPECT_EQ(find("Quarterly report").kind, "heading");
  EXPECT_EQ(find("Quarterly report").attrs.at("level"), AttrValue(std::int64_t{1}));
  EXPECT_EQ(find("Plan").attrs.at("level"), AttrValue(std::int64_t{2}));
  EXPECT_EQ(find("nested bullet").kind, "list_item");
  EXPECT_EQ(find("nested bullet").attrs.at("level"), AttrValue(std::int64_t{1}));
  EXPECT_EQ(find("step two").attrs.at("ordered"), AttrValue(true));
  EXPECT_EQ(find("first bullet").attrs.at("ordered"), AttrValue(false));
  EXPECT_EQ(find("A quoted line").kind, "quote");
  EXPECT_EQ(find("int main() {}").kind, "code");
  EXPECT_EQ(find("int main() {}").attrs.at("lang"), AttrValue(std::string("cpp")));

  const Block& bob = find("Bob");
  EXPECT_EQ(bob.kind, "cell");
  EXPECT_EQ(bob.attrs.at("row"), AttrValue(std::int64_t{2}));
  EXPECT_EQ(bob.attrs.at("col"), AttrValue(std::int64_t{0}));
  EXPECT_EQ(bob.attrs.at("table"), find("Name").attrs.at("table"));
  EXPECT_EQ(find("Role").attrs.at("align"), AttrValue(std::string("right")));

  auto image =
      std::find_if(body.begin(), body.end(), [](const Block& b) { return b.kind == "image"; });
  ASSERT_NE(image, body.end());
  EXPECT_EQ(image->attrs.at("alt"), AttrValue(std::string("A chart")));
  EXPECT_EQ(image->attrs.at("src"), AttrValue(std::string("https://example.org/chart.png")));

  const Block& intro = find("Intro with bold, italic, code, gone and a link.");
  std::vector<std::string> names;
  for (const auto& m : intro.marks) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"bold", "italic", "code", "strike", "link"}));
  EXPECT_EQ(intro.marks[0].start, 11u);
  EXPECT_EQ(intro.marks[0].end, 15u);
  EXPECT_EQ(intro.marks[4].value, AttrValue(std::string("https://example.org/a")));
}

TEST(Markdown, DataUrlImagesBecomeBlobsWithTheirSize) {
  // A 1x1 GIF.
  constexpr std::string_view kGif =
      "![dot](data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7)";
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  ASSERT_TRUE(MarkdownCodec().import(kGif, c));
  auto body = model::materialize_region(e.doc, e.handle, Region::Body);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].kind, "image");
  auto hash = std::get<std::string>(body[0].attrs.at("blob"));
  EXPECT_TRUE(blobstore::get_from_document(e.doc, hash).has_value());
  EXPECT_EQ(body[0].attrs.at("width"), AttrValue(std::int64_t{1}));
  EXPECT_EQ(MarkdownCodec().export_text(e.doc, e.handle), "![dot](blob:" + hash + ")\n");
}

TEST(Markdown, TextThatLooksLikeSyntaxIsEscaped) {
  auto e = Editor::fresh("alice");
  e.append("paragraph", "# not a heading *nor* [a link]");
  e.append("paragraph", "1. not a list");
  auto md = MarkdownCodec().export_text(e.doc, e.handle);
  auto again = Editor::fresh("bob");
  auto c = again.ctx();
  ASSERT_TRUE(MarkdownCodec().import(md, c));
  EXPECT_EQ(again.texts(), e.texts());
  for (const auto& b : model::materialize_region(again.doc, again.handle, Region::Body)) {
    EXPECT_EQ(b.kind, "paragraph");
    EXPECT_TRUE(b.marks.empty());
  }
}

TEST(Markdown, LinksWithOtherSchemesArePlainText) {
  auto e = Editor::fresh("alice");
  auto c = e.ctx();
  ASSERT_TRUE(MarkdownCodec().import(
      "[a](javascript:alert(1)) [b](FILE:///etc/passwd) [c](https://x.org) [d](#intro) "
      "[e](mailto:a@b.org) [f](docs/page.md)\n",
      c));
  auto body = model::materialize_region(e.doc, e.handle, Region::Body);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].text, "a b c d e f");
  std::vector<std::string> linked;
  for (const auto& m : body[0].marks)
    linked.emplace_back(unicode::slice(body[0].text, m.start, m.end));
  EXPECT_EQ(linked, (std::vector<std::string>{"c", "d", "e", "f"}));
}

// Text cut off inside a link's destination, with no final line break: the parser must not read
// past the end, and the unfinished link stays the literal text that was typed.
TEST(Markdown, TextEndingInsideALinkDestinationIsReadAsTyped) {
  const struct {
    std::string_view markdown;
    std::vector<std::string> texts;
  } cases[] = {
      {"[](", {"[]("}},
      {"see [the notes](draft", {"see [the notes](draft"}},
      {"# Plan\n\n[x](https://example.org", {"Plan", "[x](https://example.org"}},
      {"[x](y)", {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown);
    auto e = Editor::fresh("alice");
    auto ctx = e.ctx();
    // A copy of exactly the input's size, so that reading past it is a fault the sanitizers see.
    const std::vector<char> exact(c.markdown.begin(), c.markdown.end());
    ASSERT_TRUE(MarkdownCodec().import(std::string_view(exact.data(), exact.size()), ctx));
    EXPECT_EQ(e.texts(), c.texts);
  }
}

TEST(Markdown, ImportAfterABlockPlacesBlocksThere) {
  auto e = Editor::fresh("alice");
  auto first = e.append("paragraph", "first");
  e.append("paragraph", "last");
  auto c = e.ctx();
  auto ids = markdown::import_after(c, first, "a\n\nb\n");
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->size(), 2u);
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"first", "a", "b", "last"}));
}

TEST(Markdown, ImportAfterABlockThatIsNotThereWritesNothing) {
  auto e = Editor::fresh("alice");
  e.append("paragraph", "only");
  const std::size_t pending = e.doc.pending_ops();
  auto c = e.ctx();
  // With an image of a data URL, which is stored before the blocks are written.
  auto ids = markdown::import_after(c, std::string_view("no-such-block"),
                                    "a\n\n![dot](data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///"
                                    "yH5BAEAAAAALAAAAAABAAEAAAIBRAA7)\n");
  ASSERT_FALSE(ids);
  EXPECT_THAT(ids.error().detailed(), testing::HasSubstr("no block no-such-block"));
  EXPECT_EQ(e.doc.pending_ops(), pending);
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"only"}));
}

// What a reader sees of a block, without the ids minted for it (a cell's table id differs from
// one import to the next).
struct Seen {
  std::string kind;
  std::string text;
  Attrs attrs;
  std::vector<InlineMark> marks;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.kind << " \"" << s.text << "\"";
  }
};

std::vector<Seen> seen(const Editor& e) {
  std::vector<Seen> out;
  for (auto& b : model::materialize_region(e.doc, e.handle, Region::Body)) {
    b.attrs.erase("table");
    out.push_back({b.kind, b.text, b.attrs, b.marks});
  }
  return out;
}

std::vector<std::string> body_ids(const Editor& e) {
  std::vector<std::string> out;
  for (const auto& b : model::materialize_region(e.doc, e.handle, Region::Body))
    out.push_back(b.id);
  return out;
}

// A long import keeps the block order in memory between blocks instead of reading it back from
// the document each time; the result must be the document that imports one piece at a time,
// each through a fresh handle that reads the order from the stored keys, produces.
TEST(Markdown, ALongMixedImportEqualsPieceByPieceImports) {
  constexpr int kCopies = 30;
  std::string all;
  for (int i = 0; i < kCopies; ++i) all += std::string(kRich) + "\n";

  auto whole = Editor::fresh("alice");
  auto c = whole.ctx();
  auto ids = markdown::import_after(c, std::nullopt, all);
  ASSERT_TRUE(ids) << ids.error().message();

  auto pieces = Editor::fresh("bob");
  for (int i = 0; i < kCopies; ++i) {
    // A new handle each time, and new id prefixes so that the pieces do not reuse ids.
    pieces = Editor::attach(std::move(pieces.doc), "bob" + std::to_string(i));
    auto pc = pieces.ctx();
    ASSERT_TRUE(MarkdownCodec().import(kRich, pc));
  }

  EXPECT_EQ(*ids, body_ids(whole));
  auto expected = seen(pieces);
  ASSERT_EQ(expected.size(), ids->size());
  EXPECT_EQ(seen(whole), expected);
  whole.commit();
  EXPECT_EQ(seen(Editor::attach(std::move(whole.doc), "carol")), expected);
}

// Blocks inserted, written and inserted again through one handle land where the stored keys put
// them, also in the middle of a document and right after a block that was just written.
TEST(Markdown, ImportsAndInsertsThroughOneHandleKeepTheStoredOrder) {
  auto e = Editor::fresh("alice");
  auto first = e.append("paragraph", "first");
  e.append("paragraph", "last");
  auto c = e.ctx();
  auto ids = markdown::import_after(c, first, "a\n\n- b\n\n> c\n");
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 3u);
  auto inserted = DocMut::insert_block(c, ids->at(1), "paragraph");
  ASSERT_TRUE(inserted);
  ASSERT_TRUE(DocMut::splice_text(c, *inserted, 0, 0, "b2"));
  auto more = markdown::import_after(c, *inserted, "b3\n");
  ASSERT_TRUE(more);
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"first", "a", "b", "b2", "b3", "c", "last"}));
}

// An import that needs more operations than one change may hold lands as several changes, none
// over the limit, and makes the document one change would: the same blocks, texts, marks and
// order, also for a block whose text alone is longer than a change, at the end of a document
// and between two blocks written in the same transaction.
TEST(Markdown, AnImportLargerThanAChangeCommitsInPartsToTheSameDocument) {
  std::string long_paragraph;
  for (int i = 0; i < 40; ++i) long_paragraph += "Ünïcödé 🎉 **line " + std::to_string(i) + "** ";
  const std::string text =
      std::string(kRich) + "\n" + long_paragraph + "\n\n" + std::string(kRich) + "\n";
  constexpr std::size_t kLimit = 200;

  for (bool between_blocks : {false, true}) {
    SCOPED_TRACE(between_blocks ? "between two blocks" : "at the end");
    std::size_t changes_before = 0;
    auto import_into = [&](std::string_view name, std::size_t limit) {
      auto e = Editor::fresh(name);
      e.commit();
      changes_before = e.doc.changes().size();
      std::optional<std::string> after;
      if (between_blocks) {
        after = e.append("paragraph", "first");
        e.append("paragraph", "last");
      }
      auto c = e.ctx();
      markdown::ImportOptions options;
      options.max_ops_per_change = limit;
      auto ids = markdown::import_after(c, after, text, options);
      EXPECT_TRUE(ids) << ids.error().message();
      return e;
    };
    auto whole = import_into("alice", automerge::kMaxOpsPerChange);
    auto parts = import_into("bob", kLimit);
    parts.commit();

    const auto changes = parts.doc.changes();
    EXPECT_GT(changes.size(), changes_before + 1);
    for (const auto& change : changes) EXPECT_LE(change.op_count, kLimit);
    auto expected = seen(whole);
    EXPECT_EQ(seen(parts), expected);
    EXPECT_EQ(MarkdownCodec().export_text(parts.doc, parts.handle),
              MarkdownCodec().export_text(whole.doc, whole.handle));
    // The keys stored are the order: a fresh handle reads the same document.
    EXPECT_EQ(seen(Editor::attach(std::move(parts.doc), "carol")), expected);
    if (between_blocks) {
      EXPECT_EQ(expected.front().text, "first");
      EXPECT_EQ(expected.back().text, "last");
    }
  }
}

}  // namespace
}  // namespace quen::qdoc
