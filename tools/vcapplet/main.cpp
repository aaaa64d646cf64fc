// vcapplet: writes a Vellacort applet (".vca").
//
//   vcapplet -o OUT.vca --script CHUNK.vcb [--version 8.0] [--title T]
//            [--author A] [--link NAME=FILE]... [--packed] [--describe FILE]
//            [--player PLAYER [--plugin [NAME=]FILE.vcp]... [--pack-plugins]]
//
// The applet holds, in this order: tag 10 (--version; 8.0 when neither the
// command line nor the description gives a version), the title and author,
// the sections of the description file, one linked-file section with every
// --link (stored inline), and the script. --describe takes the text format
// documented in describe.h (example: tests/fixtures/vcapplet/example.desc);
// a "script" line there stands in for --script. --packed writes "VCZ".
// --player writes a linked player instead: a copy of the PLAYER executable
// carrying the --plugin files (stored under NAME, by default the file name
// without ".vcp"; --pack-plugins packs them) and the applet; it runs the
// applet when started without arguments.
// The script must be a VCB chunk the player loads: anything else is refused
// (status 1) with the loader's message. Behind the described sections the
// applet gets an include map entry naming the script's source file (the
// main function's source="...") for the lines it covers, so the player's
// error reports read "demo.vcs:42: ..."; entries of the description come
// first and win for the lines they cover.
// Exit status: 0 written, 1 failure, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "vcapplet/describe.h"
#include "vcapplet/script_check.h"
#include "vcapplet/vcapplet.h"

