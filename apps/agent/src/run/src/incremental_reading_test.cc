// The reading brought up to date from change reports must be the reading of the document read
// whole, after every kind of change, over a long generated sequence of changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "quen/agent/run/addressed_paragraphs.h"
#include "quen/agent/run/primary_reading.h"
#include "quen/agent/run/surveyed_blocks.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/model.h"
#include "quen/wp/catalogue.h"

namespace quen::agent {
namespace {

automerge::ActorId actor_named(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// Everything a reading shows, as text, so that two readings compare in one go and a difference
// prints readably.
std::string rendered(const qdoc::model::KeptReading& reading) {
  std::ostringstream out;
  for (auto region : {qdoc::Region::Body, qdoc::Region::Header, qdoc::Region::Footer}) {
    out << "region " << qdoc::region_name(region) << "\n";
    for (const auto& block : reading.view.region(region)) {
      out << "  " << block.id << " " << block.kind << " [" << block.text << "]";
      for (const auto& [key, value] : block.attrs) out << " " << key;
      out << "\n";
    }
  }
  auto range = [&](const std::optional<qdoc::TextRange>& r) {
    if (r) out << " @" << r->block << ":" << r->start << "-" << r->end;
  };
  for (const auto& comment : reading.view.comments) {
    out << "comment " << comment.id;
    range(comment.anchor);
    out << "\n";
  }
  for (const auto& note : reading.view.notes) {
    out << "note " << note.id;
    range(note.anchor);
    out << "\n";
  }
  for (const auto& style : reading.view.styles) out << "style " << style.id << "\n";
  for (const auto& [key, value] : reading.view.meta) out << "meta " << key << "=" << value << "\n";
  // Which block each text object belongs to, by block id.
  std::vector<std::string> owners;
  for (const auto& [text, owner] : reading.texts()) {
    owners.push_back(reading.view.region(owner.region).at(owner.index).id + " " +
                     reading.view.region(owner.region).at(owner.index).text);
  }
  std::sort(owners.begin(), owners.end());
  for (const auto& owner : owners) out << "text of " << owner << "\n";
  return out.str();
}

// A registry's resources with their operations, and the records of the fixed ones, as text,
// so that two registries compare in one go and a difference prints readably.
void render_resource(const actions::Resource& resource, int depth, std::ostringstream& out) {
  out << std::string(2 * depth, ' ') << resource.id << " " << resource.kind << " ["
      << resource.label << "]\n";
  for (const auto& action : resource.actions) {
    out << std::string(2 * depth + 2, ' ') << "- " << action.name << " [" << action.label << "] "
        << action.availability.available;
    if (const auto* fixed = std::get_if<actions::FixedPayload>(&action.payload)) {
      out << " " << fixed->action.kind << " " << fixed->action.payload;
    } else if (const auto* command = std::get_if<actions::WindowCommand>(&action.payload)) {
      out << " " << command->command.kind << " " << command->command.payload;
    }
    out << "\n";
  }
  for (const auto& child : resource.children) render_resource(child, depth + 1, out);
}

std::string rendered(const actions::ActionRegistry& registry) {
  std::ostringstream out;
  for (const auto& resource : registry.resources()) render_resource(resource, 0, out);
  return out.str();
}

// The agent's replica and a peer's copy of the same document.
struct Room {
  automerge::Document local{*qdoc::model::new_document(actor_named("agent"))};
  automerge::Document peer;
  qdoc::IdGen local_ids = qdoc::IdGen::with_prefix("l");
  qdoc::IdGen peer_ids = qdoc::IdGen::with_prefix("p");
  std::mt19937 random;

  explicit Room(unsigned seed) : peer(local.fork(actor_named("peer"))), random(seed) {
    for (int i = 0; i < 12; ++i) insert_block(local, local_ids, "paragraph " + std::to_string(i));
    // A style of the document's own: the registry lists the blocks that name it.
    auto handle = *qdoc::model::open(local);
    qdoc::MutCtx ctx{local, handle, local_ids};
    EXPECT_TRUE(qdoc::DocMut::set_style(ctx, "Quote", {{"bold", qdoc::AttrValue(true)}}));
    local.commit();
    sync_peer();
  }

  void sync_peer() { EXPECT_TRUE(peer.merge(local)); }
  void merge_peer() { EXPECT_TRUE(local.merge(peer)); }

  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  }

  // A Body block of `doc` picked at random, or none when the Body is empty.
  std::optional<std::string> some_block(automerge::Document& doc) {
    auto handle = qdoc::model::open(doc);
    auto ids = qdoc::model::blocks_in_order(doc, *handle);
    if (ids.empty()) return std::nullopt;
    return ids[pick(ids.size())];
  }

  void insert_block(automerge::Document& doc, qdoc::IdGen& ids, const std::string& text) {
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    auto after = some_block(doc);
    auto block = qdoc::DocMut::insert_block(ctx, after, "paragraph");
    ASSERT_TRUE(block);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *block, 0, 0, text));
  }

