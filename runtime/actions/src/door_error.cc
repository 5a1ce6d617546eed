#include "quen/actions/door_error.h"

namespace quen::actions {

std::string_view DoorError::code_text() const {
  switch (code) {
    case Code::NotFound:
      return "quen.not_found";
    case Code::Unavailable:
      return "quen.unavailable";
    case Code::ConfirmationRequired:
      return "quen.confirmation_required";
    case Code::InvalidArguments:
      return "quen.invalid_arguments";
    case Code::WrongKind:
      return "quen.wrong_kind";
    case Code::WindowOnly:
      return "quen.window_only";
    case Code::Undecodable:
      return "quen.undecodable";
    case Code::Rejected:
      return "quen.rejected";
  }
  return "quen.rejected";
}

}  // namespace quen::actions
