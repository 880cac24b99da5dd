/* Exports the script bridge tests call through DLLObject. */
#include <string.h>

int add3(int a, int b, int c) { return a + b + c; }

/* Both values must arrive whole: 7 and 2.5 give 725. */
int mix(int a, double d) { return a * 100 + (int)(d * 10); }

/* Ten arguments: the last four travel on the stack. */
int sum10(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j) {
    return a + b + c + d + e + f + g + h + i + j;
}

int byte_length(const char* text) { return text ? (int)strlen(text) : -2; }

int is_null(const void* pointer) { return pointer == 0; }

/* Writes 1, 2, 3, ... into the block. */
int fill(unsigned char* block, int length) {
    for (int i = 0; i < length; ++i) block[i] = (unsigned char)(i + 1);
    return length;
}

int minus_one(void) { return -1; }
