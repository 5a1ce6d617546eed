#include "quen/wp/region.h"
#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

namespace quen::wp {

const std::string_view kWordProcessorActionNames[28] = {
    "SpliceText",      "ReplaceSelection", "SetMark",        "SetParagraphStyle",
    "ApplyNamedStyle", "SetBlockAttr",     "SetPageMargins", "SetStyleProperty",
    "DeleteStyle",     "SetImageCrop",     "SetImageSize",   "SetImagePlacement",
    "InsertTable",     "EditTable",        "InsertImage",    "InsertPageBreak",
    "SplitBlock",      "InsertField",      "GenerateToc",    "PasteFragment",
    "InsertParagraph", "RemoveBlocks",     "ReplaceBody",    "AcceptChanges",
    "RejectChanges",   "ResolveComment",   "AddComment",     "ReplyToComment",
};

const std::string_view kWordProcessorOperationNames[15] = {
    "Open",        "Save",          "SaveAs",           "Find",         "ZoomIn",
    "ZoomOut",     "ZoomReset",     "ToggleSpellcheck", "ToggleMarkup", "ToggleStyles",
    "ToggleRuler", "ToggleOutline", "ToggleHistory",    "NavigateTo",   "ShowRevision",
};

static_assert(std::variant_size_v<WordProcessorAction::Variant> == 28);
static_assert(std::variant_size_v<WordProcessorOperation::Variant> == 15);

std::string_view region_name(Region region) {
  switch (region) {
    case Region::Body:
      return "Body";
    case Region::Header:
      return "Header";
    case Region::Footer:
      return "Footer";
  }
  return "Body";
}

std::string_view WordProcessorAction::variant_name() const {
  return kWordProcessorActionNames[value.index()];
}

std::string_view WordProcessorOperation::variant_name() const {
  return kWordProcessorOperationNames[value.index()];
}

}  // namespace quen::wp
