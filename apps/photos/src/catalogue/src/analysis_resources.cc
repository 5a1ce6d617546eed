/*
 * Turns a photograph's shared image analysis into a tree of resources: an OCR component and a
 * vision component, each with its texts and label lists, its provenance where one applies, and an
 * operation to refresh it, followed by one to remove the analysis. Long texts go through
 * text_fact, which counts characters and parts but lists only the first parts as children. A
 * provenance field whose label would pass one part's length becomes a text fact too. Child ids
 * extend their parent's id with "/", which keeps them distinct within one photograph.
 */
#include "analysis_resources.h"

#include <fmt/format.h>

#include "operations.h"
#include "quen/base/unicode.h"
#include "quen/photos/catalogue_keys.h"

namespace quen::photos::catalogue {
namespace {

// Adds "s" for every count but one: 0 gives "0 parts" and 1 gives "1 part".
std::string counted(std::size_t n, std::string_view noun) {
  return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

// The fields of a provenance record with their keys and the names their labels use.
struct ProvenanceField {
  std::string_view key;
  std::string_view name;
  // A pointer to member, so that one loop in provenance_resource reads each field of any record.
  std::string AnalysisProvenance::*member;
};
// This order is the order of the provenance children, and the name is what each label shows before
// its value.
constexpr ProvenanceField kProvenanceFields[] = {
    {"source", "source", &AnalysisProvenance::source},
    {"engine", "engine", &AnalysisProvenance::engine},
    {"model", "Model", &AnalysisProvenance::model_id},
    {"revision", "Model revision", &AnalysisProvenance::model_revision},
    {"language", "language", &AnalysisProvenance::language},
    {"content", "content", &AnalysisProvenance::content},
    {"scope", "scope", &AnalysisProvenance::scope},
};

// The component's own provenance; else the analysis's general one when the component shows
// anything; else none.
const AnalysisProvenance* component_provenance(const std::optional<AnalysisProvenance>& own,
                                               const AnalysisProvenance& general,
                                               bool component_has_content) {
  // A component's own provenance is used even when the component shows nothing.
  if (own) return &*own;
  return component_has_content ? &general : nullptr;
}

}  // namespace

actions::Resource text_fact(std::string id, std::string kind, std::string_view label,
                            std::string_view text) {
  // Cut at 480 bytes, a 1000-byte ASCII text gives parts of 480, 480 and 40 bytes and the label "…
  // · 1000 characters · 3 parts".
  const auto parts = text_parts(text, kTextPartBytes);
  actions::Resource fact(
      std::move(id), std::move(kind),
      fmt::format("{} · {} · {}", label, counted(unicode::scalar_count(text), "character"),
                  counted(parts.size(), "part")));
  // The label counts every part, but at most 12 become children; an empty text gives "0 characters
  // · 0 parts" and none.
  for (std::size_t i = 0; i < parts.size() && i < kTextPartsListed; ++i) {
    fact.with_child(actions::Resource(fmt::format("{}/{}", fact.id, i), fact.kind + ".part",
                                      std::string(parts[i])));
  }
  return fact;
}

actions::Resource label_list(std::string id, std::string kind, std::string_view noun,
                             const std::vector<std::string>& labels) {
  // Unlike text_fact there is no limit here, so every label becomes a child, uncut.
  actions::Resource list(std::move(id), std::move(kind), counted(labels.size(), noun));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    list.with_child(
        actions::Resource(fmt::format("{}/{}", list.id, i), list.kind + ".label", labels[i]));
  }
  return list;
}

actions::Resource provenance_resource(const std::string& component_id, std::string_view name,
                                      const AnalysisProvenance& provenance) {
  actions::Resource resource(component_id + "/provenance", "photos.analysis.provenance",
                             fmt::format("{} provenance", name));
  for (const auto& field : kProvenanceFields) {
    const std::string& value = provenance.*field.member;
    std::string id = fmt::format("{}/{}", resource.id, field.key);
    std::string kind = fmt::format("photos.analysis.provenance.{}", field.key);
    std::string label =
        fmt::format("{}: {}", field.name, value.empty() ? std::string_view("Not recorded") : value);
    if (label.size() > kTextPartBytes) {
      // Only a long label reaches this branch, so the value handed to text_fact is never empty.
      resource.with_child(text_fact(std::move(id), std::move(kind), field.name, value));
    } else {
      resource.with_child(actions::Resource(std::move(id), std::move(kind), std::move(label)));
    }
  }
  return resource;
}

actions::Resource analysis_resource(const std::string& photo_id, const ImageAnalysis& analysis,
                                    bool local_vision_ready) {
  actions::Resource resource(photo_id + "#analysis", "photos.analysis",
                             "Shared image intelligence");

  actions::Resource ocr(resource.id + "/ocr", "photos.analysis.ocr", "Recognized text");
  // The recognised text is always listed, even when empty, while its provenance appears only when
  // recorded or when there is text.
  ocr.with_child(text_fact(ocr.id + "/text", "photos.analysis.ocr.text", "Recognized text",
                           analysis.ocr_text));
  const AnalysisProvenance* ocr_source = component_provenance(
      analysis.ocr_provenance, analysis.provenance, !analysis.ocr_text.empty());
  if (ocr_source) ocr.with_child(provenance_resource(ocr.id, "OCR", *ocr_source));
  // The refresh is given the language of whichever provenance applies, or an empty text when none
  // does.
  ocr.with_action(ocr_refresh(photo_id, ocr_source ? ocr_source->language : std::string()));
  resource.with_child(std::move(ocr));

  actions::Resource vision(resource.id + "/vision", "photos.analysis.vision", "Visual analysis");
  vision.with_child(text_fact(vision.id + "/description", "photos.analysis.description",
                              "Description", analysis.description));
  vision.with_child(
      label_list(vision.id + "/objects", "photos.analysis.objects", "object", analysis.objects));
  vision.with_child(label_list(vision.id + "/pets", "photos.analysis.pets", "pet", analysis.pets));
  vision.with_child(
      label_list(vision.id + "/people", "photos.analysis.people", "person", analysis.people));
  // People are listed, but they alone do not count as content, so a photograph whose vision holds
  // only people gets no general provenance.
  const bool vision_shows =
      !analysis.description.empty() || !analysis.objects.empty() || !analysis.pets.empty();
  if (const auto* source =
          component_provenance(analysis.vision_provenance, analysis.provenance, vision_shows)) {
    vision.with_child(provenance_resource(vision.id, "Visual analysis", *source));
  }
  // The local model's readiness decides this operation's availability, which is why the cache
  // builds again when it changes.
  vision.with_action(vision_refresh(photo_id, local_vision_ready));
  resource.with_child(std::move(vision));

  resource.with_action(analysis_remove(photo_id));
  return resource;
}

}  // namespace quen::photos::catalogue
