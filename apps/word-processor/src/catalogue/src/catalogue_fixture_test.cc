// The whole resource tree of a document rich in every kind of content, held against a reviewed
// listing: ids, kinds, labels and operations in order.
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "catalogue_test_support.h"
#include "quen/qdoc/model.h"
#include "quen/wp/catalogue.h"

namespace quen::wp {
namespace {

using testing::TestDoc;

// Ids come from the fixture's generator ("t-0", "t-1", ...) so the listing is stable.
class RichDocument {
 public:
  RichDocument() {
    intro_ = t_.add("paragraph", "Introduction to the report");
    overview_ = t_.add("heading", "Overview");
    figure_text_ = t_.add("paragraph", "See the figure below.");
    image_ = t_.add("image", "");
    t_.attr(image_, "crop_left", int64_t{100});
    data_ = t_.add("heading", "Data");
    for (int row = 0; row < 2; ++row) {
      for (int col = 0; col < 2; ++col) {
        const auto cell = t_.add("cell", row == 0 && col == 0 ? "Name" : "");
        t_.attr(cell, "table", std::string("tbl"));
        t_.attr(cell, "row", int64_t{row});
        t_.attr(cell, "col", int64_t{col});
      }
    }
    t_.add("heading", "  Conclusion   and\tmore  ");
    t_.add("paragraph", "Footer text", qdoc::Region::Footer);

    auto c = t_.ctx();
    auto note =
        qdoc::DocMut::insert_note(c, qdoc::Region::Body, figure_text_, 21, "1", "A footnote.");
    EXPECT_TRUE(note.has_value());
    EXPECT_TRUE(qdoc::DocMut::set_bookmark(c, "intro", qdoc::Region::Body, intro_, 0, 12));
    auto comment = qdoc::DocMut::insert_comment(c, "Ann", "2026-12-01");
    auto body = qdoc::DocMut::insert_comment_block(c, *comment, std::nullopt, "paragraph");
    EXPECT_TRUE(qdoc::DocMut::splice_comment_text(c, *comment, *body, 0, 0, "Check this"));
    EXPECT_TRUE(qdoc::DocMut::add_comment_mark(c, figure_text_, 0, 3, *comment));
    EXPECT_TRUE(qdoc::DocMut::add_comment_reply(c, *comment, "Bob", "", "Done"));
    EXPECT_TRUE(qdoc::DocMut::track_change(c, qdoc::Region::Body, intro_, 0, 12,
                                           qdoc::ChangeKind::Insertion, "Cy", ""));
    qdoc::Attrs fancy{{"bold", qdoc::AttrValue(true)}};
    EXPECT_TRUE(qdoc::DocMut::set_style(c, "fancy", fancy));
    EXPECT_TRUE(qdoc::DocMut::stage_attr(c, qdoc::Region::Body, figure_text_, "style",
                                         std::string("fancy")));
    t_.doc().commit(automerge::CommitOptions{std::string("Review notes"), std::nullopt});
  }

  TestDoc& doc() { return t_; }
  const std::string& intro() const { return intro_; }

