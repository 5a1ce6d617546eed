#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

#include "quen/agent/replicas/apply_locally.h"
#include "quen/agent/replicas/kept_texts.h"
#include "quen/agent/replicas/serve.h"
#include "quen/agent/replicas/state_sorting.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/incoming_merge.h"
#include "quen/qdoc/model.h"

namespace quen::agent::replicas {
namespace {

using qdoc::DocMut;
using qdoc::Region;

automerge::ActorId actor(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// A person's word-processor document with the given paragraphs.
struct PersonDoc {
  automerge::Document doc;
  qdoc::DocMut handle;
  qdoc::IdGen ids = qdoc::IdGen::with_prefix("p");

  explicit PersonDoc(std::vector<std::string> paragraphs, std::string_view who = "alice")
      : doc(*qdoc::model::new_document(actor(who))), handle(*qdoc::model::open(doc)) {
    for (const auto& text : paragraphs) append(text);
    doc.commit();
  }
  std::string append(std::string_view text) {
    qdoc::MutCtx ctx{doc, handle, ids};
    auto order = qdoc::model::blocks_in_order(doc, handle);
    std::optional<std::string_view> after;
    if (!order.empty()) after = order.back();
    auto id = *DocMut::insert_block(ctx, after, "paragraph");
    EXPECT_TRUE(DocMut::splice_text(ctx, id, 0, 0, text));
    return id;
  }
  std::vector<std::uint8_t> save() { return doc.save(); }
};

std::vector<std::string> texts(const automerge::Document& doc) {
  auto handle = qdoc::model::open(doc);
  std::vector<std::string> out;
  if (!handle) return out;
  for (auto& b : qdoc::model::materialize_region(doc, *handle, Region::Body)) out.push_back(b.text);
  return out;
}

std::vector<std::uint8_t> chat_snapshot() {
  automerge::Document chat(actor("chat-app"));
  EXPECT_TRUE(chat.put(automerge::ObjId::root(), std::string("seeded"), true));
  chat.commit();
  return chat.save();
}

class Sorting : public ::testing::Test {
 protected:
  ReplicaSet set;
  ApplicationTable apps = ApplicationTable::standard();
  AgentIdentity agent{"Claude", "so.quen.word-processor", std::nullopt};
};

TEST_F(Sorting, ChatSnapshotFirstBecomesTheChatReplicaNotThePrimary) {
  auto relevant = apply_snapshot(set, apps, agent, chat_snapshot());
  ASSERT_TRUE(relevant);
  EXPECT_TRUE(*relevant);
  EXPECT_FALSE(set.primary.has_value());
  ASSERT_EQ(set.others.count("chat"), 1u);
  EXPECT_EQ(set.others.at("chat").actor, actor("Claude#chat"));
  EXPECT_EQ(set.others.at("chat").app->app_id, "so.quen.chat");

  PersonDoc wp({"hello"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, wp.save()));
  ASSERT_TRUE(set.primary.has_value());
  EXPECT_EQ(set.primary->actor, actor("Claude"));
  EXPECT_EQ(set.primary->author, "Claude");
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"hello"});
}

TEST_F(Sorting, SecondSnapshotOfTheSameDocumentMerges) {
  PersonDoc wp({"first"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, wp.save()));
  wp.append("second");
  wp.doc.commit();
  auto relevant = apply_snapshot(set, apps, agent, wp.save());
  ASSERT_TRUE(relevant);
  EXPECT_TRUE(*relevant);
  EXPECT_EQ(texts(set.primary->doc), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(set.others.empty());
  // The merge moved the save point: nothing of the peer's is left to publish as ours.
  EXPECT_TRUE(set.primary->doc.save_incremental().empty());
}

TEST_F(Sorting, NoSwitchWhileTheCurrentDocumentHoldsAnInstruction) {
  PersonDoc current({"Claude: make a table"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, current.save()));
  PersonDoc other({"Claude: summarise this"}, "bob");
  ASSERT_TRUE(apply_snapshot(set, apps, agent, other.save()));
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"Claude: make a table"});
}

