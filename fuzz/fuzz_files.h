// The fuzz input as a real file, for code that opens files by name
// (":::memory" names are refused to it, as they are to scripts). One
// private directory per process, removed at its end.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzfiles {

class InputDir {
public:
    InputDir() {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = std::string(base) + "/vcfuzz.XXXXXX";
        if (!mkdtemp(path_.data())) path_ = base;
    }
    ~InputDir() {
        for (const std::string& name : made_) unlink(name.c_str());
        rmdir(path_.c_str());
    }
    // Writes the bytes to `name` in the directory; its path.
    std::string Write(const uint8_t* data, size_t size, const std::string& name) {
        const std::string file = path_ + "/" + name;
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        Remember(file);
        return file;
    }
    // A path in the directory for a file the code under test makes.
    std::string Path(const std::string& name) {
        const std::string file = path_ + "/" + name;
        Remember(file);
        return file;
    }

private:
    void Remember(const std::string& file) {
        for (const std::string& known : made_)
            if (known == file) return;
        made_.push_back(file);
    }
    std::string path_;
    std::vector<std::string> made_;
};

inline InputDir& Dir() {
    static InputDir dir;
    return dir;
}

inline std::string WriteInput(const uint8_t* data, size_t size, const std::string& name = "input") {
    return Dir().Write(data, size, name);
}

}  // namespace fuzzfiles
