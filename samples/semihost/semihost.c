/* Semihosting sample: asks the host for console and file services and
 * reports every result on the console, so that two semihosting hosts can be
 * compared line by line. */
#include "../common/semihosting.h"

#include <stdint.h>

/* Which checks run besides those whose results every semihosting host
 * shares (the program as QEMU runs it). The debugger's tests set the bits
 * before they run the program:
 *   CHECK_POLICY   host files confined to the root folder, operations that
 *                  touch the host declined (the debugger's own policy);
 *   CHECK_INPUT    console input, which needs someone to type;
 *   CHECK_APPEND   modes "a" and "a+" write at the end of the file. */
enum { CHECK_POLICY = 1, CHECK_INPUT = 2, CHECK_APPEND = 4 };
/* Volatile makes main read this from memory, so a value stored from outside takes effect instead
   of the compiler folding the tests to the initial zero. */
volatile uint32_t g_checks = 0;

static uint32_t StrLen(const char *s)
{
    uint32_t n = 0;
    while (s[n])
        n++;
    return n;
}

static void Print(const char *s)
{
    SemiCall(SYS_WRITE0, (uintptr_t)s);
}

static void PrintNum(int32_t v)
{
    /* Sized for the longest value: -2147483648 takes 11 characters plus the terminator. */
    char text[12];
    char *p = text + sizeof text;
    /* Negating in unsigned arithmetic avoids signed overflow: the lowest int32_t becomes
       2147483648. */
    uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    *--p = 0;
    /* Digits come out lowest first, so the text is filled from its end: -42 stores 2, then 4, then
       the sign. Testing after the body makes zero print as one digit. */
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *--p = '-';
    Print(p);
}

static void Report(const char *what, int32_t value)
{
    Print(what);
    Print(" = ");
    PrintNum(value);
    Print("\n");
}

static int32_t Open(const char *name, uint32_t mode)
{
    /* The host expects the name's length without its terminator as the third word. */
    uint32_t block[3] = {(uint32_t)(uintptr_t)name, mode, StrLen(name)};
    return SemiCall(SYS_OPEN, (uintptr_t)block);
}

static int32_t Close(int32_t handle)
{
    uint32_t block[1] = {(uint32_t)handle};
    return SemiCall(SYS_CLOSE, (uintptr_t)block);
}

/* Returns the number of bytes not written, so 0 means complete success. */
static int32_t Write(int32_t handle, const void *data, uint32_t n)
{
    uint32_t block[3] = {(uint32_t)handle, (uint32_t)(uintptr_t)data, n};
    return SemiCall(SYS_WRITE, (uintptr_t)block);
}

/* Returns the number of bytes not read: 0 when the request was filled, n at end of file. */
static int32_t Read(int32_t handle, void *data, uint32_t n)
{
    uint32_t block[3] = {(uint32_t)handle, (uint32_t)(uintptr_t)data, n};
    return SemiCall(SYS_READ, (uintptr_t)block);
}

static int32_t Seek(int32_t handle, uint32_t pos)
{
    uint32_t block[2] = {(uint32_t)handle, pos};
    return SemiCall(SYS_SEEK, (uintptr_t)block);
}

static int32_t OneWordCall(uint32_t op, int32_t handle)
{
    uint32_t block[1] = {(uint32_t)handle};
    return SemiCall(op, (uintptr_t)block);
}

/* Reads n bytes at the file's position and prints them as one line. */
static void PrintRead(const char *what, int32_t handle, uint32_t n)
{
    /* A full read puts the terminator at buf[n], so n must stay below 40. */
    char buf[40];
    int32_t left = Read(handle, buf, n);
    Report(what, left);
    /* Turns the count left into the text's end: asking for 20 with 6 available leaves 14, so the
       terminator goes at 6. A result outside 0 to n, such as -1, gives an empty text. */
    buf[left >= 0 && (uint32_t)left <= n ? n - (uint32_t)left : 0] = 0;
    Print("text: ");
    Print(buf);
    Print("|\n");
}

static void FileChecks(void)
{
    int32_t f = Open("sh_out.txt", 4);
    /* Only success is printed, because handle numbers may differ between hosts. */
    Report("open w", f >= 0);
    Report("istty file", OneWordCall(SYS_ISTTY, f));
    Report("write", Write(f, "hello world\n", 12));
    Report("flen", OneWordCall(SYS_FLEN, f));
    Report("close", Close(f));

    f = Open("sh_out.txt", 0);
    Report("open r", f >= 0);
    PrintRead("read 5 left", f, 5);
    /* Skips "hello " so that the next read gets the last 6 of the file's 12 bytes and stops short. */
    Report("seek 6", Seek(f, 6));
    PrintRead("read 20 left", f, 20);
    PrintRead("read at end left", f, 8);
    Close(f);

    Report("open missing", Open("sh_missing.txt", 0));
    Report("errno missing", SemiCall(SYS_ERRNO, 0));

    /* "r+" overwrites in place. */
    f = Open("sh_out.txt", 2);
    Report("write r+", Write(f, "HELLO", 5));
    Close(f);
    f = Open("sh_new.bin", 5);
    /* The length is given explicitly because the data holds a zero byte, where StrLen would stop
       at 2. */
    Report("write wb", Write(f, "\x01\x02\x00\xff", 4));
    Close(f);

    Report("close bad handle", Close(12345));
    Report("errno bad handle", SemiCall(SYS_ERRNO, 0));
}

