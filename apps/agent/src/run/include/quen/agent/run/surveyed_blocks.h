#pragma once

#include "quen/agent/run/body_findings.h"
#include "quen/agent/run/primary_reading.h"
#include "quen/qdoc/types.h"

namespace quen::agent {

// Whether the word processor's registry shows `block` of the Body on its own: an image, a table
// cell, a heading, or a block that names a style.
bool is_surveyed(const qdoc::Block& block);

// The Body blocks the word processor's registry shows, kept current from what each reading
// changed. A long document is mostly plain paragraphs, which the registry passes over; building
// it from these few instead of from every block gives the same registry at a fraction of the
// cost.
class SurveyedBlocks {
 public:
  // Brings the set up to `reading`, given what changed in its Body since the last update.
  void update(const PrimaryView& reading, const PrimaryReading::BodyChanges& changes);

  // `reading`'s view as far as the registry reads it: everything but the Body whole, and of the
  // Body its first block (where the caret stands when nothing is focused) and the surveyed
  // blocks, in document order. `reading` must be the one the last update brought the set up to.
  qdoc::View view_of(const PrimaryView& reading) const;

 private:
  struct Shown {};
  BodyFindings<Shown> shown_;
};

}  // namespace quen::agent
