#include "settings/password_fields.h"

namespace varnek::settings {

std::string_view PasswordFields::next(std::string_view password) {
  if (!forms_) return password;
  if (forms_->empty()) {
    overran_ = true;
    return {};
  }
  const std::string_view form = forms_->front();
  forms_ = forms_->subspan(1);
  return form;
}

}  // namespace varnek::settings