// The agent's own reply begins with its name too, but asks nothing: it never keeps the agent on
// a document nobody is asking it about.
TEST_F(Sorting, TheAgentsOwnReplyDoesNotBlockASwitch) {
  PersonDoc current({"just notes"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, current.save()));
  auto& doc = set.primary->doc;
  auto handle = qdoc::model::open(doc);
  ASSERT_TRUE(handle);
  const auto block = qdoc::model::first_block(doc, *handle);
  ASSERT_TRUE(block);
  ASSERT_TRUE(apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord,
                            [&](automerge::Document& d) -> Status {
                              auto h = qdoc::model::open(d);
                              auto ids = qdoc::IdGen::with_prefix("r");
                              qdoc::MutCtx ctx{d, *h, ids};
                              return DocMut::splice_text(ctx, *block, 0, 10,
                                                         "Claude: I can't \"sing\".");
                            }));
  PersonDoc addressed({"Claude: make a table"}, "bob");
  ASSERT_TRUE(apply_snapshot(set, apps, agent, addressed.save()));
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"Claude: make a table"});
}

TEST_F(Sorting, SwitchesToTheDocumentAddressedToTheAgent) {
  PersonDoc current({"just notes"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, current.save()));
  PersonDoc addressed({"Claude: make a table"}, "bob");
  auto relevant = apply_snapshot(set, apps, agent, addressed.save());
  ASSERT_TRUE(relevant);
  EXPECT_TRUE(*relevant);
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"Claude: make a table"});
  EXPECT_EQ(set.primary->doc.actor(), actor("Claude"));
}

TEST_F(Sorting, ChangesWithUnknownDependenciesAreDroppedWithoutError) {
  PersonDoc wp({"base"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, wp.save()));
  (void)wp.doc.save_incremental();

  // Two changes by the person; the agent only ever hears the second.
  wp.append("one");
  wp.doc.commit();
  (void)wp.doc.save_incremental();
  wp.append("two");
  wp.doc.commit();
  auto second = wp.doc.save_incremental();
  auto relevant = apply_changes(set, second);
  ASSERT_TRUE(relevant);
  EXPECT_FALSE(*relevant);
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"base"});
}

TEST_F(Sorting, ChangesReachTheReplicaThatKnowsTheirDependencies) {
  ASSERT_TRUE(apply_snapshot(set, apps, agent, chat_snapshot()));
  PersonDoc wp({"base"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, wp.save()));
  (void)wp.doc.save_incremental();
  wp.append("more");
  wp.doc.commit();
  auto relevant = apply_changes(set, wp.doc.save_incremental());
  ASSERT_TRUE(relevant);
  EXPECT_TRUE(*relevant);
  EXPECT_EQ(texts(set.primary->doc), (std::vector<std::string>{"base", "more"}));
}

TEST_F(Sorting, UnclaimedAndUnloadableSnapshotsAreIgnored) {
  automerge::Document stranger(actor("x"));
  ASSERT_TRUE(stranger.put(automerge::ObjId::root(), std::string("something"), "else"));
  stranger.commit();
  auto relevant = apply_snapshot(set, apps, agent, stranger.save());
  ASSERT_TRUE(relevant);
  EXPECT_FALSE(*relevant);
  std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  relevant = apply_snapshot(set, apps, agent, garbage);
  ASSERT_TRUE(relevant);
  EXPECT_FALSE(*relevant);
  EXPECT_FALSE(set.primary.has_value());
  EXPECT_TRUE(set.others.empty());
}

TEST(IncomingMerge, RefusesStateThatIsNotThisDocument) {
  PersonDoc mine({"mine"});
  PersonDoc theirs({"theirs"}, "bob");
  EXPECT_FALSE(qdoc::merge_incoming(mine.doc, std::vector<std::uint8_t>{0, 1, 2}).has_value());
  auto unrelated = qdoc::merge_incoming(mine.doc, theirs.save());
  ASSERT_FALSE(unrelated.has_value());
  EXPECT_EQ(unrelated.error().message(), "the incoming state is a different document");
  EXPECT_EQ(texts(mine.doc), std::vector<std::string>{"mine"});
}

