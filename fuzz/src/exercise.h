// What every fuzz input that loads goes through: read everything, save, and load the save
// again; a document that loaded must survive its own save.
#pragma once

#include <automerge/automerge.h>

namespace fuzz {

void exercise(automerge::Document& doc);

}  // namespace fuzz
