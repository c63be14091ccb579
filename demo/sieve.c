// The demonstration unit: showcase data of every kind a debugger displays, and the
// routines that keep it changing. Built at -O0 with full debug information, so every
// read and write below is a real memory access in source order, every automatic
// local lives in the frame and every register local in a register.
//
// Layout rules the debugger relies on: one statement per line, loop headers and
// bodies on lines of their own (GDB's `next` steps by line), and each declaration
// the debugger shows on a line of its own. The unit is C, so the symbol table and
// the debugger show every name as it is written here.

// ---------------------------------------------------------------------------
// Types

enum { FALSE, TRUE };

enum enumtyp { enum1 = 0, enum2 = 1, enum4 = 4, enum7 = 7, enum8 = 8, enumx = -1 };

typedef int tdef1;
typedef short tdef2[10];
typedef int tarray[10];

struct vstruct1_s {
    int x;
    int y;
};

struct struct5;

struct struct4 {
    struct struct5 *pstruct5;
    struct struct5 **ppstruct5;
    struct struct5 *pastruct5[2];
};

struct struct5 {
    struct struct4 *pstruct4;
    struct struct4 **ppstruct4;
    struct struct4 *pastruct4[2];
};

// A list node: `left` links forward, `right` back.
struct struct1 {
    const char *word;
    int count;
    struct struct1 *left;
    struct struct1 *right;
    int field1 : 2;
    unsigned int field2 : 3;
};

typedef struct struct1 strtype1;
typedef struct struct1 structarray[10];

struct union1 {
    char *word;
    int count;
    struct struct1 *left;
    struct struct1 *right;
    union {
        int ival;
        float fval;
        char *pval;
    } uval;
    int field1 : 2;
    unsigned int field2 : 3;
};

struct struct2 {
    char *word;
    int count;
    char name[10];
};

struct struct6 {
    int x;
    struct struct7 {
        char *word;
        int count;
    } vstruct7;
    int y;
};

struct abc {
    int x;
    int y;
};

union tunion {
    int z1;
    short z2;
    char z3;
    struct abc z4;
};

struct shortrecord {
    short x;
    short y;
};

// Six words; bit-fields fill each container from its most significant bit. The
// unnamed members spell out the bits that belong to no member.
struct bfield {
    int a : 1;
    int b : 2;
    int c : 3;
    int d : 7;
    int e : 8;
    int : 11;
    int f : 15;
    int g : 1;
    int h : 15;
    int i : 1;
    int j : 16;
    unsigned int k : 1;
    unsigned int l : 2;
    unsigned int : 13;
    unsigned int m : 16;
    unsigned int : 16;
    long n;
    char o;
    int p : 15;
    int : 1;
    char q : 6;
    char r : 1;
    char : 1;
};

typedef char undefarray[];
typedef undefarray *undefptr;

// The debugger's view depends on these; a change of ABI flags would break it.
_Static_assert(sizeof(enum enumtyp) == 1, "enumerations must be one byte");
_Static_assert(sizeof(struct struct1) == 20, "struct1 is four words and a bit-field word");
_Static_assert(sizeof(struct bfield) == 24, "bfield is six words");
_Static_assert(sizeof(union tunion) == sizeof(struct abc), "tunion is as large as z4");

// ---------------------------------------------------------------------------
// File-scope variables

const char cstr1[17] = "Constant String1";
char defaultstring[5] = "test";
static int mstatic1;
static int mstatic2;
static int mcount;
static int period = 1000;
short plot1 = -15000;
short plot2;
float vfloat = 1.0f;
double vdouble = 1.0;
tdef1 vtdef1;
tdef2 vtdef2;
struct vstruct1_s vstruct1;
char vchar;
short vshort;
int vint = 1;
long vlong;
char *vpchar;
short *vpshort;
int *vpint;
long *vplong;
unsigned char vuchar;
unsigned short vushort;
unsigned int vuint;
unsigned long vulong;
unsigned char *vpuchar;
unsigned short *vpushort;
unsigned int *vpuint;
unsigned long *vpulong;
unsigned char **vppuchar;
unsigned short **vppushort;
unsigned int **vppuint;
unsigned long **vppulong;
unsigned long ***vpppulong;
unsigned long ****vppppulong;
int varray[10];
tarray vtarray;
char vdarray[5];
char vdiarray[5] = "abcd";
char vdblarray[5][6];
char vtriplearray[2][3][4];
strtype1 ast;
strtype1 pLinkedListBuf[5];
structarray stra1;
struct struct4 stra2[5][5];
struct union1 aun;
struct struct2 str2;
struct struct6 str6;
struct abc def;
union tunion vunion;
enum enumtyp enumvar;
int (*funcptr)(void);
struct bfield vbfield;
static short sinewave[630];
struct shortrecord vshortrecord;
union {
    unsigned char b[4];
    unsigned short w[2];
    unsigned long l[1];
} datas;
// Initialised data although null: a hook placed here before the start survives
// the clearing of zero-initialised storage.
void (*monHook)(void) __attribute__((section(".data.monHook"))) = 0;
extern void (*watchdogTrigger)(void);   // defined by the start-up
char flags[19];

