/*
 * Builds the tree of actionable resources an agent is offered for a chat document. Workspaces hold
 * their channels and categories, voice channels also hold a call, and a People resource comes
 * last. Each action is one of three shapes: a fixed chat record with a write contract, a binder
 * that builds a record from one text argument when invoked, or a read-only window command.
 * build_chat_resources puts the current workspace first, caps the list, and spends one shared
 * budget across workspaces, channels and categories. chat_registry feeds it the view from
 * agent_view and registers the chat decoder.
 */
#include "quen/chat/catalogue.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "quen/base/unicode.h"
#include "quen/base/uuid.h"
#include "quen/chat/encoding.h"
#include "quen/chat/listing.h"

namespace quen::chat {
namespace {

using actions::ActionParam;
using actions::ActionSpec;
using actions::Contract;
using actions::Resource;
using A = ChatAction;
using O = ChatOperation;

// Applied after the current workspace has been moved to the front, so that workspace always
// survives the cut.
constexpr size_t kMaxWorkspaces = 8;
// Each workspace, channel and category resource costs one unit. Call children and People cost
// nothing.
constexpr size_t kResourceBudget = 72;
// People lists only the first 23 users in listing order.
constexpr size_t kMaxPeople = 23;

// Fixed records pass reversible true and binder edits pass false. Every other field is the same
// for all edits: write permission, low risk, no confirmation, immediate execution.
Contract edit_contract(bool reversible) {
  Contract contract;
  contract.permission = actions::Permission::Write;
  contract.risk = actions::Risk::Low;
  contract.confirmation = actions::ConfirmationPolicy::none();
  contract.retry = actions::Retry::AtMostOnce;
  contract.reversible = reversible;
  contract.execution = actions::Execution::immediate();
  contract.result = actions::ResultKind::none();
  return contract;
}

// A fixed record: reversible; deleting records are also marked destructive.
ActionSpec chat_edit(std::string name, std::string label, const ChatAction& action) {
  // Only the three delete records count as destructive. Every other record stays a plain fixed
  // spec.
  const bool destroys = action.get<A::DeleteMessage>() || action.get<A::DeleteCategory>() ||
                        action.get<A::DeleteChannel>();
  auto spec = ActionSpec::fixed(std::move(name), std::move(label), encode(action))
                  .with_contract(edit_contract(true));
  // destructive() is called on an rvalue, so the spec is moved into the returned value rather than
  // copied.
  if (destroys) return std::move(spec).destructive();
  return spec;
}

// Takes one required text parameter. The prompt serves as both the parameter's prompt and the
// spec's prompt; it is copied into params before the later move. `kind` says which decoder the
// binder's encoded output belongs to: chat action or chat operation.
ActionSpec argument_edit(std::string name, std::string label, std::string param, std::string prompt,
                         std::string_view kind, actions::ArgumentBinder bind) {
  std::vector<ActionParam> params{ActionParam::required_text(std::move(param), prompt)};
  return ActionSpec::with_binder(std::move(name), std::move(label), std::string(kind),
                                 std::move(params), std::move(prompt), std::move(bind))
      .with_contract(edit_contract(false));
}

// Window commands only read: no risk, idempotent retry, not reversible.
ActionSpec window_command(std::string name, std::string label, const ChatOperation& command) {
  Contract contract;
  contract.permission = actions::Permission::Read;
  contract.risk = actions::Risk::None;
  contract.confirmation = actions::ConfirmationPolicy::none();
  contract.retry = actions::Retry::Idempotent;
  contract.reversible = false;
  contract.execution = actions::Execution::immediate();
  contract.result = actions::ResultKind::none();
  return ActionSpec::window_command(std::move(name), std::move(label), encode(command))
      .with_contract(std::move(contract));
}

// The id is the prefix followed by the simple form of a fresh v4 UUID. The tests expect 32
// characters after the prefix, e.g. "c_" plus 32 gives 34.
std::string new_id(std::string_view prefix) { return std::string(prefix) + Uuid::v4().simple(); }

// Wall-clock seconds since the epoch, clamped to 0 if the clock reads before the epoch.
int64_t clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<int64_t>(seconds);
}

// A name argument, trimmed, or the fallback when nothing is left.
std::string name_argument(const actions::ActionArgs& args, std::string_view param,
                          std::string_view fallback) {
  // An absent argument reads as "". For example, "  ship  " gives "ship", and "   " gives the
  // fallback. With an empty fallback, as rename uses, a blank name is passed on as "".
  const std::string given = args.text(param).value_or("");
  const std::string_view trimmed = unicode::trim(given);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

// Voice channels get the speaker prefix and all others get "#". A blank name becomes "# channel",
// and " launch " becomes "# launch".
std::string channel_label(const Channel& channel) {
  const std::string_view trimmed = unicode::trim(channel.name);
  return fmt::format("{} {}", channel.kind == ChannelKind::Voice ? "🔊" : "#",
                     trimmed.empty() ? std::string_view("channel") : trimmed);
}

// A blank workspace name is labelled "Workspace", as the fixture's "   " name shows.
Resource workspace_resource(const Workspace& workspace) {
  const std::string_view trimmed = unicode::trim(workspace.name);
  Resource resource("chat.workspace:" + workspace.id, "chat.workspace",
                    std::string(trimmed.empty() ? std::string_view("Workspace") : trimmed));
  // The id is copied so the binder lambdas capture it by value and stay valid after `workspace` is
  // gone.
  const std::string id = workspace.id;
  resource.with_action(window_command("open", "Open workspace", O{O::OpenWorkspace{id}}));
  resource.with_action(argument_edit(
      "new-channel", "New channel", "Name", "channel name…", kChatActionKind,
      [id](const actions::ActionArgs& args) {
        // The id is generated when the binder runs, not when the catalogue is built, so each
        // invocation creates a new channel. The channel is always a text channel with an empty
        // category.
        return encode(A{A::CreateChannel{
            id, "", new_id("c_"), name_argument(args, "Name", "new-channel"), ChannelKind::Text}});
      }));
  resource.with_action(argument_edit(
      "new-category", "New category", "Name", "category name…", kChatActionKind,
      [id](const actions::ActionArgs& args) {
        return encode(
            A{A::CreateCategory{id, new_id("cat_"), name_argument(args, "Name", "New Category")}});
      }));
  return resource;
}

// A child of a voice channel. Its actions depend on whether view.user appears among the channel's
// participants.
Resource call_resource(const Channel& channel, const std::string& label, const ChatView& view,
                       const automerge::Document& doc) {
  Resource call("chat.call:" + channel.id, "chat.call", "Call: " + label);
  call.with_action(window_command("open", "Open call conversation",
                                  O{O::OpenChannel{channel.workspace, channel.id}}));
  const auto participants = list_participants(doc, channel.id);
  // Searches participants by projecting each one onto its user field.
  auto self = std::ranges::find(participants, view.user, &Participant::user);
  // Someone not in the call is offered only join, besides open.
  if (self == participants.end()) {
    call.with_action(chat_edit("join", "Join call", A{A::JoinCall{channel.id, view.user}}));
    return call;
  }
  const Participant& p = *self;
  call.with_action(chat_edit("leave", "Leave call", A{A::LeaveCall{channel.id, view.user}}));
  // Each SetCallState flips one flag and restates the other three current flags, in the order
  // talking, muted, deafened, audio_only. For example, the fixture's u01 in lounge is muted and
  // audio-only, so it gets "unmute", "deafen" and "enable-camera".
  call.with_action(chat_edit(
      p.muted ? "unmute" : "mute", p.muted ? "Unmute" : "Mute",
      A{A::SetCallState{channel.id, view.user, p.talking, !p.muted, p.deafened, p.audio_only}}));
  call.with_action(chat_edit(
      p.deafened ? "undeafen" : "deafen", p.deafened ? "Undeafen" : "Deafen",
      A{A::SetCallState{channel.id, view.user, p.talking, p.muted, !p.deafened, p.audio_only}}));
  call.with_action(chat_edit(
      p.audio_only ? "enable-camera" : "audio-only", p.audio_only ? "Enable camera" : "Audio only",
      A{A::SetCallState{channel.id, view.user, p.talking, p.muted, p.deafened, !p.audio_only}}));
  return call;
}

Resource channel_resource(const Channel& channel, const ChatView& view,
                          const automerge::Document& doc) {
  // The label is computed once and shared with the call child, which shows it as "Call: <label>".
  const std::string label = channel_label(channel);
  Resource resource("chat.channel:" + channel.id, "chat.channel", label);
  const std::string id = channel.id;
  resource.with_action(
      window_command("open", "Open conversation", O{O::OpenChannel{channel.workspace, id}}));
  resource.with_action(argument_edit(
      "post", "Post message", "Message", "type a message…", kChatActionKind,
      [id, author = view.user, members = view.members](const actions::ActionArgs& args) {
        std::string text = args.text("Message").value_or("");
        // Mentions are found in the untrimmed text, which is also what gets sent. Their byte
        // offsets therefore point into the stored message.
        auto mentions = recognise_mentions(text, members);
        return encode(
            A{A::SendMessage{id, new_id("m_"), author, clock_seconds(), std::move(text),
                             std::nullopt, std::nullopt, std::move(mentions), std::nullopt}});
      }));
  // This binder yields a chat operation, not a chat action. The path is forwarded as given, or as
  // "" when it is absent.
  resource.with_action(argument_edit(
      "attach", "Attach file", "File path", "/var/workspace/report.pdf", kChatOperationKind,
      [id](const actions::ActionArgs& args) {
        return encode(O{O::ImportAttachment{id, args.text("File path").value_or("")}});
      }));
  resource.with_action(
      argument_edit("rename", "Rename channel", "Name", "channel name…", kChatActionKind,
                    [id](const actions::ActionArgs& args) {
                      return encode(A{A::RenameChannel{id, name_argument(args, "Name", "")}});
                    }));
  // Exactly one of archive or unarchive is offered, depending on the current state.
  if (channel.archived) {
    resource.with_action(
        chat_edit("unarchive", "Unarchive channel", A{A::ArchiveChannel{id, false}}));
  } else {
    resource.with_action(chat_edit("archive", "Archive channel", A{A::ArchiveChannel{id, true}}));
  }
  // The count is read when the catalogue is built, not when the action runs. The fixture's general
  // channel, with three messages, records 3.
  resource.with_action(
      chat_edit("mark-read", "Mark as read",
                A{A::MarkRead{id, view.user, static_cast<int64_t>(message_count(doc, id))}}));
  resource.with_action(chat_edit("delete", "Delete channel", A{A::DeleteChannel{id}}));
  // Only voice channels get a call child.
  if (channel.kind == ChannelKind::Voice) {
    resource.with_child(call_resource(channel, label, view, doc));
  }
  return resource;
}

// Unlike channels and workspaces, the category label uses the stored name untrimmed and has no
// fallback.
Resource category_resource(const Category& category) {
  Resource resource("chat.category:" + category.id, "chat.category", category.name);
  const std::string id = category.id;
  resource.with_action(
      window_command("open", "Open category", O{O::OpenCategory{category.workspace, id}}));
  resource.with_action(
      argument_edit("rename", "Rename category", "Name", "category name…", kChatActionKind,
                    [id](const actions::ActionArgs& args) {
                      return encode(A{A::RenameCategory{id, name_argument(args, "Name", "")}});
                    }));
  // Offers expand when the category is collapsed and collapse otherwise.
  if (category.collapsed) {
    resource.with_action(
        chat_edit("expand", "Expand category", A{A::SetCategoryCollapsed{id, false}}));
  } else {
    resource.with_action(
        chat_edit("collapse", "Collapse category", A{A::SetCategoryCollapsed{id, true}}));
  }
  resource.with_action(chat_edit("delete", "Delete category", A{A::DeleteCategory{id}}));
  return resource;
}

Resource people_resource(const std::vector<User>& users) {
  Resource people("chat.people", "chat.people", "People");
  // Stops at whichever comes first: the end of the users or kMaxPeople.
  for (size_t i = 0; i < users.size() && i < kMaxPeople; ++i) {
    Resource person("chat.person:" + users[i].id, "chat.person", users[i].name);
    person.with_action(window_command("open", "Open person", O{O::OpenPerson{users[i].id}}));
    people.with_child(std::move(person));
  }
  return people;
}

}  // namespace

// The first listed workspace becomes current, and every user becomes a mention candidate with
// their agent flag. view.user is left empty.
ChatView agent_view(const automerge::Document& doc) {
  ChatView view;
  auto workspaces = list_workspaces(doc);
  if (!workspaces.empty()) view.workspace = workspaces.front().id;
  for (auto& user : list_users(doc)) {
    // Braced initialisers evaluate left to right, so user.id is read before the name is moved out.
    view.members.push_back({user.id, std::move(user.name), user.agent});
  }
  return view;
}

std::vector<Resource> build_chat_resources(const ChatView& view, const automerge::Document& doc) {
  std::vector<Workspace> workspaces = list_workspaces(doc);
  // Moves the current workspace to the front and keeps the rest in listing order. With w0 to w9
  // and w7 current, the order becomes w7, w0 … w6 once the list is cut to eight.
  std::ranges::stable_partition(workspaces,
                                [&](const Workspace& w) { return w.id == view.workspace; });
  if (workspaces.size() > kMaxWorkspaces) workspaces.resize(kMaxWorkspaces);

  std::vector<Channel> channels = list_channels(doc);
  // Sorted by the stored order field. Stable sorting keeps the listing's key order on ties.
  std::ranges::stable_sort(channels, {}, &Channel::order);
  std::vector<Category> categories = list_categories(doc);
  std::ranges::stable_sort(categories, {}, &Category::order);

  std::vector<Resource> out;
  // Worked example with the fixture: w01 costs 1+6+2=9, w00 costs 3 and w02 costs 1, totalling 13.
  // w03 then takes itself plus 58 of its 80 channels to reach 72. That leaves nothing for w03's
  // category or for w04 onward.
  size_t budget = kResourceBudget;
  for (const auto& workspace : workspaces) {
    // Checked before each workspace, so a workspace reached after the budget is spent is not
    // listed at all.
    if (budget == 0) break;
    --budget;
    Resource resource = workspace_resource(workspace);
    for (const auto& channel : channels) {
      if (channel.workspace != workspace.id) continue;
      // Uses break rather than continue because nothing further can be added once the budget is
      // zero. Channels are spent before categories, so categories lose out first.
      if (budget == 0) break;
      --budget;
      resource.with_child(channel_resource(channel, view, doc));
    }
    for (const auto& category : categories) {
      if (category.workspace != workspace.id) continue;
      if (budget == 0) break;
      --budget;
      resource.with_child(category_resource(category));
    }
    out.push_back(std::move(resource));
  }
  // People is appended unconditionally, even when the budget ran out.
  out.push_back(people_resource(list_users(doc)));
  return out;
}

actions::ActionRegistry chat_registry(const automerge::Document& doc) {
  actions::ActionRegistry registry;
  registry.add_resources(build_chat_resources(agent_view(doc), doc));
  // Registers the chat decoder alongside the resources, so the encoded payloads of this registry's
  // actions can be decoded.
  register_chat_decoder(registry);
  return registry;
}

}  // namespace quen::chat
