#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/photos/records.h"

namespace quen::photos {

// What following a change report did to the kept library.
struct LibraryFollowed {
  // The photographs read again, by id; whether each is still listed shows in the library.
  std::vector<std::string> photos;
  // The order or membership of the photographs changed, so the photo list was rebuilt.
  bool photo_list = false;
  bool albums = false;  // the albums were read again
};

// The photo library of a document, kept current from the document's change reports: after a
// merge or a local edit only the photographs and albums the report names are read again, which
// costs a small fraction of reading a large library whole. Equal at every step to what
// read_library gives for the same document.
class KeptLibrary {
 public:
  // The whole library of `doc`.
  static KeptLibrary read(const automerge::Document& doc);

  KeptLibrary(KeptLibrary&&) noexcept;
  KeptLibrary& operator=(KeptLibrary&&) noexcept;
  ~KeptLibrary();

  // Told of each photograph that leaves the list (`joins` false) or joins it while a report is
  // followed; a photograph read again leaves as it was and joins as it is now.
  using PhotoChange = std::function<void(const LibraryPhoto& photo, bool joins)>;

  // Brings the reading up to date with `report`, which must name everything that changed in
  // `doc` since the reading was made. None when only a whole read can: the document changed at
  // once, or the library's own layout changed; the reading is then no longer current.
  std::optional<LibraryFollowed> follow(const automerge::Document& doc,
                                        const automerge::ChangeReport& report,
                                        const PhotoChange& changed = {});

  const PhotoLibrary& library() const { return library_; }
  // Whether the library lists a photograph of this id.
  bool holds_photo(std::string_view id) const;

 private:
  struct Layout;
  KeptLibrary();

  PhotoLibrary library_;
  std::unique_ptr<Layout> layout_;
};

}  // namespace quen::photos
