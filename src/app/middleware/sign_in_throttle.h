#pragma once
#include "http/context.h"

namespace middleware {

/// Stands before the sign-in handler: admits the attempt to user_service::SignInAttempts()
/// by the body's "username" and the client's address, and postpones the handler by the wait
/// that gives (http::Context::Postpone, so no thread waits). The handler reports a success.
/// Safe from any thread.
void SignInThrottleMiddleware(http::Context& ctx);

}  // namespace middleware
