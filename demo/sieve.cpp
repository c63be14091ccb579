// Placeholder demonstration unit: the loop counters and plot signals only.
extern "C" {
typedef void (*hookfn)(void);
extern hookfn watchdogTrigger;
// Sits in .data although null, so clearing .bss cannot wipe a hook set beforehand.
hookfn monHook __attribute__((section(".data.monHook"))) = 0;
int vint = 1;
short plot1 = -15000;
short plot2 = 0;
static int mstatic1;
static int mstatic2;
static int mcount;
static int period = 1000;
void func_sin() {}
int main(void) {
  int j;
  short inc;
  short sign;
  func_sin();
  do {
    if (monHook != 0)
      monHook();
    if (watchdogTrigger != 0)
      watchdogTrigger();
    mstatic1 = 12;
    mstatic2 = 34;
    mcount = mcount + 1;
    inc = 60000 / period;
    // With period 1000, remainders 0 to 499 raise plot1 by 60 a pass and 500 to 999 lower it, a
    // swing of 30000.
    sign = (mcount % period) < (period / 2) ? 1 : -1;
    plot1 = plot1 + sign * inc;
    plot2 = sign * 25000;
    j = 0;
  } while (vint != 0);
  // Reached only once vint reads zero, which nothing in this loop sets.
  return j;
}
int background(void) {
  static long bcnt1;
  static long bcnt2;
  bcnt1 = bcnt2 = 0;
  for (;;) {
    bcnt1 = 10000000;
    while (bcnt1 > 0)
      bcnt1 = bcnt1 - 1;
    bcnt2 = bcnt2 + 1;
  }
}
}