 private:
  TestDoc t_;
  std::string intro_, overview_, figure_text_, image_, data_;
};

// Revision ids carry change hashes; the listing names them by history index instead.
std::string stable_listing(const actions::Resource& document, const automerge::Document& doc) {
  std::string text = testing::listing({document});
  const auto changes = doc.changes();
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string hash = changes[i].hash.hex();
    for (size_t at = text.find(hash); at != std::string::npos; at = text.find(hash)) {
      text.replace(at, hash.size(), fmt::format("<change {}>", i));
    }
  }
  return text;
}

TEST(CatalogueFixture, RichDocumentListing) {
  RichDocument rich;
  WriterView view = writer_view_for_focus(rich.doc().doc(), rich.intro());
  const auto tree = build_writer_resources(view, rich.doc().doc());
  ASSERT_EQ(tree.size(), 1u);
  const std::string actual = stable_listing(tree[0], rich.doc().doc());
  // Reviewed by hand against the catalogue rules; regenerate only after reviewing again.
  const std::string expected =
      "word-processor.document [word_processor.document] \"Document\": open (\"Open document\"), "
      "save (\"Save document\"), save-as (\"Save document as\"), find (\"Find in document\"), "
      "zoom-in (\"Zoom in\"), zoom-out (\"Zoom out\"), zoom-reset (\"Reset zoom to 100%\"), "
      "spellcheck (\"Toggle spellcheck\"), markup (\"Toggle review markup\"), styles (\"Toggle "
      "styles panel\"), ruler (\"Toggle ruler\"), outline (\"Toggle outline\"), history (\"Toggle "
      "history\"), insert-table (\"Insert table\"), place-image (\"Place image\"), "
      "insert-page-break (\"Insert page break\"), align-left (\"Align left\"), align-center "
      "(\"Align centre\"), align-right (\"Align right\"), align-justify (\"Justify\")\n"
      "  word-processor.review [word_processor.review] \"Review\": accept-all (\"Accept all "
      "changes\"), reject-all (\"Reject all changes\")\n"
      "    word-processor.comment:t-d [word_processor.comment] \"Comment by Ann: Check this\": "
      "resolve (\"Resolve comment\"), go-to-anchor (\"Go to commented text\"), reply (\"Reply to "
      "comment\")\n"
      "      word-processor.comment-reply:t-d:t-f [word_processor.comment-reply] \"Reply by Bob: "
      "Done\":\n"
      "    word-processor.change:t-h [word_processor.change] \"Insertion by Cy\": accept (\"Accept "
      "change\"), reject (\"Reject change\")\n"
      "  word-processor.revisions [word_processor.revisions] \"Revision history\":\n"
      "    word-processor.revision:<change 0> [word_processor.revision] \"create a word-processor "
      "document\": show (\"Show revision\")\n"
      "    word-processor.revision:<change 1> [word_processor.revision] \"Revision 2\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 2> [word_processor.revision] \"Revision 3\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 3> [word_processor.revision] \"Revision 4\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 4> [word_processor.revision] \"Revision 5\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 5> [word_processor.revision] \"Revision 6\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 6> [word_processor.revision] \"Revision 7\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 7> [word_processor.revision] \"Revision 8\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 8> [word_processor.revision] \"Revision 9\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 9> [word_processor.revision] \"Revision 10\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 10> [word_processor.revision] \"Revision 11\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 11> [word_processor.revision] \"Revision 12\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 12> [word_processor.revision] \"Revision 13\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 13> [word_processor.revision] \"Revision 14\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 14> [word_processor.revision] \"Revision 15\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 15> [word_processor.revision] \"Revision 16\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 16> [word_processor.revision] \"Revision 17\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 17> [word_processor.revision] \"Revision 18\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 18> [word_processor.revision] \"Revision 19\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 19> [word_processor.revision] \"Revision 20\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 20> [word_processor.revision] \"Revision 21\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 21> [word_processor.revision] \"Revision 22\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 22> [word_processor.revision] \"Revision 23\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 23> [word_processor.revision] \"Revision 24\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 24> [word_processor.revision] \"Revision 25\": show "
      "(\"Show revision\")\n"
      "    word-processor.revision:<change 25> [word_processor.revision] \"Review notes\": show "
      "(\"Show revision\")\n"
      "  word-processor.notes [word_processor.notes] \"Notes\":\n"
      "    word-processor.note:t-b [word_processor.note] \"1: A footnote.\":\n"
      "  word-processor.bookmarks [word_processor.bookmarks] \"Bookmarks\":\n"
      "    word-processor.bookmark:intro [word_processor.bookmark] \"intro\":\n"
      "  word-processor.styles [word_processor.styles] \"Paragraph styles\":\n"
      "    word-processor.style:body [word_processor.style] \"body\": toggle-bold (\"Make bold\")\n"
      "    word-processor.style:fancy [word_processor.style] \"fancy\": toggle-bold (\"Remove "
      "bold\"), delete (\"Delete style\")\n"
      "    word-processor.style:heading1 [word_processor.style] \"heading1\": toggle-bold "
      "(\"Remove bold\")\n"
      "    word-processor.style:heading2 [word_processor.style] \"heading2\": toggle-bold "
      "(\"Remove bold\")\n"
      "    word-processor.style:heading3 [word_processor.style] \"heading3\": toggle-bold "
      "(\"Remove bold\")\n"
      "    word-processor.style:list [word_processor.style] \"list\": toggle-bold (\"Make bold\")\n"
      "    word-processor.style:quote [word_processor.style] \"quote\": toggle-bold (\"Make "
      "bold\")\n"
      "  word-processor.image:t-3 [word_processor.image] \"Image\": delete (\"Delete image\"), "
      "crop-inset (\"Crop image by 5%\"), reset-crop (\"Reset crop\"), free-position (\"Place "
      "freely on page\"), flow-left (\"Wrap text on right\"), flow-right (\"Wrap text on left\")\n"
      "  word-processor.table:tbl [word_processor.table] \"Table\": append-row (\"Add row\"), "
      "append-column (\"Add column\"), delete (\"Delete table\")\n"
      "    word-processor.cell:t-5 [word_processor.table-cell] \"Cell 1, 1\": delete-row (\"Delete "
      "row\"), delete-column (\"Delete column\"), go-to (\"Go to cell\")\n"
      "    word-processor.cell:t-6 [word_processor.table-cell] \"Cell 1, 2\": delete-row (\"Delete "
      "row\"), delete-column (\"Delete column\"), go-to (\"Go to cell\")\n"
      "    word-processor.cell:t-7 [word_processor.table-cell] \"Cell 2, 1\": delete-row (\"Delete "
      "row\"), delete-column (\"Delete column\"), go-to (\"Go to cell\")\n"
      "    word-processor.cell:t-8 [word_processor.table-cell] \"Cell 2, 2\": delete-row (\"Delete "
      "row\"), delete-column (\"Delete column\"), go-to (\"Go to cell\")\n"
      "  word-processor.section:t-1 [word_processor.section] \"Overview\": align-left (\"Align "
      "left\"), align-center (\"Align centre\"), align-right (\"Align right\")\n"
      "  word-processor.section:t-4 [word_processor.section] \"Data\": align-left (\"Align "
      "left\"), align-center (\"Align centre\"), align-right (\"Align right\")\n"
      "  word-processor.section:t-9 [word_processor.section] \"Conclusion and more\": align-left "
      "(\"Align left\"), align-center (\"Align centre\"), align-right (\"Align right\")\n";
  EXPECT_EQ(actual, expected) << actual;
}

// The listing with the record or command each operation carries.
std::string listing_with_payloads(const actions::Resource& resource) {
  std::string out = fmt::format("{} \"{}\"\n", resource.id, resource.label);
  for (const auto& action : resource.actions) {
    out += fmt::format("  {}: ", action.name);
    if (const auto* fixed = std::get_if<actions::FixedPayload>(&action.payload)) {
      out += fixed->action.payload;
    } else if (const auto* command = std::get_if<actions::WindowCommand>(&action.payload)) {
      out += command->command.payload;
    } else {
      out += actions::payload_kind(action.payload);
    }
    out += "\n";
  }
  for (const auto& child : resource.children) out += listing_with_payloads(child);
  return out;
}

// The same tree, records included, and the same registry whether the catalogue reads the
// document itself (only the texts and attributes it shows) or is given a whole reading.
void expect_same_trees(const automerge::Document& doc, std::string_view focus_block) {
  const auto whole = qdoc::model::materialize(doc, *qdoc::model::open(doc));
  for (const std::optional<std::string_view> focus :
       {std::optional<std::string_view>(), std::optional<std::string_view>(focus_block)}) {
    SCOPED_TRACE(focus.value_or("no focus"));
    const WriterView view = writer_view_for_focus(doc, focus);
    const auto own = build_writer_resources(view, doc);
    const auto given = build_writer_resources(view, doc, whole);
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(listing_with_payloads(given[0]), listing_with_payloads(own[0]));

    const auto registry = writer_registry(doc, focus);
    const auto from_reading = writer_registry(doc, whole, focus);
    ASSERT_EQ(registry.resources().size(), 1u);
    ASSERT_EQ(from_reading.resources().size(), 1u);
    EXPECT_EQ(listing_with_payloads(from_reading.resources()[0]),
              listing_with_payloads(registry.resources()[0]));
    EXPECT_EQ(listing_with_payloads(registry.resources()[0]), listing_with_payloads(own[0]));
  }
}

TEST(CatalogueFixture, AWholeReadingOfTheCallerGivesTheSameTree) {
  RichDocument rich;
  {
    SCOPED_TRACE("with a style of its own");
    expect_same_trees(rich.doc().doc(), rich.intro());
  }
  // Without one, the catalogue skips the attributes of blocks other than images and cells.
  auto c = rich.doc().ctx();
  ASSERT_TRUE(qdoc::DocMut::tombstone_style(c, "fancy"));
  rich.doc().doc().commit();
  SCOPED_TRACE("with built-in styles only");
  expect_same_trees(rich.doc().doc(), rich.intro());
}

}  // namespace
}  // namespace quen::wp