class RecordingPublisher final : public StatePublisher {
 public:
  Status send_own(const collab::DocumentState& state) override {
    own.push_back(state);
    return {};
  }
  Status send_to(const collab::Route& route, const collab::DocumentState& state) override {
    routed.emplace_back(route, state);
    return {};
  }
  std::vector<collab::DocumentState> own;
  std::vector<std::pair<collab::Route, collab::DocumentState>> routed;
};

TEST_F(Sorting, ServesThePrimaryOnItsRouteAndOtherAppsToTheAsker) {
  RecordingPublisher out;
  auto room = Uuid::v4();
  collab::Route for_agent{"so.quen.word-processor", std::nullopt, room};
  ASSERT_TRUE(serve_request(set, agent, for_agent, out));
  EXPECT_TRUE(out.own.empty()) << "no document yet: nothing to serve";

  PersonDoc wp({"hello"});
  ASSERT_TRUE(apply_snapshot(set, apps, agent, wp.save()));
  ASSERT_TRUE(apply_snapshot(set, apps, agent, chat_snapshot()));
  ASSERT_TRUE(serve_request(set, agent, for_agent, out));
  ASSERT_EQ(out.own.size(), 1u);
  EXPECT_EQ(out.own[0].kind, collab::DocumentState::Kind::Snapshot);
  auto served = automerge::Document::load(out.own[0].bytes);
  ASSERT_TRUE(served);
  EXPECT_EQ(texts(*served), std::vector<std::string>{"hello"});

  collab::Route for_chat{"so.quen.chat", std::nullopt, room};
  ASSERT_TRUE(serve_request(set, agent, for_chat, out));
  ASSERT_EQ(out.routed.size(), 1u);
  EXPECT_EQ(out.routed[0].first, for_chat);

  // Another record of the word processor is not the agent's document.
  collab::Route other_record{"so.quen.word-processor", std::string("report.qdoc"), room};
  ASSERT_TRUE(serve_request(set, agent, other_record, out));
  EXPECT_EQ(out.own.size(), 1u);
  EXPECT_EQ(out.routed.size(), 1u);
}

class Local : public Sorting {
 protected:
  void SetUp() override {
    PersonDoc wp({"abcdef"});
    block = qdoc::model::blocks_in_order(wp.doc, wp.handle).at(0);
    ASSERT_TRUE(apply_snapshot(set, apps, agent, wp.save()));
  }
  ApplyFn splice(std::uint64_t at, std::uint64_t del, std::string ins) {
    return [=, this](automerge::Document& doc) -> Status {
      auto handle = qdoc::model::open(doc);
      if (!handle) return std::unexpected(handle.error());
      auto ids = qdoc::model::seeded_id_gen(doc, *handle);
      qdoc::MutCtx ctx{doc, *handle, ids};
      return DocMut::splice_text(ctx, block, at, del, ins);
    };
  }
  std::vector<qdoc::InlineMark> author_marks() {
    auto& doc = set.primary->doc;
    auto handle = qdoc::model::open(doc);
    std::vector<qdoc::InlineMark> out;
    auto body = qdoc::model::materialize_region(doc, *handle, Region::Body);
    for (auto& m : body.at(0).marks)
      if (m.name == "author") out.push_back(m);
    return out;
  }
  std::string block;
};

TEST_F(Local, AuthorshipMarkCoversExactlyTheInsertedCharacter) {
  auto outcome =
      apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord, splice(3, 0, "X"));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(std::holds_alternative<ChangesToPublish>(*outcome));
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"abcXdef"});
  auto marks = author_marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0], (qdoc::InlineMark{"author", std::string("Claude"), 3, 4}));

  // The published bytes are the agent's change alone, with its actor.
  automerge::Document peer;
  ASSERT_TRUE(peer.load_incremental(std::get<ChangesToPublish>(*outcome).bytes));
  auto last = qdoc::history::versions(set.primary->doc).back();
  EXPECT_EQ(last.actor, actor("Claude"));
  EXPECT_GT(last.time, 0);
}

