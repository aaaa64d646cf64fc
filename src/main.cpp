// Player entry point.
#include "core/run_player.h"

int main(int argc, char** argv) {
    GetRunState()->argcPointer = &argc;
    GetRunState()->argvPointer = &argv;
    return RunPlayer(argc, argv);
}
