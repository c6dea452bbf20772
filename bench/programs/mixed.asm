; The executor benchmark's program, run once (mixed.inc holds the workload).
REPEAT = 0
        .include "mixed.inc"
