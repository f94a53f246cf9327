#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the normal way: the first one quits the application's
// event loops (QCoreApplication::exit), so main returns and the exit handlers run (the private
// temporary folder is removed). A second signal of the same kind ends the program at once, as
// without this, for a program that does not get back to an event loop.
namespace platform {

// Call once, from the user-interface thread, after the application object exists.
void QuitOnTerminationSignals();
// Whether one of those signals arrived; a loop that waits for a worker reads it to stop the worker.
bool TerminationRequested();

// A write past the file-size limit (ulimit -f) fails with EFBIG like any other failed write, instead
// of killing the program with SIGXFSZ and the user's unsaved work with it. Call first thing in main.
void IgnoreFileSizeSignal();

} // namespace platform
