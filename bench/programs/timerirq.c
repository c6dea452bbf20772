/* Timer 0 in mode 2 interrupts every 100 machine cycles while the main loop
   counts and copies: the interrupt entry and RETI on every simulated timer
   tick, the timer running on every step. */
#include <8052.h>

#include "bench_done.h"

volatile unsigned long ticks;
__data unsigned char work[16];
volatile unsigned long result;

void timer0(void) __interrupt(1)
{
    ticks++;
}

void main(void)
{
    unsigned long loops = 0;
    unsigned char k;
    TMOD = 0x02;
    TH0 = 0x9C; /* 256 - 100 */
    TL0 = 0x9C;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    while (ticks < 400000UL) {
        for (k = 0; k < 15; k++)
            work[k + 1] = work[k] + k;
        loops++;
    }
    TR0 = 0;
    result = loops;
    bench_done();
}
