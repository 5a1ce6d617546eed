#pragma once

#include <string>

#include "quen/wp/word_processor_action.h"

namespace quen::agent {

// The short description of an applied word-processor action used in run reports:
// "splice text (+3 -1)", "set style heading", "insert table 3x2", "insert paragraph",
// "remove 2 block(s)", else the action's debug rendering.
std::string step_label(const wp::WordProcessorAction& action);

}  // namespace quen::agent
