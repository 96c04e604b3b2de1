// A main-thread stack large enough for deeply nested scripts.
#pragma once

// Raises the stack limit to what the programs want (32 MiB; 128 MiB under the address
// sanitizer, whose frames are larger) and starts the program again with the same
// arguments, once, since a new limit applies only from the next exec on. Call it first
// thing in main. When the limit cannot be raised the program goes on as it is.
void MoxEnsureLargeStack(char** argv);
