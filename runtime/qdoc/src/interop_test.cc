// Word-processor documents against the reference CRDT library (Node): what we save loads there
// with the layout, and what it writes in the layout opens here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "quen/base/json.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/markdown.h"
#include "quen/test_support/reference_script.h"
#include "test_support.h"

namespace quen::qdoc {
namespace {

namespace fs = std::filesystem;

const fs::path kScript =
    fs::path(QUEN_SOURCE_DIR) / "runtime" / "qdoc" / "interop" / "wp_layout.cjs";

class Interop : public quen::test_support::ReferenceScriptTest {
 protected:
  Interop() : ReferenceScriptTest(kScript) {}
};

TEST_F(Interop, OurDocumentLoadsInTheReferenceWithTheLayout) {
  auto e = test_support::Editor::fresh("alice");
  auto c = e.ctx();
  ASSERT_TRUE(
      MarkdownCodec().import("# Plan\n\nSome **bold** words and a "
                             "[link](https://example.org).\n\n| A | B |\n| --- | --- |\n"
                             "| 1 | 2 |\n",
                             c));
  auto header = DocMut::insert_block_in(c, Region::Header, std::nullopt, "paragraph");
  ASSERT_TRUE(header);
  ASSERT_TRUE(DocMut::splice_text_in(c, Region::Header, *header, 0, 0, "Running head"));
  ASSERT_TRUE(DocMut::stage_attr(c, Region::Header, *header, "indent", 2.5));
  e.commit();
  auto bytes = e.doc.save();
  {
    std::ofstream out(dir_ / "ours.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  auto printed = node("check", dir_ / "ours.bin");
  ASSERT_TRUE(printed);
  auto json = parse_json(*printed);
  ASSERT_TRUE(json) << *printed;
  const Json& seen = *json;
  EXPECT_EQ(seen["schema"], "qdoc");
  EXPECT_EQ(seen["styles"],
            Json::parse(R"(["body","heading1","heading2","heading3","list","quote"])"));

  auto view = model::materialize(e.doc, e.handle);
  auto compare = [&](const std::vector<Block>& ours, const Json& theirs) {
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE(ours[i].text);
      EXPECT_EQ(theirs[i]["id"], ours[i].id);
      EXPECT_EQ(theirs[i]["kind"], ours[i].kind);
      EXPECT_EQ(theirs[i]["text"], ours[i].text);
      for (const auto& [key, value] : ours[i].attrs) {
        const Json& other = theirs[i]["attrs"][key];
        std::visit([&](const auto& v) { EXPECT_EQ(other, Json(v)) << key; }, value);
      }
      ASSERT_EQ(theirs[i]["marks"].size(), ours[i].marks.size());
      for (std::size_t m = 0; m < ours[i].marks.size(); ++m) {
        EXPECT_EQ(theirs[i]["marks"][m]["name"], ours[i].marks[m].name);
        EXPECT_EQ(theirs[i]["marks"][m]["start"], ours[i].marks[m].start);
        EXPECT_EQ(theirs[i]["marks"][m]["end"], ours[i].marks[m].end);
      }
    }
  };
  compare(view.body, seen["body"]);
  compare(view.header, seen["header"]);
  std::vector<std::string> heads;
  for (const auto& h : e.doc.heads()) heads.push_back(h.hex());
  EXPECT_EQ(seen["heads"], Json(heads));
}

TEST_F(Interop, ReferenceDocumentInTheLayoutOpensHere) {
  ASSERT_TRUE(node("write", dir_ / "theirs.bin"));
  std::ifstream in(dir_ / "theirs.bin", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  auto doc = automerge::Document::load(bytes);
  ASSERT_TRUE(doc) << doc.error().message;
  auto handle = model::open(*doc);
  ASSERT_TRUE(handle) << handle.error().message();
  auto view = model::materialize(*doc, *handle);
  ASSERT_EQ(view.body.size(), 3u);
  EXPECT_EQ(view.body[0].text, "Title");
  EXPECT_EQ(view.body[0].kind, "heading");
  EXPECT_EQ(view.body[0].attrs.at("level"), AttrValue(std::int64_t{1}));
  EXPECT_EQ(view.body[1].text, "Second paragraph");
  ASSERT_EQ(view.body[1].marks.size(), 2u);
  EXPECT_EQ(view.body[1].marks[0], (InlineMark{"bold", true, 0, 6}));
  EXPECT_EQ(view.body[1].marks[1], (InlineMark{"link", std::string("https://example.org"), 7, 16}));
  EXPECT_EQ(view.body[2].attrs.at("indent"), AttrValue(1.5));
  EXPECT_EQ(view.body[2].attrs.at("row"), AttrValue(std::int64_t{0}));
  ASSERT_EQ(view.header.size(), 1u);
  EXPECT_EQ(view.header[0].text, "Head");
  EXPECT_EQ(view.meta.at("page_margin_top"), "72");
  EXPECT_EQ(history::versions(*doc).at(1).message, "written by the reference");

  // And we can go on editing it: a block between the reference's first two.
  auto ids = IdGen::with_prefix("us");
  MutCtx ctx{*doc, *handle, ids};
  auto inserted = DocMut::insert_block(ctx, std::string_view("b-first"), "paragraph");
  ASSERT_TRUE(inserted);
  ASSERT_TRUE(DocMut::splice_text(ctx, *inserted, 0, 0, "ours"));
  doc->commit();
  EXPECT_EQ(model::blocks_in_order(*doc, *handle),
            (std::vector<std::string>{"b-first", *inserted, "b-second", "b-third"}));
  auto md = MarkdownCodec().export_text(*doc, *handle);
  EXPECT_NE(md.find("# Title\n\nours\n\n**Second** [paragraph](https://example.org)"),
            std::string::npos)
      << md;
}

}  // namespace
}  // namespace quen::qdoc
