// How long one decision's planning work takes on a large document: assembling the catalogue
// from the word processor's registry, planning by keywords, and the listing tools.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/catalogue_tools.h"
#include "quen/agent/planning/keyword_planner.h"
#include "quen/qdoc/id_gen.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"
#include "quen/wp/catalogue.h"

namespace quen::agent {
namespace {

// 10,000 blocks: 500 headings, 100 images, 20 tables of four cells, paragraphs for the rest,
// and the instruction last.
std::string large_markdown() {
  constexpr size_t kSections = 500;
  // 10,000 blocks less the headings, images, cells and the instruction.
  constexpr size_t kParagraphs = 10'000 - kSections - 100 - 20 * 4 - 1;
  std::string text;
  for (size_t section = 0; section < kSections; ++section) {
    text += fmt::format("## Section {}\n\n", section);
    if (section % 5 == 0) {
      text += fmt::format("![Figure {}](https://example.org/{}.png)\n\n", section, section);
    }
    if (section % 25 == 0) text += "| Name | Role |\n| --- | --- |\n| Alice | Design |\n\n";
    size_t paragraphs = kParagraphs * (section + 1) / kSections - kParagraphs * section / kSections;
    for (size_t p = 0; p < paragraphs; ++p) {
      text += fmt::format("Paragraph {} of section {} says something plain.\n\n", p, section);
    }
  }
  text += "Claude: turn the bullets into a table\n";
  return text;
}

struct LargeDocument {
  automerge::Document doc{automerge::ActorId()};
  std::string instruction_block;
  size_t block_count = 0;

  LargeDocument() {
    std::string name = "Claude";
    auto made = qdoc::model::new_document(automerge::ActorId(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size())));
    if (!made) std::abort();
    doc = std::move(*made);
    auto handle = qdoc::model::open(doc);
    if (!handle) std::abort();
    auto ids = qdoc::IdGen::with_prefix("b");
    qdoc::MutCtx ctx{doc, *handle, ids};
    auto blocks = qdoc::markdown::import_after(ctx, std::nullopt, large_markdown());
    if (!blocks) std::abort();
    block_count = blocks->size();
    instruction_block = blocks->back();
    doc.commit();
  }
};

const LargeDocument& large_document() {
  static const LargeDocument document;
  return document;
}

const collab::PermissionContext& invited() {
  static const auto context = collab::PermissionContext::from_capabilities(
      {{"Claude"}}, {{"Claude", "so.quen.word-processor", "invited"}});
  return context;
}

std::vector<OpenApplication> open_applications() {
  const auto& document = large_document();
  std::vector<OpenApplication> open;
  open.push_back({"word-processor", wp::writer_registry(document.doc, document.instruction_block),
                  "word-processor.document"});
  return open;
}

void BM_WriterRegistryAndCatalogue(benchmark::State& state) {
  const auto& document = large_document();
  for (auto _ : state) {
    auto open = open_applications();
    auto catalogue = build_catalogue({{}, open, invited(), true});
    benchmark::DoNotOptimize(catalogue);
  }
  state.counters["blocks"] = static_cast<double>(document.block_count);
}
BENCHMARK(BM_WriterRegistryAndCatalogue)->Unit(benchmark::kMillisecond);

void BM_BuildCatalogue(benchmark::State& state) {
  auto open = open_applications();
  size_t entries = 0;
  for (auto _ : state) {
    auto catalogue = build_catalogue({{}, open, invited(), true});
    entries = catalogue.entries.size();
    benchmark::DoNotOptimize(catalogue);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildCatalogue)->Unit(benchmark::kMillisecond);

void BM_PlanByKeywords(benchmark::State& state) {
  auto open = open_applications();
  auto catalogue = build_catalogue({{}, open, invited(), true});
  for (auto _ : state) {
    auto steps =
        plan_by_keywords("turn the bullets into a table, and then add a caption", catalogue);
    benchmark::DoNotOptimize(steps);
  }
}
BENCHMARK(BM_PlanByKeywords)->Unit(benchmark::kMillisecond);

void BM_ListOperationsSearch(benchmark::State& state) {
  auto open = open_applications();
  auto catalogue = build_catalogue({{}, open, invited(), true});
  for (auto _ : state) {
    ConversationState conversation;
    auto reply =
        run_tool("list_operations", Json{{"search", "section 499"}}, catalogue, conversation);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ListOperationsSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quen::agent

BENCHMARK_MAIN();