TEST_F(Local, NothingChangedGivesNoMarkAndNothingToPublish) {
  auto outcome =
      apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord, splice(2, 0, ""));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(std::holds_alternative<NothingChanged>(*outcome));
  EXPECT_TRUE(author_marks().empty());

  // Replacing a character by itself touches the text but changes nothing readable.
  outcome =
      apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord, splice(2, 1, "c"));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(author_marks().empty());
}

TEST_F(Local, CommitCarriesTheActionContextMessage) {
  actions::ActionContext context;
  context.action_label = "Agent task";
  context.purpose = "make a table";
  set.primary->action_context = context;
  ASSERT_TRUE(
      apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord, splice(0, 0, "!")));
  EXPECT_EQ(qdoc::history::versions(set.primary->doc).back().message, context.change_message());
}

TEST_F(Local, FailureNamesTheActionAndLeavesNothingCommitted) {
  auto heads = set.primary->doc.heads();
  auto outcome = apply_locally(
      *set.primary, "RemoveBlocks", ApplyPath::WordProcessorRecord,
      [](automerge::Document&) -> Status { return fail("action targets are stale"); });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "apply RemoveBlocks: action targets are stale");
  EXPECT_EQ(set.primary->doc.heads(), heads);
}

// An action that wrote part of its edit before failing leaves none of it behind: the next
// commit of the replica cannot carry half an action.
TEST_F(Local, AFailureAfterWritingLeavesNoUncommittedOperations) {
  auto heads = set.primary->doc.heads();
  auto outcome = apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord,
                               [&](automerge::Document& doc) -> Status {
                                 if (auto wrote = splice(0, 0, "half")(doc); !wrote) return wrote;
                                 return fail("the second half failed");
                               });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(set.primary->doc.pending_ops(), 0u);
  set.primary->doc.commit();
  EXPECT_EQ(set.primary->doc.heads(), heads);
  EXPECT_EQ(texts(set.primary->doc), std::vector<std::string>{"abcdef"});
}

// A caller that already read the Body lends its texts; the rest of the document is read. Either
// way the authorship mark is the same.
TEST_F(Local, LentTextsGiveTheSameAuthorship) {
  auto& doc = set.primary->doc;
  auto handle = qdoc::model::open(doc);
  ASSERT_TRUE(handle);
  auto ids = qdoc::IdGen::with_prefix("x");
  qdoc::MutCtx ctx{doc, *handle, ids};
  const auto text = DocMut::text_obj(ctx, block);
  ASSERT_TRUE(text);
  const std::string body_text = "abcdef";  // what the caller read, kept alive by it
  bool taken = false;
  auto lend = [&](const automerge::Document& now) {
    taken = true;
    TextSnapshot snapshot;
    snapshot.lent = [&](const automerge::ObjId& obj) -> std::optional<std::string_view> {
      if (obj == *text) return body_text;
      return std::nullopt;
    };
    const std::string_view skipped[] = {"body"};
    read_texts(now, snapshot, skipped);
    EXPECT_FALSE(snapshot.owned.contains(*text));
    return snapshot;
  };
  auto outcome = apply_locally(*set.primary, "SpliceText", ApplyPath::WordProcessorRecord,
                               splice(3, 0, "X"), lend);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(taken);
  EXPECT_THAT(author_marks(),
              ::testing::ElementsAre(qdoc::InlineMark{"author", std::string("Claude"), 3, 4}));
}

