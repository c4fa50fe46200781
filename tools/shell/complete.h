// Tab completion on the terminal (complete.cpp).
#pragma once

#include "session.h"

namespace shell {

// Completes meta-commands, SQL keywords and the session's table names.
void start_completion(session& s);

}  // namespace shell