  void type(automerge::Document& doc, qdoc::IdGen& ids, const std::string& text) {
    auto block = some_block(doc);
    if (!block) return insert_block(doc, ids, text);
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    const auto length = qdoc::model::block_text(doc, handle, *block)->size();
    const auto at = pick(length + 1);
    ASSERT_TRUE(
        qdoc::DocMut::splice_text(ctx, *block, at, std::min<std::size_t>(2, length - at), text));
  }

  void remove_block(automerge::Document& doc, qdoc::IdGen& ids) {
    auto block = some_block(doc);
    if (!block) return;
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    ASSERT_TRUE(qdoc::DocMut::tombstone_block_in(ctx, qdoc::Region::Body, *block));
  }

  // Gives a block the order key of another one followed by one more byte: it moves right after
  // that one.
  void move_block(automerge::Document& doc) {
    auto moved = some_block(doc);
    auto beside = some_block(doc);
    if (!moved || !beside || moved == beside) return;
    auto handle = *qdoc::model::open(doc);
    auto body = qdoc::model::region_obj(doc, handle, qdoc::Region::Body);
    auto target = qdoc::model::block_obj(doc, *body, *beside);
    auto order = doc.get(*target, automerge::Prop(std::string("order")));
    // A block whose key was taken away has no place to be moved beside.
    if (!order || !order->scalar.get_if<automerge::Bytes>()) return;
    automerge::Bytes key = *order->scalar.get_if<automerge::Bytes>();
    key.push_back(static_cast<std::uint8_t>(1 + pick(250)));
    auto block = qdoc::model::block_obj(doc, *body, *moved);
    ASSERT_TRUE(doc.put(*block, automerge::Prop(std::string("order")), key));
  }

  // Takes a block's order key away (such blocks come last, by id) or gives it exactly another
  // block's key (ties go by id): positions that only the ids settle.
  void unkey_or_tie(automerge::Document& doc) {
    auto moved = some_block(doc);
    auto beside = some_block(doc);
    if (!moved || !beside) return;
    auto handle = *qdoc::model::open(doc);
    auto body = qdoc::model::region_obj(doc, handle, qdoc::Region::Body);
    auto block = qdoc::model::block_obj(doc, *body, *moved);
    if (pick(2) == 0) {
      ASSERT_TRUE(doc.erase(*block, automerge::Prop(std::string("order"))));
      return;
    }
    auto target = qdoc::model::block_obj(doc, *body, *beside);
    auto order = doc.get(*target, automerge::Prop(std::string("order")));
    if (!order || !order->scalar.get_if<automerge::Bytes>()) return;
    ASSERT_TRUE(doc.put(*block, automerge::Prop(std::string("order")), order->scalar));
  }

  void restyle(automerge::Document& doc, qdoc::IdGen& ids) {
    auto block = some_block(doc);
    if (!block) return;
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    if (pick(2) == 0) {
      ASSERT_TRUE(qdoc::DocMut::set_kind(ctx, *block, pick(2) ? "heading" : "list_item"));
    } else {
      ASSERT_TRUE(qdoc::DocMut::stage_attr(ctx, qdoc::Region::Body, *block, "align",
                                           qdoc::AttrValue(std::string("center"))));
    }
  }