// ---------------------------------------------------------------------------
// Storage classes and scopes

__attribute__((used)) void func0(void)
{
}

static void func1(int *intptr)
{
    *intptr = *intptr + 1;
}

void func2(void)
{
    int autovar;
    register int regvar;
    static int fstatic = 44;
    static int fstatic2;

    autovar = regvar = fstatic;
    autovar = autovar + 1;
    func1(&autovar);
    func1(&fstatic);
    for (regvar = 0; regvar < 5; regvar++)
        mstatic1 = mstatic1 + autovar * regvar;
    fstatic = fstatic + mstatic1;
    fstatic2 = fstatic * 2;
    if (mcount >= 500)
        func1(&fstatic2);
}

void func2a(void)
{
    char autovar;
    register char regvar;

    regvar = mstatic1;
    autovar = regvar;
    autovar = autovar + 1;
    for (regvar = 0; regvar <= 4; regvar++)
        vchar = vchar + autovar * regvar;
}

void func2b(void)
{
    long autovar;
    register long regvar;

    regvar = mstatic1;
    autovar = regvar;
    autovar = autovar + 1;
    for (regvar = 0; regvar <= 4; regvar++)
        vlong = vlong + autovar * regvar;
}

void func2c(void)
{
    double autovar;
    register double regvar;

    regvar = mstatic1;
    autovar = regvar;
    autovar = autovar + 1.0;
    for (regvar = 0.0; regvar < 5.0; regvar = regvar + 1.0)
        vdouble = autovar * regvar + vdouble;
}

void func2d(void)
{
    short autovar;
    register short regvar;

    regvar = mstatic1;
    autovar = regvar;
    autovar = autovar + 1;
    for (regvar = 0; regvar <= 4; regvar++)
        vlong = vlong + autovar * regvar;
}

static int *func9(void)
{
    static int stat1;
    register int reg1;
    int auto1;

    auto1 = stat1;
    for (reg1 = 0; reg1 < 2; reg1++) {
        static int stat2;
        register int reg2;
        int auto2;

        auto2 = stat2;
        for (reg2 = 0; reg2 < reg1; reg2++) {
            func1(&stat1);
            func1(&auto1);
            func1(&stat2);
            func1(&auto2);
        }
    }
    return &stat1;
}

