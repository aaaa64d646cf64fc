// Expected bytes made independently: Debian's own python3 (never another one
// earlier on PATH) runs a small program and its standard output comes back.
#pragma once

#include <string>
#include <vector>

namespace vctest {

constexpr const char* kDebianPython = "/usr/bin/python3";

// Runs `python3 -c program args...`; fails the current test when it does not
// exit with 0. The output as raw bytes.
std::string RunPython(const std::string& program, const std::vector<std::string>& args = {});

// The bytes of a Python bytes expression, such as "struct.pack('>i', -1)";
// the modules struct, zlib, gzip, base64, hashlib and math are imported.
std::string PythonBytes(const std::string& expression);
// The same for many expressions in one run of python3, in order.
std::vector<std::string> PythonBytesList(const std::vector<std::string>& expressions);

}  // namespace vctest