  // Makes a block one the word processor's registry shows on its own (an image, a table cell, a
  // block naming a style), or a plain paragraph again.
  void make_shown(automerge::Document& doc, qdoc::IdGen& ids) {
    auto block = some_block(doc);
    if (!block) return;
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    const auto attr = [&](std::string_view key, qdoc::AttrValue value) {
      ASSERT_TRUE(qdoc::DocMut::stage_attr(ctx, qdoc::Region::Body, *block, key, value));
    };
    switch (pick(4)) {
      case 0:
        ASSERT_TRUE(qdoc::DocMut::set_kind(ctx, *block, "image"));
        attr("crop_left", qdoc::AttrValue(std::int64_t{500}));
        break;
      case 1:
        ASSERT_TRUE(qdoc::DocMut::set_kind(ctx, *block, "cell"));
        attr("table", qdoc::AttrValue(std::string(pick(2) ? "t1" : "t2")));
        attr("row", qdoc::AttrValue(static_cast<std::int64_t>(pick(3))));
        attr("col", qdoc::AttrValue(static_cast<std::int64_t>(pick(3))));
        break;
      case 2:
        attr("style", qdoc::AttrValue(std::string("Quote")));
        break;
      default:
        ASSERT_TRUE(qdoc::DocMut::set_kind(ctx, *block, "paragraph"));
        break;
    }
  }

  void header(automerge::Document& doc, qdoc::IdGen& ids) {
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    auto block =
        qdoc::DocMut::insert_block_in(ctx, qdoc::Region::Header, std::nullopt, "paragraph");
    ASSERT_TRUE(block);
    ASSERT_TRUE(qdoc::DocMut::splice_text_in(ctx, qdoc::Region::Header, *block, 0, 0, "header"));
  }

  void comment(automerge::Document& doc, qdoc::IdGen& ids) {
    auto anchored = some_block(doc);
    if (!anchored) return;
    auto handle = *qdoc::model::open(doc);
    qdoc::MutCtx ctx{doc, handle, ids};
    auto comment = qdoc::DocMut::insert_comment(ctx, "ann", "");
    ASSERT_TRUE(comment);
    auto block = qdoc::DocMut::insert_comment_block(ctx, *comment, std::nullopt, "paragraph");
    ASSERT_TRUE(block);
    ASSERT_TRUE(qdoc::DocMut::splice_comment_text(ctx, *comment, *block, 0, 0, "a remark"));
    const auto length = qdoc::model::block_text(doc, handle, *anchored)->size();
    if (length > 1) {
      ASSERT_TRUE(qdoc::DocMut::add_comment_mark(ctx, *anchored, 0, length / 2, *comment));
    }
  }
};

struct ChangeKind {
  std::string name;
  std::function<void(Room&)> make;
  bool replaces_document = false;
};

// What happens to a shared document: the agent's own edits, a peer's edits arriving, both at
// once, blocks moved, and a peer's whole snapshot taken in place of the document.
const std::vector<ChangeKind>& change_kinds() {
  static const std::vector<ChangeKind> kinds = {
      {"local edit",
       [](Room& r) {
         r.type(r.local, r.local_ids, "abc");
         r.local.commit();
       }},
      {"local block inserted",
       [](Room& r) {
         r.insert_block(r.local, r.local_ids, "new local paragraph");
         r.local.commit();
       }},
      {"local block removed",
       [](Room& r) {
         r.remove_block(r.local, r.local_ids);
         r.local.commit();
       }},
      {"local kind or attribute",
       [](Room& r) {
         r.restyle(r.local, r.local_ids);
         r.local.commit();
       }},
      {"block made an image, a cell, a styled block or a paragraph",
       [](Room& r) {
         r.make_shown(r.local, r.local_ids);
         r.local.commit();
       }},
      {"peer's block made an image, a cell, a styled block or a paragraph",
       [](Room& r) {
         r.sync_peer();
         r.make_shown(r.peer, r.peer_ids);
         r.peer.commit();
         r.merge_peer();
       }},
      {"block moved",
       [](Room& r) {
         r.move_block(r.local);
         r.local.commit();
       }},
      {"paragraph addressed to the agent",
       [](Room& r) {
         r.insert_block(r.local, r.local_ids, "Claude: make it bold");
         r.local.commit();
       }},
      {"the agent's name typed somewhere",
       [](Room& r) {
         r.type(r.local, r.local_ids, "Claude: ");
         r.local.commit();
       }},
      {"order key taken away or shared",
       [](Room& r) {
         r.unkey_or_tie(r.local);
         r.local.commit();
       }},
      {"peer edit",
       [](Room& r) {
         r.sync_peer();
         r.type(r.peer, r.peer_ids, "peer words ");
         r.peer.commit();
         r.merge_peer();
       }},
      {"peer blocks inserted and removed",
       [](Room& r) {
         r.sync_peer();
         r.insert_block(r.peer, r.peer_ids, "from the peer");
         r.remove_block(r.peer, r.peer_ids);
         r.peer.commit();
         r.merge_peer();
       }},
      {"concurrent edits merged",
       [](Room& r) {
         r.sync_peer();
         r.type(r.local, r.local_ids, "L");
         r.move_block(r.local);
         r.local.commit();
         r.type(r.peer, r.peer_ids, "P");
         r.move_block(r.peer);
         r.remove_block(r.peer, r.peer_ids);
         r.peer.commit();
         r.merge_peer();
       }},
      {"header block",
       [](Room& r) {
         r.header(r.local, r.local_ids);
         r.local.commit();
       }},
      {"comment anchored in a block",
       [](Room& r) {
         r.sync_peer();
         r.comment(r.peer, r.peer_ids);
         r.peer.commit();
         r.merge_peer();
       }},
      {"replaced by a peer's snapshot",
       [](Room& r) {
         r.sync_peer();
         r.type(r.peer, r.peer_ids, "snapshot ");
         r.insert_block(r.peer, r.peer_ids, "only in the snapshot");
         r.peer.commit();
         r.local = *automerge::Document::load(r.peer.save(), actor_named("agent"));
       },
       true},
  };
  return kinds;
}

