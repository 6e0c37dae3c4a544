#pragma once

namespace norvane {

// Hands the heap's free pages back to the system a quarter of a second later, on the thread pool. Decoding a large list
// frees its whole parse tree, but only after the code that decoded it returns; glibc keeps such memory in
// the process unless asked, so the resident size would stay at its peak. Called after a large list has
// been taken into a model; calls made before the trim runs share it. Does nothing unless the C library
// is glibc.
void returnFreedMemorySoon();

} // namespace norvane
