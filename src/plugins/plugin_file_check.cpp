/*
 * Decides whether a file may go on to be loaded as a plugin by reading its ELF headers, without
 * mapping or running it. CheckPluginFile tests the file kind, the ELF identity and machine, the
 * object type, then the bounds of the program headers and of the segments they describe. The first
 * failure ends it through Refuse, which sets the error text and supplies the code; 0 means it
 * passed.
 */
#include "plugins/plugin_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/errors/error_state.h"

namespace {

#if UINTPTR_MAX == UINT64_MAX
using vcElfHeader = Elf64_Ehdr;
using vcElfProgramHeader = Elf64_Phdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using vcElfHeader = Elf32_Ehdr;
using vcElfProgramHeader = Elf32_Phdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif

#if defined(__x86_64__)
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kElfMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kElfMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kElfMachine = EM_PPC64;
#else
#error "the ELF machine of this host is not known"
#endif

// Closes the descriptor on the many early returns of CheckPluginFile.
struct vcFd {
    int fd = -1;
    ~vcFd() {
        if (fd >= 0) close(fd);
    }
};

vcErrorCode Refuse(const char* shown, const char* why) {
    std::string text = std::string(shown) + ": " + why;
    SetErrorString(text.c_str());
    return ERR_DLOPEN;
}

// pread may deliver less than asked, so the loop goes on until the size is met; end of file or an
// error gives false.
bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        out += n, size -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
    }
    return true;
}

// True when [offset, offset + size) lies inside a file of `fileSize` bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    // Subtracting after the first test avoids offset + size, which could wrap: with offset 2^64 -
    // 16 and size 32 the sum would be 16 and look valid.
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

vcErrorCode CheckPluginFile(const char* hostPath, const char* shown) {
    struct stat st {};
    if (stat(hostPath, &st) != 0) return Refuse(shown, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Refuse(shown, "not a regular file");
    vcFd file;
    // O_NONBLOCK: a file swapped for a FIFO since the stat never blocks.
    file.fd = open(hostPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) return Refuse(shown, std::strerror(errno));
    // Tested again on the open descriptor, because the path may name another file by now; the size
    // used below also comes from this call.
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(shown, "not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);

    vcElfHeader header;
    if (!ReadAt(file.fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return Refuse(shown, "not an ELF file");
    if (header.e_ident[EI_CLASS] != kElfClass || header.e_ident[EI_DATA] != kElfData ||
        header.e_machine != kElfMachine)
        return Refuse(shown, "not made for this machine");
    if (header.e_type != ET_DYN) return Refuse(shown, "not a shared object");
    if (header.e_phentsize != sizeof(vcElfProgramHeader) || header.e_phnum == 0 ||
        !Inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(vcElfProgramHeader), size))
        return Refuse(shown, "program headers outside the file");
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        vcElfProgramHeader ph;
        if (!ReadAt(file.fd, &ph, sizeof ph, header.e_phoff + uint64_t(i) * sizeof ph))
            return Refuse(shown, "program headers outside the file");
        // A segment's memory may exceed its file part, the rest being zero-filled, but not the
        // reverse. Touching a mapped page wholly past the end of a cut-off file raises SIGBUS
        // instead of giving a loader error.
        if (ph.p_type == PT_LOAD && (!Inside(ph.p_offset, ph.p_filesz, size) || ph.p_filesz > ph.p_memsz))
            return Refuse(shown, "file is truncated");
    }
    return 0;
}
