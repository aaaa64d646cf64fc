// Player entry point.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc < 2) {
        std::fputs("Usage: vellacort [options] applet.vca\n", stdout);
        return 0;
    }
    std::fputs("Usage: vellacort [options] applet.vca\n", stdout);
    return 0;
}
