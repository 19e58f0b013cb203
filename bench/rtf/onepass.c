/* The floor for compare.sh: read the file once and count its braces, so the
   pass cannot be optimised away. Nothing else. */
#include <stdio.h>

int main(int argc, char **argv)
{
    static unsigned char buffer[1 << 16];
    unsigned long braces = 0;
    size_t n;
    FILE *file;
    if (argc != 2 || !(file = fopen(argv[1], "rb"))) {
        fputs("usage: rtf-onepass FILE\n", stderr);
        return 1;
    }
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (size_t i = 0; i < n; ++i)
            braces += buffer[i] == '{';
    }
    fclose(file);
    printf("%lu\n", braces);
    return 0;
}
