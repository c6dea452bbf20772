/* The end of a benchmark program: a jump to itself at a symbol of its own,
   so every simulator can be stopped at one address (bench/programs/build.sh
   writes it into NAME.stop). */
#ifndef BENCH_DONE_H
#define BENCH_DONE_H

static void bench_done(void) __naked
{
    __asm
_bench_end::
        sjmp    _bench_end
    __endasm;
}

#endif
