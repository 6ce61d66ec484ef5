#pragma once

// How long a test waits for what must come: a reply, a line, a close, a window, a child's end. Generous, so
// a loaded machine costs time and never a failure; every such wait returns as soon as the thing came.
// Waits that show something does not happen are short on purpose and say so where they stand.
inline constexpr int kPatienceMs = 30000;