TEST(ReadTexts, ReadsEveryTextExceptUnderSkippedKeys) {
  PersonDoc wp({"first", "second"});
  qdoc::MutCtx ctx{wp.doc, wp.handle, wp.ids};
  auto comment = DocMut::insert_comment(ctx, "ann", "");
  ASSERT_TRUE(comment);
  auto comment_block = DocMut::insert_comment_block(ctx, *comment, std::nullopt, "paragraph");
  ASSERT_TRUE(comment_block);
  ASSERT_TRUE(DocMut::splice_comment_text(ctx, *comment, *comment_block, 0, 0, "a remark"));
  wp.doc.commit();

  auto contents = [](const TextSnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& [obj, text] : snapshot.owned) out.push_back(text);
    std::sort(out.begin(), out.end());
    return out;
  };
  TextSnapshot all;
  read_texts(wp.doc, all);
  EXPECT_THAT(contents(all), ::testing::ElementsAre("a remark", "first", "second"));
  TextSnapshot without_body;
  const std::string_view skipped[] = {"body"};
  read_texts(wp.doc, without_body, skipped);
  EXPECT_THAT(contents(without_body), ::testing::ElementsAre("a remark"));
  // Lent texts are found before owned ones; an unknown object is not found at all.
  const automerge::ObjId lent_obj = all.owned.begin()->first;
  without_body.lent = [&](const automerge::ObjId& obj) -> std::optional<std::string_view> {
    if (obj == lent_obj) return "lent";
    return std::nullopt;
  };
  EXPECT_EQ(without_body.find(all.owned.begin()->first), "lent");
  EXPECT_EQ(without_body.find(automerge::ObjId(999, actor("nobody"))), std::nullopt);
}

// A chat-like document: messages in a list, each a map with a text.
struct MessageList {
  automerge::Document doc{actor("chat")};
  automerge::ObjId list =
      *doc.put_object(automerge::ObjId::root(), std::string("messages"), automerge::ObjType::List);

  automerge::ObjId post(std::string_view text) {
    auto message = *doc.insert_object(list, doc.length(list), automerge::ObjType::Map);
    auto body = *doc.put_object(message, std::string("text"), automerge::ObjType::Text);
    EXPECT_TRUE(doc.splice_text(body, 0, 0, text));
    return body;
  }
};

// Every text the kept texts lend is the document's text as it is now.
void expect_lends_every_text(KeptTexts& kept, automerge::Document& doc) {
  auto lend = kept.lend(doc);
  ASSERT_TRUE(lend);
  const TextSnapshot snapshot = lend(doc);
  TextSnapshot all;
  read_texts(doc, all);
  for (const auto& [text, content] : all.owned) EXPECT_EQ(snapshot.find(text), content);
}

TEST(KeptTexts, FollowEditsAndMergesAndReadAfreshWhenTheDocumentIsReplaced) {
  MessageList chat;
  const auto first = chat.post("hello");
  chat.doc.commit();
  KeptTexts kept;
  expect_lends_every_text(kept, chat.doc);
  EXPECT_TRUE(kept.read_whole());

  // A local edit and a new message: followed from the change report.
  EXPECT_TRUE(chat.doc.splice_text(first, 5, 0, " there"));
  chat.post("second");
  chat.doc.commit();
  expect_lends_every_text(kept, chat.doc);
  EXPECT_FALSE(kept.read_whole());

  // A peer's message merged in.
  auto peer = chat.doc.fork(actor("peer"));
  auto peer_list = *peer.get(automerge::ObjId::root(), std::string("messages"));
  auto message = *peer.insert_object(peer_list.obj_id, 0, automerge::ObjType::Map);
  auto body = *peer.put_object(message, std::string("text"), automerge::ObjType::Text);
  ASSERT_TRUE(peer.splice_text(body, 0, 0, "from the peer"));
  peer.commit();
  ASSERT_TRUE(chat.doc.merge(peer));
  expect_lends_every_text(kept, chat.doc);
  EXPECT_FALSE(kept.read_whole());

  // Replaced by a snapshot: the changes went by unreported, so everything is read again.
  ASSERT_TRUE(peer.splice_text(body, 0, 0, "edited "));
  peer.commit();
  chat.doc = *automerge::Document::load(peer.save(), actor("chat"));
  expect_lends_every_text(kept, chat.doc);
  EXPECT_TRUE(kept.read_whole());

  // While a transaction is open the caller reads for itself.
  chat.post("pending");
  EXPECT_FALSE(kept.lend(chat.doc));
}

// The objects a shared report names, with the ranges of the lists among them.
bool names(const automerge::ChangeReport& report, const automerge::ObjId& obj) {
  return std::ranges::any_of(report.objects, [&](const auto& o) { return o.obj == obj; });
}