// More register variables than the processor has registers: the counters share
// r4, the sum stays apart in r5.
int func10(void)
{
    register int i asm("r4");
    register int v1 asm("r4");
    register int v2 asm("r4");
    register int v3 asm("r4");
    register int v4 asm("r4");
    register int v5 asm("r4");
    register int v6 asm("r4");
    register int v7 asm("r4");
    register int v8 asm("r4");
    register int v9 asm("r4");
    register int v10 asm("r4");
    register int v11 asm("r4");
    register int v12 asm("r4");
    register int v13 asm("r4");
    register int v14 asm("r4");
    register int v15 asm("r4");
    register int v16 asm("r4");
    register int v17 asm("r5");

    v17 = 0;
    for (i = 0; i <= 2; i++)
        v17 = v17 + i;
    for (v1 = 0; v1 <= 2; v1++)
        v17 = v17 + v1;
    for (v2 = 0; v2 <= 2; v2++)
        v17 = v17 + v2;
    for (v3 = 0; v3 <= 2; v3++)
        v17 = v17 + v3;
    for (v4 = 0; v4 <= 2; v4++)
        v17 = v17 + v4;
    for (v5 = 0; v5 <= 2; v5++)
        v17 = v17 + v5;
    for (v6 = 0; v6 <= 2; v6++)
        v17 = v17 + v6;
    for (v7 = 0; v7 <= 2; v7++)
        v17 = v17 + v7;
    for (v8 = 0; v8 <= 2; v8++)
        v17 = v17 + v8;
    for (v9 = 0; v9 <= 2; v9++)
        v17 = v17 + v9;
    for (v10 = 0; v10 <= 2; v10++)
        v17 = v17 + v10;
    for (v11 = 0; v11 <= 2; v11++)
        v17 = v17 + v11;
    for (v12 = 0; v12 <= 2; v12++)
        v17 = v17 + v12;
    for (v13 = 0; v13 <= 2; v13++)
        v17 = v17 + v13;
    for (v14 = 0; v14 <= 2; v14++)
        v17 = v17 + v14;
    for (v15 = 0; v15 <= 2; v15++)
        v17 = v17 + v15;
    for (v16 = 0; v16 <= 2; v16++)
        v17 = v17 + v16;
    i = v17;
    for (i = 0; i <= 2; i++)
        v17 = v17 + i;
    for (v1 = 0; v1 <= 2; v1++)
        v17 = v17 + v1;
    for (v2 = 0; v2 <= 2; v2++)
        v17 = v17 + v2;
    for (v3 = 0; v3 <= 2; v3++)
        v17 = v17 + v3;
    for (v4 = 0; v4 <= 2; v4++)
        v17 = v17 + v4;
    for (v5 = 0; v5 <= 2; v5++)
        v17 = v17 + v5;
    for (v6 = 0; v6 <= 2; v6++)
        v17 = v17 + v6;
    for (v7 = 0; v7 <= 2; v7++)
        v17 = v17 + v7;
    for (v8 = 0; v8 <= 2; v8++)
        v17 = v17 + v8;
    for (v9 = 0; v9 <= 2; v9++)
        v17 = v17 + v9;
    for (v10 = 0; v10 <= 2; v10++)
        v17 = v17 + v10;
    for (v11 = 0; v11 <= 2; v11++)
        v17 = v17 + v11;
    for (v12 = 0; v12 <= 2; v12++)
        v17 = v17 + v12;
    for (v13 = 0; v13 <= 2; v13++)
        v17 = v17 + v13;
    for (v14 = 0; v14 <= 2; v14++)
        v17 = v17 + v14;
    for (v15 = 0; v15 <= 2; v15++)
        v17 = v17 + v15;
    return v17;
}

// ---------------------------------------------------------------------------
// Arguments and results

static int func3(void)
{
    return 5;
}

struct struct1 func4(struct struct1 str)
{
    str.count = str.count + 1;
    return str;
}

int func5(int a, char b, long c)
{
    return b * c + a;
}

float func6(float a, float b)
{
    vfloat = 1.0f;
    vfloat = -1.0f;
    vfloat = 10.0f;
    vfloat = 1.6f;
    return a * b;
}

double func7(double a, double b)
{
    vdouble = 1.0;
    vdouble = -1.0;
    vdouble = 10.0;
    vdouble = 1.6;
    return a * b;
}

int func11(int x)
{
    switch (x) {
    case 1:
    case 4:
        x = x + 1;
        x = x * 2;
        return x * x;
    case 2:
    case 6:
        return x + x;
    case 3:
        return 0;
    default:
        return x;
    }
}

__attribute__((used)) void func12(undefptr ptr)
{
    (*ptr)[0] = 1;
}

int func13(int a, int c, int e)
{
    int b;
    int d;
    int f;

    b = a + c + e;
    d = b + a;
    f = d * b;
    if (e > 0)
        c += func13(b, d, e - 1);
    return c + e + f;
}

int func14(char x1)
{
    return x1 * 2;
}

int func15(short x1)
{
    return x1 * 2;
}

int func16(long x1)
{
    return x1 * 2;
}

int func17(short x1, short x2)
{
    return x1 * x2;
}

int func18(short x1, long x2)
{
    return x1 * x2;
}

int func19(long x1, short x2)
{
    return x1 * x2;
}

