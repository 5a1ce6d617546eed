// The shared image analysis: replacing it, and merging one local analyzer's result into it.
#include "apply_support.h"

namespace quen::photos::apply {
namespace {

bool local_source(std::string_view source) { return source.starts_with("local-"); }

// The base provenance always comes first, then the OCR and vision provenances if present. The
// pointers point into the analysis, so they stay valid only while it lives.
std::vector<const AnalysisProvenance*> provenances_of(const ImageAnalysis& analysis) {
  std::vector<const AnalysisProvenance*> out{&analysis.provenance};
  if (analysis.ocr_provenance) out.push_back(&*analysis.ocr_provenance);
  if (analysis.vision_provenance) out.push_back(&*analysis.vision_provenance);
  return out;
}

// Only these three sources may be merged. Any other source is refused by MergeImageAnalysis.
bool analyzer_source(std::string_view source) {
  return source == "local-ocr" || source == "local-vision" || source == "local-description";
}

}  // namespace

// Replaces the whole analysis, or removes it when none is given. Every provenance must match the
// photo's content, with the exceptions checked below.
Status apply(Document& doc, const PA::SetImageAnalysis& a) {
  if (!rules::photo_id(a.photo_id) || (a.analysis && !rules::analysis(*a.analysis))) {
    return refuse(messages::kBadAnalysis);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  LibraryPhoto& p = **photo;
  if (a.analysis) {
    const std::optional<std::string>& content = p.image.content;
    const bool local = local_source(a.analysis->provenance.source);
    // A local result cannot be checked against a photo that has no content, so it is refused
    // outright.
    if (local && !content) return refuse(messages::kAnalysisWrongContent);
    for (const auto* provenance : provenances_of(*a.analysis)) {
      // A local analyzer's result must say which image it analysed; a person's may stay silent.
      if (provenance->content.empty() && !local) continue;
      // For example, a "user" provenance with empty content is skipped. A "local-ocr" provenance
      // with empty content is compared with the photo's content and refused.
      if (!content || provenance->content != *content) {
        return refuse(messages::kAnalysisWrongContent);
      }
    }
  }
  p.analysis = a.analysis;
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::MergeImageAnalysis& a) {
  const ImageAnalysis& incoming = a.analysis;
  if (!rules::photo_id(a.photo_id) || !rules::analysis(incoming) ||
      !analyzer_source(incoming.provenance.source)) {
    return refuse(messages::kBadMergeAnalysis);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  LibraryPhoto& p = **photo;
  // Unlike SetImageAnalysis, merging always needs the photo's content. Every incoming provenance
  // must name exactly that content, so an empty one is refused.
  if (!p.image.content) return refuse(messages::kMergeWrongContent);
  const std::string& content = *p.image.content;
  for (const auto* provenance : provenances_of(incoming)) {
    if (provenance->content != content) return refuse(messages::kMergeWrongContent);
  }

  // The merge works on a copy and changes the photo only after the final check.
  ImageAnalysis merged = p.analysis.value_or(ImageAnalysis{});
  auto names_photo = [&](const AnalysisProvenance& provenance) {
    return provenance.content.empty() || provenance.content == content;
  };
  // Parts produced from another image are stale and go.
  if (!merged.ocr_text.empty() && !names_photo(merged.ocr_provenance.value_or(merged.provenance))) {
    merged.ocr_text.clear();
    merged.ocr_provenance.reset();
  }
  const bool has_vision =
      !merged.description.empty() || !merged.objects.empty() || !merged.pets.empty();
  if (has_vision && !names_photo(merged.vision_provenance.value_or(merged.provenance))) {
    merged.description.clear();
    merged.objects.clear();
    merged.pets.clear();
    merged.vision_provenance.reset();
  }
  // What remains gets a provenance of its own.
  if (!merged.ocr_text.empty() && !merged.ocr_provenance) merged.ocr_provenance = merged.provenance;
  const bool still_vision =
      !merged.description.empty() || !merged.objects.empty() || !merged.pets.empty();
  const auto& base_source = merged.provenance.source;
  // The base provenance is handed to the remaining vision part only when that source could have
  // produced it. Otherwise the vision part stays without a provenance of its own.
  if (still_vision && !merged.vision_provenance &&
      (base_source == "local-vision" || base_source == "local-description" ||
       base_source == "user")) {
    merged.vision_provenance = merged.provenance;
  }

  const std::string& source = incoming.provenance.source;
  // local-ocr replaces only the OCR part. The other two sources replace the description, objects
  // and pets.
  if (source == "local-ocr") {
    merged.ocr_text = incoming.ocr_text;
    merged.ocr_provenance = incoming.ocr_provenance.value_or(incoming.provenance);
  } else {
    merged.description = incoming.description;
    merged.objects = incoming.objects;
    merged.pets = incoming.pets;
    merged.vision_provenance = incoming.vision_provenance.value_or(incoming.provenance);
    // The OCR text carried by local-vision overwrites the current text unless that text came from
    // local-ocr or a user. local-description never touches the OCR part.
    const bool ocr_kept = merged.ocr_provenance && (merged.ocr_provenance->source == "local-ocr" ||
                                                    merged.ocr_provenance->source == "user");
    if (source == "local-vision" && !ocr_kept) {
      merged.ocr_text = incoming.ocr_text;
      if (incoming.ocr_provenance) {
        merged.ocr_provenance = incoming.ocr_provenance;
      } else if (!incoming.ocr_text.empty()) {
        merged.ocr_provenance = incoming.provenance;
      } else {
        merged.ocr_provenance.reset();
      }
    }
  }
  // The base provenance follows vision first, then OCR, and falls back to the incoming provenance.
  if (merged.vision_provenance) {
    merged.provenance = *merged.vision_provenance;
  } else if (merged.ocr_provenance) {
    merged.provenance = *merged.ocr_provenance;
  } else {
    merged.provenance = incoming.provenance;
  }
  // The merged result is checked again. On failure the library is not written, so the photo keeps
  // its old analysis.
  if (!rules::analysis(merged)) return refuse(messages::kBadMergedAnalysis);
  p.analysis = std::move(merged);
  loaded.write(doc);
  return {};
}

}  // namespace quen::photos::apply
