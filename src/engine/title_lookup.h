#pragma once
// What a page address would be named after before any download: its page's title, fetched on the caller's
// thread (a worker's: it waits for the answer).
#include <string>

class StopSignal;

// The title of the page at address, made fit for a file name (SafeName); empty when the answer is not a
// page, names nothing, fails, or stop is raised. A page longer than a page can be is dropped unread, and an
// answer that is the video itself is broken off at once.
std::string LookUpTitle(const std::string& address, StopSignal& stop);
