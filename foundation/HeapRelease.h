// Handing freed heap memory back to the system, on a thread of its own.
#pragma once

namespace HeapRelease {

// Returns the pages of freed heap memory to the system on a thread of its
// own and returns at once. Meant for after a large build whose working
// tables were freed on several threads' heaps (tens of MB for a large
// program): done on the thread that built them, it would take hundreds of
// milliseconds from the path to a usable window. A request while a release
// runs makes it run once more afterwards. Thread: any.
void ReleaseFreePagesLater();

// Waits until the release of every request made so far has ended (for a
// caller that reads what stays resident). Thread: any.
void WaitForRelease();

// Blocks of 128 KB and more are mapped on their own and unmapped when freed.
// The C library raises that threshold after the first such block is freed,
// and the working tables of a program's opening (tens of MB, built and freed
// in turn, many on helper threads) then come from the heaps, where what they
// leave free stays resident beside the tables that stay. Set before the first
// opening, whoever begins it. Thread: any; idempotent.
void KeepLargeBlocksMapped();

} // namespace HeapRelease
