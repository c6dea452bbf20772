/* Example program for the simulator: a timer interrupt counts ticks, the
   main loop keeps a small history of readings and reports them on the
   serial port at 9600 baud (11.0592 MHz crystal). */
#include <8051.h>

struct reading {
    unsigned int tick;
    unsigned char level;
};

#define HISTORY 4

volatile unsigned int ticks;
struct reading history[HISTORY];
unsigned char next_slot;

void timer0_isr(void) __interrupt(1)
{
    TH0 = 0xFC;
    TL0 = 0x66;
    ticks++;
    if ((ticks & 0x3F) == 0)
        P1 ^= 0x01;
}

static void serial_init(void)
{
    SCON = 0x50;
    TMOD = (TMOD & 0x0F) | 0x20;
    TH1 = 0xFD;
    TR1 = 1;
    TI = 1;
}

static void put_char(char c)
{
    while (!TI)
        ;
    TI = 0;
    SBUF = c;
}

static void put_text(const char *text)
{
    while (*text)
        put_char(*text++);
}

static void put_hex(unsigned int value)
{
    static const char digits[] = "0123456789ABCDEF";
    signed char shift;
    for (shift = 12; shift >= 0; shift -= 4)
        put_char(digits[(value >> shift) & 0x0F]);
}

static unsigned int average(void)
{
    unsigned long sum = 0;
    unsigned char i;
    for (i = 0; i < HISTORY; i++)
        sum += history[i].tick;
    return (unsigned int)(sum / HISTORY);
}

void main(void)
{
    unsigned int last = 0;

    TMOD = (TMOD & 0xF0) | 0x01;
    TH0 = 0xFC;
    TL0 = 0x66;
    ET0 = 1;
    TR0 = 1;
    EA = 1;
    serial_init();
    put_text("zemo example\r\n");

    for (;;) {
        unsigned int now = ticks;
        if (now - last >= 16) {
            last = now;
            history[next_slot].tick = now;
            history[next_slot].level = P1 & 0x01;
            next_slot = (next_slot + 1) % HISTORY;
            put_text("tick ");
            put_hex(now);
            put_text(" avg ");
            put_hex(average());
            put_text("\r\n");
        }
    }
}