int func20(short x1, short x2, short x3)
{
    return x1 * x2 * x3;
}

int func21(long x1, short x2, short x3)
{
    return x1 * x2 * x3;
}

int func22(short x1, long x2, short x3)
{
    return x1 * x2 * x3;
}

int func23(short x1, short x2, long x3)
{
    return x1 * x2 * x3;
}

char func24(void)
{
    return 55;
}

long func25(void)
{
    return 12345678;
}

char *func26(void)
{
    static char x1[] = "Babel Fish";

    return x1;
}

__attribute__((used)) struct struct1 func27(short x1, short x2)
{
    ast.count = x1 * x2;
    return ast;
}

struct shortrecord func28(struct shortrecord x)
{
    x.x = x.x + 1;
    x.y = x.x + 1;
    return x;
}

// Conditionally executed instructions for the debugger to step through: no branch.
// MUL's Rd must differ from its first operand on ARMv4T, hence arg1 first.
static int test_cond_instr(int arg1, int arg2)
{
    int result;

    asm("subs   %0, %1, %2\n\t"       // result <- arg1 - arg2, flags set
        "mulne  %0, %1, %0\n\t"       // result <- arg1 * difference
        "addne  %0, %0, #42\n\t"
        "movne  %0, %0, asr #1\n\t"
        "moveq  %0, #0"               // equal arguments give 0
        : "=&r"(result)
        : "r"(arg1), "r"(arg2)
        : "cc");
    return result;
}

// ---------------------------------------------------------------------------
// Bit-field writer: one member per statement, first 1, then -1 (all bits set).
// Truncating -1 to an unsigned member's width is the point here, not a slip.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverflow"
void func8(void)
{
    vbfield.a = 1;
    vbfield.b = 1;
    vbfield.c = 1;
    vbfield.d = 1;
    vbfield.e = 1;
    vbfield.f = 1;
    vbfield.g = 1;
    vbfield.h = 1;
    vbfield.i = 1;
    vbfield.j = 1;
    vbfield.k = 1;
    vbfield.l = 1;
    vbfield.m = 1;
    vbfield.n = 1;
    vbfield.o = 1;
    vbfield.p = 1;
    vbfield.q = 1;
    vbfield.r = 1;
    vbfield.a = -1;
    vbfield.b = -1;
    vbfield.c = -1;
    vbfield.d = -1;
    vbfield.e = -1;
    vbfield.f = -1;
    vbfield.g = -1;
    vbfield.h = -1;
    vbfield.i = -1;
    vbfield.j = -1;
    vbfield.k = -1;
    vbfield.l = -1;
    vbfield.m = -1;
    vbfield.n = -1;
    vbfield.o = -1;
    vbfield.p = -1;
    vbfield.q = -1;
    vbfield.r = -1;
}
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Sine table: a damped wave in integer arithmetic only.

// Fifth-order Taylor sine at 0.1 radian per step, period 64 steps, scaled so that
// the quarter wave peaks at 23548.
int int_sin(unsigned int x)
{
    int sign;

    sign = 1;
    if ((x & 0x20) != 0)
        sign = -1;
    x = x & 0x1f;
    if ((x & 0x10) != 0 && (x & 0x0f) != 0)
        x = 0x10 - (x & 0x0f);
    return sign * (int)((1200000 * x - 2000 * x * x * x + x * x * x * x * x) >> 9);
}

// Each half-wave of 32 entries is divided by its number plus one.
void func_sin(void)
{
    int x;

    for (x = 0; x < 628; x++)
        sinewave[x] = int_sin(x) / (x / 32 + 1);
}

// ---------------------------------------------------------------------------
// Prime sieve over the odd numbers 3 to 39: entry i stands for 2i + 3.

