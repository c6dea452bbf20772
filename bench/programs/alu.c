/* Integer arithmetic of every width: 8-bit multiply and divide, 16-bit and
   32-bit add, subtract, multiply, divide, shifts and logic, as a pseudo-random
   generator and its reductions produce them. */
#include "bench_done.h"

volatile unsigned long result;

void main(void)
{
    unsigned long state = 12345;
    unsigned long sum = 0;
    unsigned int i, word;
    unsigned char a, b, j;
    for (i = 0; i < 60000; i++) {
        state = state * 1103515245UL + 12345UL;
        word = (unsigned int)(state >> 16);
        a = (unsigned char)word;
        b = (unsigned char)(word >> 8) | 1;
        for (j = 0; j < 4; j++) {
            sum += (unsigned char)(a * b);
            sum ^= (unsigned long)(a / b) << j;
            a = (unsigned char)(a + b) ^ (a >> 1);
        }
        sum += word % 1000;
        sum -= (word & 0x0F0F) | (word >> 3);
    }
    result = sum;
    bench_done();
}
