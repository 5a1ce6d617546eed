// How long importing Markdown takes as the document grows: each paragraph becomes one block, so
// the time per paragraph must stay flat from a few hundred blocks to a hundred thousand, and past
// the size one change may hold.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include <automerge/automerge.h>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

namespace {

// Page faults so far: on a virtual machine, memory touched for the first time is a large part of
// an import's cost, and unlike time this count does not depend on what else the machine runs.
double page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

std::string paragraphs(std::int64_t count) {
  std::string text;
  for (std::int64_t i = 0; i < count; ++i)
    text += "Paragraph " + std::to_string(i + 1) + " of a long document, with a few words.\n\n";
  return text;
}

void BM_ImportPlainParagraphs(benchmark::State& state) {
  const std::string text = paragraphs(state.range(0));
  quen::qdoc::MarkdownCodec codec;
  double faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = quen::qdoc::model::new_document(automerge::ActorId::random());
    auto handle = quen::qdoc::model::open(*doc);
    auto ids = quen::qdoc::model::seeded_id_gen(*doc, *handle);
    quen::qdoc::MutCtx ctx{*doc, *handle, ids};
    const double faults_before = page_faults();
    state.ResumeTiming();
    if (!codec.import(text, ctx)) {
      state.SkipWithError("the import failed");
      return;
    }
    doc->commit();
    benchmark::DoNotOptimize(doc->heads());
    faults += page_faults() - faults_before;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportPlainParagraphs)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(100000)
    // More operations than one change may hold: the import commits in parts.
    ->Arg(150000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