std::vector<automerge::ChangedRange> ranges_of(const automerge::ChangeReport& report,
                                               const automerge::ObjId& obj) {
  for (const auto& o : report.objects) {
    if (o.obj == obj) return o.ranges;
  }
  return {};
}

TEST(ChangeReports, EachReaderGetsEverythingSinceItsOwnLastLook) {
  MessageList chat;
  const auto first = chat.post("hello");
  chat.doc.commit();
  ChangeReports reports;
  EXPECT_FALSE(reports.take(chat.doc, "a").since);
  const auto b_since = chat.doc.heads();
  EXPECT_FALSE(reports.take(chat.doc, "b").since);

  // a looks after each change, b only after both: b gets both, joined.
  const auto second = chat.post("second");
  chat.doc.commit();
  const auto a_first = reports.take(chat.doc, "a");
  EXPECT_EQ(a_first.since, b_since);
  EXPECT_TRUE(names(a_first.report, second));
  EXPECT_EQ(ranges_of(a_first.report, chat.list), (std::vector<automerge::ChangedRange>{{1, 1}}));

  EXPECT_TRUE(chat.doc.splice_text(first, 0, 0, "oh "));
  chat.post("third");
  chat.doc.commit();
  const auto a_second = reports.take(chat.doc, "a");
  EXPECT_FALSE(names(a_second.report, second));
  EXPECT_TRUE(names(a_second.report, first));

  const auto b = reports.take(chat.doc, "b");
  EXPECT_EQ(b.since, b_since);
  EXPECT_FALSE(b.report.whole_document);
  EXPECT_TRUE(names(b.report, first));
  EXPECT_TRUE(names(b.report, second));
  // The list changed in both: the earlier positions moved, so the whole list counts as changed.
  EXPECT_EQ(ranges_of(b.report, chat.list), (std::vector<automerge::ChangedRange>{{0, 3}}));

  // Nothing new: empty for both.
  EXPECT_TRUE(reports.take(chat.doc, "a").report.empty());

  // Replaced by a snapshot: the changes went by unreported, for every reader.
  auto peer = chat.doc.fork(actor("peer"));
  chat.post("lost");
  chat.doc.commit();
  (void)reports.take(chat.doc, "a");
  chat.doc = std::move(peer);
  EXPECT_TRUE(reports.take(chat.doc, "b").report.whole_document);
  EXPECT_TRUE(reports.take(chat.doc, "a").report.whole_document);
}

TEST(KeptTexts, FollowFromSharedReportsWhileAnotherReaderTakesItsOwn) {
  MessageList chat;
  chat.post("hello");
  chat.doc.commit();
  ChangeReports reports;
  KeptTexts kept;
  ASSERT_TRUE(kept.lend(chat.doc, reports));
  EXPECT_TRUE(kept.read_whole());

  const auto body = chat.post("second");
  chat.doc.commit();
  // Another reader takes its report first; the texts still follow theirs.
  EXPECT_TRUE(names(reports.take(chat.doc, "catalogue").report, body));
  auto lend = kept.lend(chat.doc, reports);
  ASSERT_TRUE(lend);
  EXPECT_FALSE(kept.read_whole());
  EXPECT_EQ(lend(chat.doc).find(body), "second");
}

TEST(ChangedSpan, PrefixAndSuffixRule) {
  struct Case {
    std::string before, after;
    std::optional<ChangedSpan> span;
  };
  const Case cases[] = {
      {"abcdef", "abcXdef", ChangedSpan{3, 4}},
      {"abcdef", "abcdef", std::nullopt},
      {"abcdef", "abdef", std::nullopt},
      {"", "new", ChangedSpan{0, 3}},
      {"aaa", "aaaa", ChangedSpan{3, 4}},
      {"héllo", "hélló", ChangedSpan{4, 5}},
      {"Claude: do it", "Claude: I can't", ChangedSpan{8, 14}},
  };
  for (const auto& c : cases) EXPECT_EQ(changed_span(c.before, c.after), c.span) << c.after;
}

}  // namespace
}  // namespace quen::agent::replicas