/* "a" and "a+" add at the end whatever the position; "a+" reads where it seeks. */
static void AppendChecks(void)
{
    /* Mode 4 truncates, so earlier runs don't affect the length reported at the end. */
    int32_t f = Open("sh_append.txt", 4);
    Write(f, "first\n", 6);
    Close(f);
    f = Open("sh_append.txt", 8);
    Report("write a", Write(f, "line2\n", 6));
    Close(f);
    f = Open("sh_append.txt", 11);
    Report("write a+", Write(f, "line3\n", 6));
    Report("seek a+", Seek(f, 0));
    PrintRead("read a+ left", f, 5);
    Report("write a+ after seek", Write(f, "line4\n", 6));
    /* Four writes of 6 bytes make 24 if each one was appended; a write at the position left by the
       read would give less. */
    Report("flen a+", OneWordCall(SYS_FLEN, f));
    Close(f);
}

static void ConsoleChecks(void)
{
    /* The special name ":tt" means the console: a write mode opens its output, a read mode its
       input. */
    int32_t tt = Open(":tt", 4);
    Report("open tt", tt != -1);
    Report("istty tt", OneWordCall(SYS_ISTTY, tt));
    Report("write tt", Write(tt, "via tt\n", 7));
}

static void ConsoleInputChecks(void)
{
    Print("type a character\n");
    Report("readc", SemiCall(SYS_READC, 0));
    Print("type a line\n");
    int32_t in = Open(":tt", 0);
    PrintRead("read tt left", in, 16);
}

static void ClockChecks(void)
{
    int32_t c1 = SemiCall(SYS_CLOCK, 0);
    /* The volatile counter keeps this empty delay loop from being optimised away. */
    for (volatile int i = 0; i < 20000; i++) {
    }
    int32_t c2 = SemiCall(SYS_CLOCK, 0);
    /* The clock counts hundredths of a second, so the upper bound is one hour. Only the verdict is
       printed, as the readings vary between runs. */
    Report("clock ok", c1 >= 0 && c2 >= c1 && c2 < 100 * 60 * 60);
    uint32_t t = (uint32_t)SemiCall(SYS_TIME, 0);
    Report("time ok", t > 1600000000u);
}

static void PolicyChecks(void)
{
    Report("open absolute", Open("/tmp/sh_escape.txt", 4));
    Report("open parent", Open("../sh_escape.txt", 4));
    /* Enters sub, returns to the root, then climbs above it, so checking only the start of the
       path would not catch it. */
    Report("open parent inside", Open("sub/../../sh_escape.txt", 4));
    Report("open backslash parent", Open("sub\\..\\..\\sh_escape.txt", 4));
    Report("open link out", Open("link_out/sh_escape.txt", 4));
    int32_t f = Open("link_in/sh_in.txt", 4);
    Report("open link in", f >= 0);
    Write(f, "inside\n", 7);
    Close(f);

    const char *name = "sh_out.txt";
    uint32_t nameBlock[2] = {(uint32_t)(uintptr_t)name, StrLen(name)};
    Report("remove", SemiCall(SYS_REMOVE, (uintptr_t)nameBlock));
    uint32_t renameBlock[4] = {(uint32_t)(uintptr_t)name, StrLen(name), (uint32_t)(uintptr_t)"x.txt", 5};
    Report("rename", SemiCall(SYS_RENAME, (uintptr_t)renameBlock));
    char tmp[32];
    uint32_t tmpBlock[3] = {(uint32_t)(uintptr_t)tmp, 1, sizeof tmp};
    Report("tmpnam", SemiCall(SYS_TMPNAM, (uintptr_t)tmpBlock));
    const char *cmd = "touch sh_system.txt";
    uint32_t cmdBlock[2] = {(uint32_t)(uintptr_t)cmd, StrLen(cmd)};
    Report("system", SemiCall(SYS_SYSTEM, (uintptr_t)cmdBlock));

    /* Non-zero seeds show whether the host wrote the block: left untouched, the words combine to
       7, while four zeros give 0. */
    uint32_t heap[4] = {1, 2, 3, 4};
    uint32_t heapBlock[1] = {(uint32_t)(uintptr_t)heap};
    Report("heapinfo", SemiCall(SYS_HEAPINFO, (uintptr_t)heapBlock));
    Report("heap words", (int32_t)(heap[0] | heap[1] | heap[2] | heap[3]));
    char cmdline[64];
    /* The second word goes in as the buffer's size and comes back as the command line's length. */
    uint32_t lineBlock[2] = {(uint32_t)(uintptr_t)cmdline, sizeof cmdline};
    Report("cmdline", SemiCall(SYS_GET_CMDLINE, (uintptr_t)lineBlock));
    /* The size test comes first: if the host leaves the word at 64, StrLen never scans the
       unfilled buffer. */
    Report("cmdline length ok", lineBlock[1] < sizeof cmdline && StrLen(cmdline) == lineBlock[1]);
    Report("iserror", OneWordCall(SYS_ISERROR, -1));
    Report("elapsed", SemiCall(SYS_ELAPSED, 0));
    Report("tickfreq", SemiCall(SYS_TICKFREQ, 0));
}

int main(void)
{
    /* This call takes a pointer to one character, not the character itself; the next line prints
       the rest of the word. */
    SemiCall(SYS_WRITEC, (uintptr_t)"S");
    Print("emihosting sample\n");
    ConsoleChecks();
    FileChecks();
    ClockChecks();
    if (g_checks & CHECK_INPUT)
        ConsoleInputChecks();
    if (g_checks & CHECK_APPEND)
        AppendChecks();
    /* Must follow FileChecks, which creates the sh_out.txt that the remove and rename requests
       name. */
    if (g_checks & CHECK_POLICY)
        PolicyChecks();
    Print("done\n");
    SemiCall(SYS_EXIT, ADP_STOPPED_APPLICATION_EXIT);
    /* Keeps main from returning if the host resumes the program after the exit request. */
    for (;;) {
    }
}
