/* Sums of 8-bit and 16-bit values in tight loops: ADD and ADDC with the
   flags they leave, the work an ADD-heavy filter or checksum loop does. */
#include "bench_done.h"

__data unsigned char samples[32];
volatile unsigned long result;

void main(void)
{
    unsigned long total = 0;
    unsigned int sum;
    unsigned char acc, i, round;
    unsigned int pass;
    for (i = 0; i < 32; i++)
        samples[i] = i * 13 + 5;
    for (pass = 0; pass < 3000; pass++) {
        for (round = 0; round < 16; round++) {
            sum = 0;
            acc = round;
            for (i = 0; i < 32; i++) {
                acc += samples[i];
                sum += acc;
                sum += samples[i];
            }
            total += sum;
        }
    }
    result = total;
    bench_done();
}
