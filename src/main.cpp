// Player entry point.
#include "core/startup/run_player.h"

int main(int argc, char** argv) {
    // Both addresses stay valid throughout RunPlayer, as main's parameters outlive it.
    GetRunState()->argcPointer = &argc;
    GetRunState()->argvPointer = &argv;
    return RunPlayer(argc, argv);
}
