; The executor benchmark's mixed workload repeated 189 times, about one
; hundred million instructions, for timing a whole batch-mode run to a
; breakpoint. The breakpoint goes on "done" (address in the listing).
REPEAT = 189
        .include "mixed.inc"