namespace {

int Usage(const char* message) {
    std::fprintf(stderr, "vcapplet: %s\n", message);
    std::fprintf(stderr,
                 "usage: vcapplet -o OUT.vca --script CHUNK.vcb [--version 8.0] [--title T] [--author A]\n"
                 "                [--link NAME=FILE]... [--packed] [--describe FILE]\n"
                 "                [--player PLAYER [--plugin [NAME=]FILE.vcp]... [--pack-plugins]]\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "vcapplet: %s\n", message.c_str());
    return 1;
}

// "NAME=FILE", or "FILE" named by its file name without ".vcp".
std::pair<std::string, std::string> PluginSpec(const std::string& spec) {
    size_t equals = spec.find('=');
    if (equals != std::string::npos && equals > 0) return {spec.substr(0, equals), spec.substr(equals + 1)};
    std::string name = spec.substr(spec.rfind('/') == std::string::npos ? 0 : spec.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vcp") == 0) name.resize(name.size() - 4);
    return {name, spec};
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vcapplet;
    std::string outPath, scriptPath, describePath, title, author, version, playerPath;
    bool haveTitle = false, haveAuthor = false, packed = false, packPlugins = false;
    std::vector<std::pair<std::string, std::string>> links, plugins;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            Usage("writes an applet");
            return 0;
        } else if (a == "-o") {
            if (!value(outPath)) return Usage("-o needs a file");
        } else if (a == "--script") {
            if (!value(scriptPath)) return Usage("--script needs a file");
        } else if (a == "--version") {
            if (!value(version)) return Usage("--version needs MAJOR.MINOR");
        } else if (a == "--title") {
            if (!value(title)) return Usage("--title needs a text");
            haveTitle = true;
        } else if (a == "--author") {
            if (!value(author)) return Usage("--author needs a text");
            haveAuthor = true;
        } else if (a == "--link") {
            std::string spec;
            if (!value(spec) || spec.find('=') == std::string::npos || spec[0] == '=') {
                return Usage("--link needs NAME=FILE");
            }
            links.emplace_back(spec.substr(0, spec.find('=')), spec.substr(spec.find('=') + 1));
        } else if (a == "--packed") {
            packed = true;
        } else if (a == "--player") {
            if (!value(playerPath)) return Usage("--player needs the player executable");
        } else if (a == "--plugin") {
            std::string spec;
            if (!value(spec) || spec.empty() || spec.back() == '=') return Usage("--plugin needs [NAME=]FILE");
            plugins.push_back(PluginSpec(spec));
            const std::string problem = LinkedPluginNameProblem(plugins.back().first);
            if (!problem.empty())
                return Fail("plugin name \"" + plugins.back().first + "\" " + problem +
                            ": the player loads a plugin only under its module name");
        } else if (a == "--pack-plugins") {
            packPlugins = true;
        } else if (a == "--describe") {
            if (!value(describePath)) return Usage("--describe needs a file");
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    if (outPath.empty()) return Usage("no output file (-o)");
    if (playerPath.empty() && (!plugins.empty() || packPlugins)) return Usage("--plugin needs --player");

    Applet applet;
    if (!version.empty()) {
        int major = 0, minor = 0;
        char tail = 0;
        if (std::sscanf(version.c_str(), "%d.%d%c", &major, &minor, &tail) != 2 || major < 0 || major > 255 ||
            minor < 0 || minor > 255) {
            return Usage("--version needs MAJOR.MINOR");
        }
        applet.sections.push_back(Version(major, minor));
    }
    if (haveTitle) applet.sections.push_back(Text(11, title));
    if (haveAuthor) applet.sections.push_back(Text(14, author));
    if (!describePath.empty()) {
        std::string text;
        if (!ReadBytes(describePath, text)) return Fail("cannot read " + describePath);
        std::string error = ParseDescription(text, DirectoryOf(describePath), applet);
        if (!error.empty()) return Fail(describePath + ": " + error);
    }
    bool haveVersion = false;
    size_t scriptIndex = applet.sections.size();
    for (size_t i = 0; i < applet.sections.size(); ++i) {
        if (std::holds_alternative<VersionSection>(applet.sections[i])) haveVersion = true;
        if (std::holds_alternative<ScriptSection>(applet.sections[i]) && scriptIndex == applet.sections.size()) {
            scriptIndex = i;
        }
    }
    bool describedScript = scriptIndex < applet.sections.size();
    if (describedScript && !scriptPath.empty()) return Usage("the script is given twice");
    if (!describedScript && scriptPath.empty()) return Usage("no script (--script)");

    std::string chunk;
    if (describedScript) {
        chunk = std::get<ScriptSection>(applet.sections[scriptIndex]).chunk;
    } else if (!ReadBytes(scriptPath, chunk)) {
        return Fail("cannot read " + scriptPath);
    }
    ScriptCheck check = CheckScriptChunk(chunk);
    if (!check.error.empty()) {
        const std::string name = describedScript ? "the script of " + describePath : scriptPath;
        return Fail(name + " is no VCB chunk the player can load: " + check.error);
    }
    if (!describedScript) {
        applet.sections.push_back(Script(chunk));
        scriptIndex = applet.sections.size() - 1;
    }
    // Right before the script: the script's include map entry, then the links.
    std::vector<Section> beforeScript;
    if (check.sourceEntry) beforeScript.push_back(IncludeSection{27, {*check.sourceEntry}, std::nullopt});
    if (!links.empty()) {
        LinkedFileSection section;
        for (const auto& [name, file] : links) {
            LinkedFile f;
            f.name = name;
            if (!ReadBytes(file, f.data)) return Fail("cannot read " + file);
            section.files.push_back(f);
        }
        beforeScript.push_back(section);
    }
    applet.sections.insert(applet.sections.begin() + static_cast<long>(scriptIndex), beforeScript.begin(),
                           beforeScript.end());
    if (!haveVersion) applet.sections.insert(applet.sections.begin(), Version(8, 0));
    if (packed) applet.packed = true;

    std::string bytes = BuildApplet(applet).bytes;
    if (!playerPath.empty()) {
        LinkedPlayer linked;
        linked.applet = bytes;
        linked.packedPlugins = packPlugins;
        if (!ReadBytes(playerPath, linked.player)) return Fail("cannot read " + playerPath);
        for (const auto& [name, file] : plugins) {
            LinkedPlugin plugin{name, {}};
            if (!ReadBytes(file, plugin.data)) return Fail("cannot read " + file);
            linked.plugins.push_back(plugin);
        }
        try {
            bytes = BuildLinkedPlayer(linked);
        } catch (const std::exception& e) {
            return Fail(playerPath + ": " + e.what());
        }
    }
    if (!WriteBytes(outPath, bytes)) return Fail("cannot write " + outPath);
    if (!playerPath.empty() && chmod(outPath.c_str(), 0755) != 0) return Fail("cannot make " + outPath + " executable");
    return 0;
}
