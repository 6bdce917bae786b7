#include "app/middleware/sign_in_throttle.h"

#include "app/controller/request_params.h"
#include "app/model/vo/user_login.h"
#include "app/service/sign_in_throttle.h"

namespace middleware {

void SignInThrottleMiddleware(http::Context& ctx) {
  // The name as the handler reads it, so that its success clears the same count.
  const auto form = controller::ReadJsonRecord<model::UserLogin>(ctx);
  const auto wait = user_service::SignInAttempts().Admit(form.UserName, ctx.Req().remote_address,
                                                         user_service::SignInThrottle::Clock::now());
  // Rounded up, so that an attempt never runs before its turn.
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(wait);
  if (delay.count() > 0) ctx.Postpone(delay);
}

}  // namespace middleware
