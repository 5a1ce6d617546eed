#include "quen/agent/model/planner_failure.h"

namespace quen::agent {

std::string decision_text(const PlannerFailure& failure) {
  switch (failure.kind) {
    case PlannerFailure::Kind::SwitchedOff:
      return "switched off";
    case PlannerFailure::Kind::NoModel:
      return "no api key";
    case PlannerFailure::Kind::Failed:
      return "the call failed: " + failure.text;
  }
  return "the call failed: " + failure.text;
}

}  // namespace quen::agent
