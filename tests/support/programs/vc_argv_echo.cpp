// A program for tests that start programs: it appends its pid and argument
// vector to the file named by VC_ARGV_ECHO_LOG, writes one line to standard
// output and one to standard error, sleeps VC_ARGV_ECHO_SLEEP_MS and exits
// with VC_ARGV_ECHO_EXIT. With VC_ARGV_ECHO_FDS set the record also lists
// the descriptors it inherited. Linked under other names (xdg-open, tool.EXE) it
// stands in for those programs.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("VC_ARGV_ECHO_LOG")) {
        // One record, one write: starts that overlap do not interleave.
        std::string record = "pid " + std::to_string(getpid()) + "\n";
        for (int i = 0; i < argc; ++i) record += "arg " + std::string(argv[i]) + "\n";
        if (std::getenv("VC_ARGV_ECHO_FDS")) {
            if (DIR* fds = opendir("/proc/self/fd")) {
                while (dirent* e = readdir(fds))
                    if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(fds))
                        record += "fd " + std::string(e->d_name) + "\n";
                closedir(fds);
            }
        }
        record += "end\n";
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, record.data(), record.size()) < 0) return 3;
            close(fd);
        }
    }
    std::printf("out %d\n", argc);
    std::fflush(stdout);
    std::fprintf(stderr, "err %d\n", argc);
    if (const char* ms = std::getenv("VC_ARGV_ECHO_SLEEP_MS")) usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
    const char* status = std::getenv("VC_ARGV_ECHO_EXIT");
    return status ? std::atoi(status) : 0;
}