TEST(IncrementalReading, FollowsEveryKindOfChangeAsAWholeReadingWould) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Room room(seed);
    PrimaryReading reading;
    ASSERT_TRUE(reading.of(room.local));
    AddressedParagraphs addressed;
    std::set<std::string> addressed_before;
    std::map<std::string, std::string> set_aside;  // block id -> its text when set aside
    SurveyedBlocks surveyed;
    // The history the catalogue lists, kept as the agent keeps it: afresh after a whole read.
    wp::KeptRevisions history;
    std::uint64_t history_at = 0;
    std::size_t followed = 0;
    for (int step = 0; step < 120; ++step) {
      const auto& kind = change_kinds()[room.pick(change_kinds().size())];
      kind.make(room);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
                   kind.name);
      auto kept = reading.of(room.local);
      ASSERT_TRUE(kept) << kept.error().message();
      if (reading.last() == PrimaryReading::Last::Followed) ++followed;
      if (kind.replaces_document) {
        EXPECT_EQ(reading.last(), PrimaryReading::Last::ReadWhole);
      }
      qdoc::model::Reading plain;
      plain.marks = false;
      auto whole = qdoc::model::KeptReading::read(room.local, plain);
      ASSERT_TRUE(whole);
      ASSERT_EQ(rendered(**kept), rendered(*whole));
      // The texts lent for the authorship comparison are the document's texts. Texts of objects
      // that are gone may linger among them: nothing changes them any more.
      const auto snapshot = texts_before(**kept, room.local);
      for (const auto& [text, owner] : whole->texts()) {
        ASSERT_EQ(snapshot.find(text), room.local.text(text));
      }
      for (const auto& [text, content] : whole->other_texts) {
        ASSERT_EQ(snapshot.find(text), content);
      }
      // The paragraphs addressed to the agent, kept from what changed, are those a look at
      // every block finds; those that stopped being addressed are told, for the memory of the
      // agent's own paragraphs to forget them.
      const auto update = addressed.update(
          **kept, reading.take_body_changes(PrimaryReading::BodyReader::Addressed), "Claude");
      std::map<std::string, std::string> kept_found;
      for (const auto& [id, paragraph] : addressed.paragraphs()) {
        kept_found[id] = paragraph.instruction;
        EXPECT_EQ(paragraph.text, (*kept)->block(qdoc::Region::Body, id)->text);
      }
      std::map<std::string, std::string> all_found;
      for (const auto& found : find_instructions(whole->view.body, "Claude")) {
        all_found[whole->view.body[found.index].id] = found.text;
      }
      ASSERT_EQ(kept_found, all_found);
      if (!update.afresh) {
        for (const auto& id : addressed_before) {
          if (!all_found.contains(id)) {
            EXPECT_THAT(update.lost, testing::Contains(id)) << id;
          }
        }
      }
      addressed_before.clear();
      for (const auto& [id, instruction] : all_found) addressed_before.insert(id);
      // A look sets paragraphs aside (handled, or the agent's own) until they change: every
      // addressed paragraph is examined again unless it was set aside with the text it has now,
      // and all of them after a whole read.
      for (const auto& id : addressed.unsettled()) EXPECT_TRUE(all_found.contains(id)) << id;
      for (const auto& [id, instruction] : all_found) {
        if (addressed.unsettled().contains(id)) continue;
        EXPECT_FALSE(update.afresh) << id;
        ASSERT_TRUE(set_aside.contains(id)) << id;
        EXPECT_EQ(set_aside[id], (*kept)->block(qdoc::Region::Body, id)->text) << id;
      }
      addressed.examine([&](const std::string& id, const AddressedParagraphs::Paragraph& p) {
        if (room.pick(2) == 0) return false;
        set_aside[id] = p.text;
        return true;
      });
      // The word processor's registry built from the blocks it shows, kept from what changed,
      // is the registry built from every block; with the caret on the first block and around a
      // focused one. The catalogue takes its changes once per decision, not after every change.
      if (room.pick(3) != 0) continue;
      surveyed.update(**kept, reading.take_body_changes(PrimaryReading::BodyReader::Surveyed));
      const auto shown = surveyed.view_of(**kept);
      if (reading.whole_reads() != history_at) {
        history.forget();
        history_at = reading.whole_reads();
      }
      const auto& listed = history.of(room.local);
      for (const auto& focus : {std::optional<std::string>(), room.some_block(room.local)}) {
        ASSERT_EQ(rendered(wp::writer_registry(room.local, shown, focus, listed)),
                  rendered(wp::writer_registry(room.local, whole->view, focus)));
      }
    }
    // Nearly every change was followed piece by piece rather than read whole.
    EXPECT_GT(followed, 80u);
  }
}

