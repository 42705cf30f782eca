#pragma once

namespace vedrikon {

// The link's calls, as a failure names the one that failed. The operator's line follows the
// error's kind, not the step; the step decides only what a cause means there (a refusal
// while opening is a port another program holds) and the name the log gives it.
enum class SerialStep { opening, discarding, looking, reading, writing, flushing };

}  // namespace vedrikon
