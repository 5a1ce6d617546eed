/*
 * Checks that a KeptLibrary, kept current by following each change report, equals a fresh
 * read_library of the same document. A Follower takes the report and the heads at each look, then
 * either follows the report or reads the document whole. The fixture writes a twelve-photograph
 * library, adds one photograph in the older per-photograph layout and forks a peer replica. A
 * table of change kinds edits the followed document, directly or through the peer, and states
 * whether following should succeed; seeded random picks drive the table. Two further tests pin
 * down a single-photograph change and a library map created from nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "quen/base/content_hash.h"
#include "quen/photos/kept_library.h"
#include "quen/photos/library.h"

namespace quen::photos {
namespace {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;
using automerge::Prop;

// Builds a 640x480 photograph under /pictures with the hash of its name as content, so two calls
// with one name give photographs with the same id, which RemovedPhotoImportedAgain relies on.
LibraryPhoto kept_test_photo(const std::string& name) {
  return new_photo({"/pictures/" + name, name, 640, 480, hash_bytes(name)});
}

// Dereferences the lookup unchecked, so the key must exist and hold an object.
ObjId child_of(const Document& doc, const ObjId& obj, const std::string& key) {
  return doc.get(obj, Prop(key))->obj_id;
}

// Follows a document the way a reader of the agent does: the change report since the last look,
// a whole read when the report cannot be followed or changes went by unreported.
struct Follower {
  // Empty until the first look, so that look always reads whole.
  std::optional<KeptLibrary> kept;
  // Heads seen at the previous look, compared with the current heads to notice changes that left
  // no report.
  std::vector<automerge::ChangeHash> heads;
  // Whether the latest look fell back to a whole read; the random test compares it with
  // ChangeKind::followed.
  bool read_whole = false;
  // What the latest follow reported, or none when the look read whole; reset at each look so an
  // older result never survives.
  std::optional<LibraryFollowed> last;

  void look(Document& doc) {
    // Reporting is switched on before the report is taken, which also covers a document replaced
    // since the previous look: its history went into no report, so the report is empty while the
    // heads moved.
    doc.report_changes(true);
    const auto report = doc.take_changes();
    auto now = doc.heads();
    last.reset();
    // Example: SnapshotReplaced swaps in a loaded document, leaving an empty report but new heads,
    // so this is true and the look reads whole. An empty report with unchanged heads, as after
    // swapping a photograph with itself, is still followed.
    const bool unreported = report.empty() && now != heads;
    // A follow that returns none, because it could not apply the report, also ends in the whole
    // read below.
    if (kept && !unreported) last = kept->follow(doc, report);
    read_whole = !last.has_value();
    if (read_whole) kept = KeptLibrary::read(doc);
    // Stored after either path, so the next look compares against this state.
    heads = std::move(now);
  }
};

// Two replicas of one library: the one followed and a peer that edits on its own.
class PhotosKeptLibrary : public testing::Test {
 public:
  void SetUp() override {
    PhotoLibrary library;
    // Twelve photographs whose tags cycle through three values, with Ada among the people of every
    // even-numbered one, so labels and the metadata index start non-empty.
    for (int i = 0; i < 12; ++i) {
      auto p = kept_test_photo("IMG_" + std::to_string(i) + ".jpg");
      p.tags = {"tag " + std::to_string(i % 3)};
      if (i % 2 == 0) p.people = {"Ada"};
      library.photos.push_back(std::move(p));
    }
    // The album holds photograph 1, giving membership changes an existing member.
    library.albums.push_back({"photos.album:trip", "Trip", {library.photos[1].id}});
    write_library(doc, library);
    // A photograph still in the older per-photograph layout, listed by the order list.
    const ObjId lib = child_of(doc, ObjId::root(), "photos_library");
    // Written beside the split layout inside the same photos map, keyed by kOlderId and holding
    // only a name, a path and a tag list.
    const ObjId older = *doc.put_object(child_of(doc, lib, "photos"), Prop(kOlderId), ObjType::Map);
    (void)doc.put(older, Prop("name"), std::string("old.jpg"));
    (void)doc.put(older, Prop("path"), std::string("/pictures/old.jpg"));
    const ObjId tags = *doc.put_object(older, Prop("tags"), ObjType::List);
    (void)doc.insert(tags, 0, std::string("scanned"));
    const ObjId order = child_of(doc, lib, "photo_order");
    (void)doc.insert(order, doc.length(order), std::string(kOlderId));
    doc.commit();
    // Forked only after the commit, so both replicas start from the same history under different
    // actors.
    peer = doc.fork(automerge::ActorId::random());
  }

  // Reads, changes and writes back the followed replica's library in one commit.
  void edit(Document& on, const std::function<void(PhotoLibrary&)>& change) {
    // The change works on a plain copy; write_library turns its differences into document
    // operations, and the commit makes them one change for the follower's next report.
    PhotoLibrary library = read_library(on);
    change(library);
    write_library(on, library);
    on.commit();
  }

  // any_split_photo compares against the same text written out, so the two must stay equal.
  static constexpr const char* kOlderId = "photos.photo:older";
  // Followed replica; SnapshotReplaced assigns a loaded document over it.
  Document doc{automerge::ActorId::random()};
  // Peer replica; each kind that edits it first merges the followed replica in, so the peer works
  // on the latest library.
  Document peer;
};

// One entry of the random test's table: a label printed on failure, the expected outcome of
// following, and the function that makes the change on the fixture.
struct ChangeKind {
  const char* name;
  // Whether the change can be followed; a replaced document is read whole.
  bool followed;
  std::function<void(PhotosKeptLibrary&, std::mt19937&)> make;
};

// Uniform index from 0 to n - 1; n must be positive, since n - 1 wraps for zero. Example: n = 13
// gives any of 0 to 12.
std::size_t pick(std::mt19937& rng, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// Precondition: the library holds at least one photograph.
LibraryPhoto& any_photo(PhotoLibrary& library, std::mt19937& rng) {
  return library.photos[pick(rng, library.photos.size())];
}

// Photographs other than the older-layout one, which the library writer would move.
LibraryPhoto& any_split_photo(PhotoLibrary& library, std::mt19937& rng) {
  // Repeats random picks until one is not the older-layout photograph; it ends only while another
  // photograph remains, and PhotoRemoved stops at three photographs.
  for (;;) {
    auto& p = any_photo(library, rng);
    if (p.id != "photos.photo:older") return p;
  }
}

// Gives the album kinds something to rename or change after AlbumRemoved has emptied the list.
void add_album_if_none(PhotoLibrary& library) {
  if (library.albums.empty()) library.albums.push_back({"photos.album:new", "New", {}});
}

// Every kind except SnapshotReplaced is expected to be followed from its report.
const ChangeKind kChangeKinds[] = {
    {"FavouriteFlipped", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         auto& p = any_split_photo(l, rng);
         p.favorite = !p.favorite;
       });
     }},
    {"TagsChanged", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         auto& p = any_split_photo(l, rng);
         // Adds when there is no tag or on a coin flip, otherwise drops the first tag.
         if (p.tags.empty() || rng() % 2) {
           p.tags.push_back("tag " + std::to_string(rng() % 7));
           // Sorting, then dropping duplicates, keeps the tags ordered and distinct, so adding a
           // tag already present leaves the list as it was.
           std::ranges::sort(p.tags);
           p.tags.erase(std::ranges::unique(p.tags).begin(), p.tags.end());
         } else {
           p.tags.erase(p.tags.begin());
         }
       });
     }},
    {"DetailsChanged", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         auto& p = any_split_photo(l, rng);
         p.folder = "Folder " + std::to_string(rng() % 4);
         p.captured_at = "2024-05-0" + std::to_string(1 + rng() % 9) + "T10:00:00Z";
         // Sets every detail at once, location and analysis included, so one change touches
         // several per-photograph maps.
         p.location = PhotoLocation{43.3, 5.4, "Harbour", {"user", "shared"}};
         ImageAnalysis analysis;
         analysis.ocr_text = "ticket " + std::to_string(rng() % 100);
         analysis.objects = {"boat"};
         analysis.provenance = {"local-ocr", "", "", "", "en", "", "shared"};
         p.analysis = analysis;
       });
     }},
    {"PhotoAdded", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         auto p = kept_test_photo("NEW_" + std::to_string(rng()) + ".jpg");
         p.tags = {"new"};
         // Size + 1 allows the end as well: with 13 photographs the insert lands at any index from
         // 0 to 13.
         const auto at = static_cast<std::ptrdiff_t>(pick(rng, l.photos.size() + 1));
         l.photos.insert(l.photos.begin() + at, std::move(p));
       });
     }},
    {"PhotoRemoved", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         // Removes only above three photographs, so at least three remain and any_split_photo
         // still finds one besides the older-layout photograph.
         if (l.photos.size() > 3) l.photos.erase(l.photos.begin() + pick(rng, l.photos.size()));
       });
     }},
    {"RemovedPhotoImportedAgain", true,
     [](PhotosKeptLibrary& t, std::mt19937&) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         auto again = kept_test_photo("IMG_0.jpg");
         // Added only while its id is unlisted, that is after PhotoRemoved took IMG_0, so the
         // write brings a removed id back.
         if (!l.find_photo(again.id)) l.photos.push_back(std::move(again));
       });
     }},
    {"PhotosReordered", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       // The two picks can coincide, which leaves the library unchanged and the commit empty.
       t.edit(t.doc, [&](PhotoLibrary& l) { std::swap(any_photo(l, rng), any_photo(l, rng)); });
     }},
    {"AlbumCreated", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         const auto n = std::to_string(rng());
         l.albums.push_back({"photos.album:a" + n, "Album " + n, {any_photo(l, rng).id}});
       });
     }},
    {"AlbumRenamed", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         add_album_if_none(l);
         l.albums[pick(rng, l.albums.size())].name = "Renamed " + std::to_string(rng() % 100);
       });
     }},
    {"AlbumMembershipChanged", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         add_album_if_none(l);
         auto& album = l.albums[pick(rng, l.albums.size())];
         if (album.photo_ids.empty() || rng() % 2) {
           album.photo_ids.push_back(any_photo(l, rng).id);
         } else {
           album.photo_ids.pop_back();
         }
       });
     }},
    {"AlbumRemoved", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       t.edit(t.doc, [&](PhotoLibrary& l) {
         if (!l.albums.empty()) l.albums.erase(l.albums.begin() + pick(rng, l.albums.size()));
       });
     }},
    {"OlderLayoutPhotoTagged", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       const ObjId lib = child_of(t.doc, ObjId::root(), "photos_library");
       // Edits the older map directly, without write_library; returns with no change when the
       // older entry is gone.
       auto older = t.doc.get(child_of(t.doc, lib, "photos"), Prop(PhotosKeptLibrary::kOlderId));
       if (!older) return;
       const ObjId tags = child_of(t.doc, older->obj_id, "tags");
       (void)t.doc.insert(tags, 0, "scan " + std::to_string(rng() % 10));
       t.doc.commit();
     }},
    {"OrderListEditedInTheMiddle", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       // Another writer moves an id to the front of the order list and names one twice.
       const ObjId lib = child_of(t.doc, ObjId::root(), "photos_library");
       const ObjId order = child_of(t.doc, lib, "photo_order");
       // Takes the entry at a random position, reinserts it at the front and appends it again, so
       // the id is listed twice and the list grows by one; a whole read lists each id once.
       const std::size_t at = pick(rng, t.doc.length(order));
       auto moved = t.doc.get(order, Prop(at))->scalar;
       (void)t.doc.erase(order, Prop(at));
       (void)t.doc.insert(order, 0, moved);
       (void)t.doc.insert(order, t.doc.length(order), moved);
       t.doc.commit();
     }},
    {"PeerChangeMerged", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       (void)t.peer.merge(t.doc);
       // The peer edits the library it just merged, and the merge back brings a change by another
       // actor into the report.
       t.edit(t.peer, [&](PhotoLibrary& l) {
         auto& p = any_split_photo(l, rng);
         p.favorite = !p.favorite;
         p.people.push_back("Grace");
         l.photos.push_back(kept_test_photo("PEER_" + std::to_string(rng()) + ".jpg"));
       });
       (void)t.doc.merge(t.peer);
     }},
    {"ConcurrentEditsMerged", true,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       (void)t.peer.merge(t.doc);
       // One seed drawn for both replicas, so each replica's own generator picks the same
       // photograph from the same library.
       const auto seed = rng();
       // Both replicas change the same photograph and the albums at once.
       auto both = [seed](Document& on, const std::string& tag) {
         std::mt19937 same(seed);
         PhotoLibrary l = read_library(on);
         auto& p = any_split_photo(l, same);
         p.tags = {tag};
         p.favorite = !p.favorite;
         add_album_if_none(l);
         // Both replicas rename the first album, giving the merge a conflicting value as well as
         // conflicting tags and favourite.
         l.albums[0].name = tag;
         write_library(on, l);
         on.commit();
       };
       both(t.doc, "here");
       both(t.peer, "there");
       (void)t.doc.merge(t.peer);
     }},
    {"SnapshotReplaced", false,
     [](PhotosKeptLibrary& t, std::mt19937& rng) {
       (void)t.peer.merge(t.doc);
       t.edit(t.peer, [&](PhotoLibrary& l) {
         any_split_photo(l, rng).folder = "Replaced " + std::to_string(rng());
       });
       // Replaces the followed document by a load of the peer's save under a new actor; no report
       // covers this, so the follower must read whole.
       t.doc = *Document::load(t.peer.save(), automerge::ActorId::random());
     }},
};

TEST_F(PhotosKeptLibrary, EqualsAWholeReadAfterEveryKindOfChange) {
  // Each seed runs SetUp again and then 60 random kinds; every failure names the seed, step and
  // kind, so it can be replayed.
  for (unsigned seed : {1u, 2u, 3u}) {
    SetUp();
    std::mt19937 rng(seed);
    Follower follower;
    follower.look(doc);
    for (int step = 0; step < 60; ++step) {
      const ChangeKind& kind = kChangeKinds[pick(rng, std::size(kChangeKinds))];
      kind.make(*this, rng);
      follower.look(doc);
      // ASSERT stops the run at the first divergence, since every later step would build on a
      // wrong kept library.
      ASSERT_EQ(follower.kept->library(), read_library(doc))
          << "seed " << seed << ", step " << step << ": " << kind.name;
      EXPECT_EQ(follower.read_whole, !kind.followed)
          << "seed " << seed << ", step " << step << ": " << kind.name;
    }
  }
}

TEST_F(PhotosKeptLibrary, OneFlippedFavouriteReadsOnlyThatPhotograph) {
  Follower follower;
  follower.look(doc);
  // The id is taken before the edit so the report can be compared with it.
  const std::string id = read_library(doc).photos[4].id;
  edit(doc, [&](PhotoLibrary& l) { l.photos[4].favorite = true; });
  follower.look(doc);
  ASSERT_TRUE(follower.last);
  // The report names only this photograph and marks neither the photo list nor the albums as
  // changed.
  EXPECT_EQ(follower.last->photos, std::vector<std::string>{id});
  EXPECT_FALSE(follower.last->photo_list);
  EXPECT_FALSE(follower.last->albums);
  EXPECT_TRUE(follower.kept->library().photos[4].favorite);
}

TEST_F(PhotosKeptLibrary, ALibraryMadeOrReplacedAtTheRootIsReadWhole) {
  Document empty(automerge::ActorId::random());
  Follower follower;
  follower.look(empty);
  // An empty document is read whole as an empty library.
  EXPECT_EQ(follower.kept->library(), PhotoLibrary{});
  // The first write makes the library map: nothing kept can be followed into it.
  edit(empty, [](PhotoLibrary& l) { l.photos.push_back(kept_test_photo("first.jpg")); });
  follower.look(empty);
  EXPECT_TRUE(follower.read_whole);
  EXPECT_EQ(follower.kept->library(), read_library(empty));
}

}  // namespace
}  // namespace quen::photos