TEST(IncrementalReading, AReaderThatTakesItsChangesRarelyStillFindsWhatAWholeLookFinds) {
  // The watch loop takes its changes after every change; the catalogue only once in a long
  // while, by when more blocks changed than are worth listing one by one.
  Room room(11);
  PrimaryReading reading;
  ASSERT_TRUE(reading.of(room.local));
  SurveyedBlocks surveyed;
  surveyed.update(**reading.of(room.local),
                  reading.take_body_changes(PrimaryReading::BodyReader::Surveyed));
  // New blocks each time (a few dozen to a change), so that a block made shown early is not
  // touched again later.
  auto handle = *qdoc::model::open(room.local);
  qdoc::MutCtx ctx{room.local, handle, room.local_ids};
  auto last = qdoc::model::blocks_in_order(room.local, handle).back();
  for (int change = 0; change < 100; ++change) {
    room.make_shown(room.local, room.local_ids);
    for (int block = 0; block < 50; ++block) {
      auto added = qdoc::DocMut::insert_block(ctx, last, "paragraph");
      ASSERT_TRUE(added);
      last = *added;
    }
    room.local.commit();
    ASSERT_TRUE(reading.of(room.local));
    ASSERT_EQ(reading.last(), PrimaryReading::Last::Followed);
    (void)reading.take_body_changes(PrimaryReading::BodyReader::Addressed);
  }
  auto kept = reading.of(room.local);
  ASSERT_TRUE(kept);
  surveyed.update(**kept, reading.take_body_changes(PrimaryReading::BodyReader::Surveyed));
  qdoc::model::Reading plain;
  plain.marks = false;
  auto whole = qdoc::model::KeptReading::read(room.local, plain);
  ASSERT_TRUE(whole);
  EXPECT_EQ(rendered(wp::writer_registry(room.local, surveyed.view_of(**kept), std::nullopt)),
            rendered(wp::writer_registry(room.local, whole->view, std::nullopt)));
}

TEST(IncrementalReading, AHeldReadingStaysAsItWasWhileTheNextOneMovesOn) {
  Room room(7);
  PrimaryReading reading;
  auto held = reading.of(room.local);
  ASSERT_TRUE(held);
  const std::string before = rendered(**held);
  room.insert_block(room.local, room.local_ids, "later");
  room.local.commit();
  auto next = reading.of(room.local);
  ASSERT_TRUE(next);
  EXPECT_EQ(reading.last(), PrimaryReading::Last::Followed);
  EXPECT_EQ(rendered(**held), before);
  EXPECT_EQ((**next).view.body.size(), (**held).view.body.size() + 1);
}

}  // namespace
}  // namespace quen::agent
