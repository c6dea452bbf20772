/* CRC-16/CCITT (polynomial 1021H, bit by bit) over a 256-byte table in
   external data, repeated: shifts, XOR and byte loads, the inner loop of
   most checksum code. */
#include "bench_done.h"

__xdata unsigned char buffer[256];
volatile unsigned int result;

static unsigned int crc16(const __xdata unsigned char *p, unsigned int n)
{
    unsigned int crc = 0xFFFF;
    unsigned char bit;
    while (n--) {
        crc ^= (unsigned int)(*p++) << 8;
        for (bit = 0; bit < 8; bit++) {
            if (crc & 0x8000)
                crc = (crc << 1) ^ 0x1021;
            else
                crc <<= 1;
        }
    }
    return crc;
}

void main(void)
{
    unsigned int i;
    unsigned int round;
    for (i = 0; i < 256; i++)
        buffer[i] = (unsigned char)(i * 7 + 3);
    for (round = 0; round < 1000; round++)
        result ^= crc16(buffer, 256);
    bench_done();
}
