#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quen/actions/document_action.h"
#include "quen/actions/registry.h"

namespace quen::agent {

// One of the applications whose documents the agent knows.
struct KnownApplication {
  std::string_view package_id;
  std::string_view label;
  std::string_view namespace_name;
};

// The three known applications, in table order; the word processor is the primary document's.
inline constexpr std::array<KnownApplication, 3> kKnownApplications = {{
    {"so.quen.word-processor", "the word processor", "word-processor"},
    {"so.quen.chat", "the conversation", "chat"},
    {"so.quen.photos", "the photo editor", "photos"},
}};

inline std::span<const KnownApplication> known_applications() { return kKnownApplications; }
const KnownApplication* find_known_application_by_namespace(std::string_view namespace_name);
const KnownApplication* find_known_application_by_package(std::string_view package_id);

// Which block the catalogue is being built around: the instruction's paragraph when listing
// operations for an instruction, none when the run rebuilds a registry to invoke one.
struct EditingFocus {
  std::optional<std::string> block;
};

// The adapter of one known application, as the session plugs it in. Each hook receives the
// replica's document wrapped as the framework's DocumentRef (the adapter asks for the document
// type it works on). A hook left empty behaves as "not this application" / "publishes nothing"
// / "registers nothing" / "offers no content".
struct AdapterHooks {
  // Does this document belong to the application?
  std::function<bool(actions::DocumentRef)> claims;
  // The resources and operations the application publishes for this document, for a focus.
  std::function<actions::ActionRegistry(actions::DocumentRef, const EditingFocus&)> registry;
  // Registers the application's action kinds (decoders) into a registry.
  std::function<void(actions::ActionRegistry&)> register_kinds;
  // The content in the room the application can be opened onto, if any (a resource id).
  std::function<std::optional<std::string>(actions::DocumentRef)> openable_content;
};

// A row of the known-application table together with its adapter hooks.
struct ApplicationAdapter {
  const KnownApplication* application = nullptr;
  AdapterHooks hooks;
};

// The table with hooks, in table order. The session builds it once: the rows come from
// known_applications(), the hooks from each adapter library (the word processor's from its
// catalogue builder, over a WriterView made from the focus).
using AdapterTable = std::array<ApplicationAdapter, 3>;
AdapterTable adapter_table_without_hooks();

}  // namespace quen::agent
