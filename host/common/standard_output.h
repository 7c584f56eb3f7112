// The report of a command is its result: output lost on a full disk or a
// closed pipe is a failure, not a success.
#pragma once

namespace skelmir::host {

// Call first: keeps what goes to a file or pipe in one large buffer, so that
// a failed write mostly happens in finishStandardOutput, which can say why.
void bufferStandardOutput();

// Flushes and closes standard output at the end of the program; returns
// `exitCode`, or 1 (after saying why on stderr) when anything written there
// was lost.
int finishStandardOutput(int exitCode);

}  // namespace skelmir::host
