// Double arithmetic compiled for the x87 unit, for the SSE2 check to reject.
double scaled(double x, double y) { return x * y + 0.5; }
