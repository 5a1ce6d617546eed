// Instructions in the word-processor document that act on the room's photo library: a broker, a
// host holding the word-processor document, a host holding a saved photo library and the agent,
// each its own process. The library is checked in the document the photos host saves when it
// stops. The photos host offers its library once, when it starts, so it starts after the agent
// has joined the room.
#include <gtest/gtest.h>

#include "document_room_test.h"
#include "model_agent.h"
#include "quen/photos/library.h"

namespace quen::e2e::document {
namespace {

// The photo library's application id, used both as the photos host's --app and as the route that
// read() asks on.
const std::string kPhotos = "so.quen.photos";

// Three photographs, one already a favorite, and an album.
photos::PhotoLibrary starting_library() {
  // The returned library is fixed. Tests compare the library afterwards against a fresh call to
  // this, so any change here changes what "unchanged" means.
  photos::PhotoLibrary library;
  for (const char* name : {"harbour.jpg", "dune.jpg", "kite.jpg"}) {
    // Each photo is 1600 by 1200 with content id "c-" plus its file name, for example
    // "c-kite.jpg"; photo_id below rebuilds ids from the same string.
    library.photos.push_back(photos::new_photo({"", name, 1600, 1200, std::string("c-") + name}));
  }
  library.photos[2].favorite = true;
  library.photos[1].folder = "Coast";
  // The Kites album holds kite.jpg, the photo at index 2, which is also the one marked as a
  // favorite.
  library.albums = {{"photos.album:kites", "Kites", {library.photos[2].id}}};
  return library;
}

std::string photo_id(std::string_view name) {
  // For example, photo_id("dune.jpg") is kPhotoIdPrefix followed by "c-dune.jpg".
  return std::string(photos::kPhotoIdPrefix) + "c-" + std::string(name);
}

// Owns a photos host process and its temp directory. The constructor seeds a library file and
// starts the host. read() asks the running host for its document through the broker. saved() waits
// for the host to exit and loads the file it wrote.
class PhotosRoom {
 public:
  // `until` is a text of the host's library summary at which it stops and saves its document.
  PhotosRoom(DocumentRoom& room, const std::string& until) : room_(room) {
    // The seed is written under a random actor, so no change in it carries the "Claude#photos"
    // actor that the tests look for.
    automerge::Document doc(automerge::ActorId::random());
    photos::write_library(doc, starting_library());
    doc.commit();
    const auto bytes = doc.save();
    std::ofstream(dir_ / "library.automerge", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ProcessOptions options;
    // --until-present makes the host stop and save to saved_path() once its library summary holds
    // `until`; --exit-after bounds its lifetime when that text never appears.
    options.args = {"host",
                    "--socket",
                    room.broker().socket_path().string(),
                    "--workspace",
                    room.room().hyphenated(),
                    "--app",
                    kPhotos,
                    "--name",
                    "photos-host",
                    "--load",
                    (dir_ / "library.automerge").string(),
                    "--save",
                    saved_path().string(),
                    "--until-present",
                    until,
                    "--exit-after",
                    "120000"};
    options.env = {{"SPDLOG_LEVEL", "debug"}};
    host_ = std::make_unique<Process>(binary_path("quen-room"), options, dir_.path());
    // Returns only after the host reports that it is hosting, so a test constructing this object
    // can wait for the agent to notice the second document.
    EXPECT_TRUE(host_->wait_for_stderr("hosting the photo library", 20s)) << host_->stderr_text();
  }

  Process& host() { return *host_; }
  // A fixed name in this object's temp directory; the file exists only after the host has stopped.
  std::filesystem::path saved_path() const { return dir_ / "saved.automerge"; }

  // The host's document now, as it answers a request on its own route.
  automerge::Document read() {
    // Reuses reader_ across calls; the first call connects it as "photos-check", and only
    // snapshots sent by "photos-host" are accepted as the answer.
    return room_.read_application(kPhotos, reader_, "photos-check", "photos-host", *host_);
  }

  // The library as the host saved it when it stopped.
  std::optional<automerge::Document> saved() {
    // The host exits by itself only when its `until` text appears, so tests that pass text that
    // never appears use read() instead; otherwise this fails after 90 seconds.
    auto status = host_->wait_for_exit(90s);
    EXPECT_TRUE(status) << "the photos host is still running\n" << host_->stderr_text();
    if (!status) return std::nullopt;
    // A nonzero exit status is recorded as a failure, but the saved file is still read so that
    // later checks can report what it holds.
    EXPECT_EQ(*status, 0) << host_->stderr_text();
    std::ifstream in(saved_path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    auto doc = automerge::Document::load(bytes);
    EXPECT_TRUE(doc) << saved_path();
    if (!doc) return std::nullopt;
    return std::move(*doc);
  }

 private:
  // A reference, so this object must not outlive the DocumentRoom it was built from.
  DocumentRoom& room_;
  TempDir dir_;
  std::unique_ptr<Process> host_;
  // Null until read() first connects it; it is then kept for later reads.
  std::unique_ptr<Peer> reader_;
};

TEST(DocumentPhotos, MarksAPhotographNamedByItsFileNameAsAFavorite) {
  DocumentRoom room;
  room.host_markdown("Trip notes.\n");
  // The agent joins before the photos host starts, because that host offers its library only once,
  // when it starts.
  room.start_agent({"--once"});
  ASSERT_TRUE(room.agent().wait_for_stderr("joined the room", 30s)) << room.agent().stderr_text();
  // The host stops and saves once its summary contains this text.
  PhotosRoom library(room, "* harbour.jpg");
  // Waiting for this line ensures that the agent holds the library before the instruction is
  // typed.
  ASSERT_TRUE(room.agent().wait_for_stderr("a second application's document joined the room", 30s))
      << room.agent().stderr_text() << library.host().stderr_text();
  room.type_paragraph("Claude: mark harbour.jpg as a favorite");
  room.expect_agent_done();

  // The instruction is removed and no "Claude:" answer is left in the word-processor document.
  EXPECT_FALSE(room.read_host().contains_text("Claude:"));
  auto saved = library.saved();
  ASSERT_TRUE(saved);
  const auto read = photos::read_library(*saved);
  ASSERT_EQ(read.photos.size(), 3u);
  // Only harbour.jpg changes: dune.jpg stays unmarked and kite.jpg keeps the mark it started with.
  EXPECT_TRUE(read.find_photo(photo_id("harbour.jpg"))->favorite);
  EXPECT_FALSE(read.find_photo(photo_id("dune.jpg"))->favorite);
  EXPECT_TRUE(read.find_photo(photo_id("kite.jpg"))->favorite);
  // Written by the agent's actor for the photos replica.
  EXPECT_EQ(saved->changes().back().actor.raw(), "Claude#photos");
}

// Importing a folder happens on a person's own device, in the Photos application; the agent
// answers in place and the library stays as it was.
TEST(DocumentPhotos, AFolderImportIsNotCarriedOutByTheAgent) {
  DocumentRoom room;
  room.host_markdown("Trip notes.\n");
  room.start_agent({"--once"});
  ASSERT_TRUE(room.agent().wait_for_stderr("joined the room", 30s)) << room.agent().stderr_text();
  // This text never appears, so the host does not stop by itself; the test reads its library live
  // with read().
  PhotosRoom library(room, "never shown");
  ASSERT_TRUE(room.agent().wait_for_stderr("a second application's document joined the room", 30s))
      << room.agent().stderr_text();
  // On the keyword path, the instruction is refused because it does not give the words in the form
  // import photo folder needs, as the expected reply below spells out.
  room.type_paragraph("Claude: import the photo folder \"/home/ana/Pictures\"");
  room.expect_agent_done();

  auto view = room.read_host();
  EXPECT_TRUE(view.contains_text(
      "Claude: I can't \"import the photo folder \"/home/ana/Pictures\" — import photo folder "
      "needs the words to use, in quotes\", so I haven't done any of it."))
      << view.markdown;
  const auto doc = library.read();
  // The library must equal the seed exactly, and no change in the host's document may carry the
  // agent's photos actor.
  EXPECT_EQ(photos::read_library(doc), starting_library());
  for (const auto& change : doc.changes()) EXPECT_NE(change.actor.raw(), "Claude#photos");
}

using model::testing::ScriptedReply;

TEST(DocumentPhotos, TheModelListsDescribesAndCreatesAnAlbumOfTwoPhotographs) {
  constexpr char kCreate[] = "photos.library#create-album";
  TempDir dir;
  DocumentRoom room;
  room.host_markdown("Trip notes.\n");
  // Each scripted reply answers one model request, in order: two searches for operations, one
  // description, then a plan that creates the album and ends the run.
  auto model = start_model_agent(
      room, dir,
      {ScriptedReply::tool_call("l1", "list_operations", Json{{"kind", "photos.library"}}),
       ScriptedReply::tool_call("l2", "list_operations",
                                Json{{"application", "photos"}, {"search", "harbour"}}),
       ScriptedReply::tool_call("d1", "describe_operation", Json{{"operation", kCreate}}),
       ScriptedReply::tool_call(
           "p1", "plan",
           Json{{"steps",
                 Json::array({Json{
                     {"operation", kCreate},
                     {"arguments", Json{{"id", "photos.album:harbour-trip"},
                                        {"name", "Harbour trip"},
                                        {"photo_ids", Json::array({photo_id("harbour.jpg"),
                                                                   photo_id("dune.jpg")})}}}}})},
                {"why", "an album of the two coast photographs"},
                {"then", nullptr}})});
  ASSERT_TRUE(model.agent);
  ASSERT_TRUE(model.agent->wait_for_stderr("joined the room", 30s)) << model.agent->stderr_text();
  // The host stops and saves once the new album with both photos shows in its summary.
  PhotosRoom library(room, "album Harbour trip: harbour.jpg, dune.jpg");
  ASSERT_TRUE(model.agent->wait_for_stderr("a second application's document joined the room", 30s))
      << model.agent->stderr_text();
  room.type_paragraph("Claude: put the harbour and dune photos in a new album, Harbour trip");
  // Waits for the model agent to end by itself before checking the saved library, so every change
  // has been made.
  auto status = model.agent->wait_for_exit(90s);
  ASSERT_TRUE(status) << model.agent->stderr_text();
  ASSERT_EQ(*status, 0) << model.agent->stderr_text();

  auto saved = library.saved();
  ASSERT_TRUE(saved);
  const auto read = photos::read_library(*saved);
  const auto* album = read.find_album("photos.album:harbour-trip");
  ASSERT_NE(album, nullptr) << model.agent->stderr_text();
  EXPECT_EQ(album->name, "Harbour trip");
  EXPECT_EQ(album->photo_ids,
            (std::vector<std::string>{photo_id("harbour.jpg"), photo_id("dune.jpg")}));
  // Two albums: the seeded Kites album plus the new one.
  EXPECT_EQ(read.albums.size(), 2u);

  const auto requests = model.server->requests();
  // One request per scripted reply; the first request carries no tool results.
  ASSERT_EQ(requests.size(), 4u);
  // Each reply is in the request that follows it.
  EXPECT_NE(requests[1].body.find(std::string(kCreate) + " — Create album"), std::string::npos)
      << requests[1].body;
  // The search for "harbour" lists the favorite operation of harbour.jpg's photo.
  EXPECT_NE(requests[2].body.find(photo_id("harbour.jpg") + "#favorite"), std::string::npos)
      << requests[2].body;
  // The describe_operation answer names the operation's action and shows photo_ids as an optional
  // array.
  EXPECT_NE(requests[3].body.find("does: Create album"), std::string::npos) << requests[3].body;
  EXPECT_NE(requests[3].body.find("photo_ids: array (optional)"), std::string::npos)
      << requests[3].body;
}

// A plan that names a device-side import is answered in place: the agent never carries it out.
TEST(DocumentPhotos, APlannedFolderImportIsLeftToTheDevice) {
  constexpr char kImport[] = "photos.library#import-directory";
  TempDir dir;
  DocumentRoom room;
  room.host_markdown("Trip notes.\n");
  // Only two model turns: a search, then a plan naming the device-side import operation.
  auto model = start_model_agent(
      room, dir,
      {ScriptedReply::tool_call("l1", "list_operations", Json{{"search", "import folder"}}),
       ScriptedReply::tool_call(
           "p1", "plan",
           Json{{"steps", Json::array({Json{{"operation", kImport},
                                            {"arguments", Json{{"path", "/home/ana/Pictures"}}}}})},
                {"why", "the folder holds the pictures"},
                {"then", nullptr}})});
  ASSERT_TRUE(model.agent);
  ASSERT_TRUE(model.agent->wait_for_stderr("joined the room", 30s)) << model.agent->stderr_text();
  // A text that never appears, so the library is read live from the running host afterwards.
  PhotosRoom library(room, "never shown");
  ASSERT_TRUE(model.agent->wait_for_stderr("a second application's document joined the room", 30s))
      << model.agent->stderr_text();
  room.type_paragraph("Claude: bring in the pictures from my Pictures folder");
  auto status = model.agent->wait_for_exit(90s);
  ASSERT_TRUE(status) << model.agent->stderr_text();
  ASSERT_EQ(*status, 0) << model.agent->stderr_text();
  auto view = room.read_host();
  // The plan is answered in place with this reason, and the import is never carried out.
  EXPECT_TRUE(
      view.contains_text("Claude: I couldn't do that - a photos.operation record is "
                         "carried out by the application itself, not here"))
      << view.markdown;
  EXPECT_EQ(photos::read_library(library.read()), starting_library());
}

}  // namespace
}  // namespace quen::e2e::document