static int sieve(void)
{
    register int i, prime, k;   // one declaration: all three live in registers
    int count;

    count = 0;
    for (i = 0; i <= 18; i++)
        flags[i] = TRUE;
    for (i = 0; i <= 18; i++) {
        if (flags[i] == FALSE)
            continue;
        prime = i + i + 3;
        k = i + prime;
        while (k <= 18) {
            flags[k] = FALSE;
            k = k + prime;
        }
        count = count + 1;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Linked list: the head ast, then the five nodes, linked both ways.

void init_linked_list(void)
{
    static const char *text[7] = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"
    };
    int i = 0;
    const int last = 4;

    ast.left = &pLinkedListBuf[0];
    ast.right = 0;
    ast.count = 0;
    ast.word = 0;
    for (; i <= last; i++) {
        pLinkedListBuf[i].left = (i == last) ? 0 : &pLinkedListBuf[i + 1];
        pLinkedListBuf[i].right = (i == 0) ? &ast : &pLinkedListBuf[i - 1];
        pLinkedListBuf[i].count = i;
        pLinkedListBuf[i].word = text[i % 7];
    }
}

// ---------------------------------------------------------------------------
// Text encoder: the vowels go round one cycle, a -> e -> i -> o -> u -> a, so a
// text comes back after five passes. Case is kept; other bytes stay.

static char subst(char c)
{
    switch (c) {
    case 'a':
        return 'e';
    case 'e':
        return 'i';
    case 'i':
        return 'o';
    case 'o':
        return 'u';
    case 'u':
        return 'a';
    default:
        return c;
    }
}

static char *encode(char *str)
{
    int i;

    i = 0;
    while (str[i] != 0) {
        char c = str[i];

        if (c >= 'A' && c <= 'Z') {
            c = c + 0x20;   // to lower case, through the substitution, and back
            c = subst(c);
            c = c - 0x20;
        } else {
            c = subst(c);
        }
        str[i] = c;
        i = i + 1;
    }
    return str;
}

// ---------------------------------------------------------------------------
// Main loop

int main(void)
{
    int j;
    short inc;
    short sign;
    char *p;

    func_sin();
    // The instruction after the call of func_sin heads every pass.
    do {
        if (monHook != 0)
            monHook();
        if (watchdogTrigger != 0)
            watchdogTrigger();
        mstatic1 = 12;
        mstatic2 = 34;
        mcount = mcount + 1;
        // Plot signals: a triangle wave and a square wave of `period` passes.
        inc = 60000 / period;
        sign = (mcount % period < period / 2) ? 1 : -1;
        plot1 = plot1 + sign * inc;
        plot2 = sign * 25000;
        vtriplearray[0][0][0] = 1;
        vtriplearray[1][0][0] = 2;
        vtriplearray[0][1][0] = 3;
        vtriplearray[0][0][1] = 4;
        func2();
        func2a();
        func2b();
        func2c();
        func2d();
        funcptr = 0;
        funcptr = func3;
        init_linked_list();
        ast.count = 12345;
        ast.field1 = mstatic2 + 1;
        ast.field2 = 2;
        ast = func4(ast);
        j = funcptr();
start:
        j = func5(j, 2, 3);
        if (j == 0)
            goto start;
        enumvar = enumx;
        vfloat = 2.0f;
        func6(vfloat, 3.0f);
        vdouble = 2.0;
        func7(vdouble, 3.0);
        func8();
        func9();
        func10();
        func11(5);
        func13(1, 2, 3);
        func14(55);
        func15(55);
        func16(55);
        func17(44, 55);
        func18(44, 55);
        func19(44, 55);
        func20(33, 44, 55);
        func21(33, 44, 55);
        func22(33, 44, 55);
        func23(33, 44, 55);
        j = func24();
        vlong = func25();
        p = func26();
        vshortrecord = func28(vshortrecord);
        encode(p);
        sieve();
        mstatic1 = test_cond_instr(14, 14);
        mstatic2 = test_cond_instr(78, 55);
        datas.b[0] = 0x12;
        datas.b[1] = 0x12;
        datas.b[2] = 0x12;
        datas.b[3] = p[0];
        datas.w[0] = 0x1234;
        datas.w[1] = 0x1234;
        datas.l[0] = 0x12345678;
        datas.b[0] = 0x11;
        datas.b[1] = 0x11;
        datas.b[2] = 0x11;
        datas.b[3] = 0x11;
        datas.w[0] = 0x1122;
        datas.w[1] = 0x1122;
        datas.l[0] = 0x11223344;
    } while (vint != 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Second core: counts for ever. No frame and no stack; its statics are reached
// relative to the code, so it needs no address word that the start-up adjusts.

__attribute__((optimize("omit-frame-pointer"))) int background(void)
{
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
