// notepad <file>: the stand-in of the system's text editor prints the file it is given,
// so that a program opening a readme shows what the user would read.
#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: notepad <file>\n", stderr);
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "notepad: cannot open %s\n", argv[1]);
        return 2;
    }
    std::cout << in.rdbuf();
    std::cout.flush();
    return std::cout ? 0 : 3;
}
