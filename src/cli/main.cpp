#include <cstdio>

int main() {
    std::fputs("usage: gelmira-cli [--home DIR] COMMAND\n", stderr);
    return 1;
}
