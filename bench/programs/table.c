/* Benchmark program for the debug adapter: a table of 200 readings in
   external data, listed by one variables request, and a loop to stop in. */
__xdata unsigned int table[200];

void main(void)
{
    unsigned char i;
    for (;;) {
        for (i = 0; i < 200; i++)
            table[i] += i;
    }
}
