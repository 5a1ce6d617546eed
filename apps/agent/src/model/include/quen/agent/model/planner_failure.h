#pragma once

#include <string>

namespace quen::agent {

// What the caller receives instead of a plan. The caller falls back to keywords in every case.
struct PlannerFailure {
  enum class Kind {
    SwitchedOff,  // model planning is switched off
    NoModel,      // no profile, or the gateway says the model cannot be asked
    Failed,       // the conversation failed; `text` says how
  };
  Kind kind = Kind::Failed;
  std::string text;

  static PlannerFailure switched_off() { return {Kind::SwitchedOff, {}}; }
  static PlannerFailure no_model() { return {Kind::NoModel, {}}; }
  static PlannerFailure failed(std::string why) { return {Kind::Failed, std::move(why)}; }

  friend bool operator==(const PlannerFailure&, const PlannerFailure&) = default;
};

// The run's decision text for a failure: "switched off", "no api key", or
// "the call failed: {text}".
std::string decision_text(const PlannerFailure& failure);

}  // namespace quen::agent
