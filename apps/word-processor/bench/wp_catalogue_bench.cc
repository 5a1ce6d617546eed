// Building the word-processor catalogue of a large document, and applying one text splice to it.
//
//   build/apps/word-processor/src/catalogue/quen_wp_catalogue_bench
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/model.h"
#include "quen/wp/apply.h"
#include "quen/wp/catalogue.h"

namespace {

using namespace quen;

constexpr int kBlocks = 10'000;
constexpr int kHeadings = 500;
constexpr int kImages = 100;
constexpr int kTables = 20;
constexpr int kTableRows = 4;
constexpr int kTableCols = 5;

struct LargeDocument {
  automerge::Document doc;
  std::vector<std::string> paragraphs;
};

// 10,000 Body blocks: 500 headings, 100 images, 20 tables of 4 x 5 cells, the rest paragraphs,
// spread evenly through the document.
LargeDocument make_document() {
  auto created = qdoc::model::new_document(automerge::ActorId::random());
  LargeDocument large{std::move(*created), {}};
  auto handle = *qdoc::model::open(large.doc);
  auto ids = qdoc::IdGen::with_prefix("b");
  qdoc::MutCtx ctx{large.doc, handle, ids};
  std::optional<std::string> previous;
  auto add = [&](std::string_view kind, const std::string& text) {
    auto id = qdoc::DocMut::insert_block(
        ctx, previous ? std::optional<std::string_view>(*previous) : std::nullopt, kind);
    if (!text.empty()) (void)qdoc::DocMut::splice_text(ctx, *id, 0, 0, text);
    previous = *id;
    return *id;
  };
  const int cells = kTables * kTableRows * kTableCols;
  const int paragraphs = kBlocks - kHeadings - kImages - cells;
  int heading = 0, image = 0, table = 0, paragraph = 0;
  for (int i = 0; i < kBlocks;) {
    if (heading < kHeadings && i % (kBlocks / kHeadings) == 0) {
      add("heading", fmt::format("Section {} of the large benchmark document", heading++));
      ++i;
    } else if (image < kImages && i % (kBlocks / kImages) == 1) {
      auto id = add("image", "");
      (void)qdoc::DocMut::stage_attr(ctx, qdoc::Region::Body, id, "crop_left", int64_t{100});
      ++image;
      ++i;
    } else if (table < kTables && i % (kBlocks / kTables) == 2) {
      const std::string table_id = fmt::format("table-{}", table++);
      for (int r = 0; r < kTableRows; ++r) {
        for (int c = 0; c < kTableCols; ++c) {
          auto id = add("cell", fmt::format("r{}c{}", r, c));
          (void)qdoc::DocMut::stage_attr(ctx, qdoc::Region::Body, id, "table", table_id);
          (void)qdoc::DocMut::stage_attr(ctx, qdoc::Region::Body, id, "row", int64_t{r});
          (void)qdoc::DocMut::stage_attr(ctx, qdoc::Region::Body, id, "col", int64_t{c});
          ++i;
        }
      }
    } else if (paragraph < paragraphs) {
      large.paragraphs.push_back(
          add("paragraph",
              fmt::format("Paragraph {} holds an ordinary sentence of text.", paragraph++)));
      ++i;
    } else {
      break;
    }
  }
  large.doc.commit();
  return large;
}

LargeDocument& shared_document() {
  static LargeDocument large = make_document();
  return large;
}

void BM_CatalogueBuild(benchmark::State& state) {
  LargeDocument& large = shared_document();
  size_t resources = 0;
  for (auto _ : state) {
    const auto view = wp::writer_view_for_focus(large.doc, std::nullopt);
    auto tree = wp::build_writer_resources(view, large.doc);
    resources = tree.front().children.size();
    benchmark::DoNotOptimize(tree);
  }
  state.counters["top_level_children"] = static_cast<double>(resources);
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMillisecond);

// What the agent does per catalogue refresh: the registry of the view without a focus.
void BM_WriterRegistry(benchmark::State& state) {
  LargeDocument& large = shared_document();
  for (auto _ : state) {
    auto registry = wp::writer_registry(large.doc, std::nullopt);
    benchmark::DoNotOptimize(registry);
  }
}
BENCHMARK(BM_WriterRegistry)->Unit(benchmark::kMillisecond);

// The document model's share of the catalogue build: reading the whole document once.
void BM_Materialize(benchmark::State& state) {
  LargeDocument& large = shared_document();
  auto handle = *qdoc::model::open(large.doc);
  for (auto _ : state) {
    auto view = qdoc::model::materialize(large.doc, handle);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_Materialize)->Unit(benchmark::kMillisecond);

// The agent's editing view without a focus: the first Body block.
void BM_ViewForFocus(benchmark::State& state) {
  LargeDocument& large = shared_document();
  for (auto _ : state) {
    auto view = wp::writer_view_for_focus(large.doc, std::nullopt);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_ViewForFocus)->Unit(benchmark::kMillisecond);

void BM_SpliceTextApply(benchmark::State& state) {
  LargeDocument& large = shared_document();
  const std::string& block = large.paragraphs[large.paragraphs.size() / 2];
  for (auto _ : state) {
    auto status = wp::apply(
        wp::WordProcessorAction::SpliceText{wp::Region::Body, block, 10, 0, "x"}, large.doc);
    if (!status) state.SkipWithError(status.error().message().c_str());
    large.doc.commit();
  }
}
BENCHMARK(BM_SpliceTextApply)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
