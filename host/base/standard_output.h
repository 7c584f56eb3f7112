// The report of a command is its result: output lost on a full disk or a
// closed pipe is a failure, not a success.
#pragma once

namespace skelmir::host {

// Call first: std::cout then keeps the reason of a failed write, for
// finishStandardOutput to say.
void takeOverStandardOutput();

// Flushes and closes standard output at the end of the program; returns
// `exitCode`, or 1 (after saying why on stderr) when anything written there
// was lost.
int finishStandardOutput(int exitCode);

}  // namespace skelmir::host
