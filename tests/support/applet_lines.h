// Scripts written one command call per line, for tests that run many short
// sequences of commands in one player run:
//
//     createclipregion 1 14 0 0 20 20
//     createdisplay 2 {width=64,height=48,hidden=1}
//
// A line is a command and its arguments separated by blanks; an argument is
// a number, a string in double quotes without blanks, nil, a global @name,
// or a table {key=value,...} of numbers, strings and globals written without
// blanks.
// "name=command ..." keeps the first result in the global name; other
// results are dropped. Each call gets its own script line number, so an
// error message names the call that failed.
#pragma once

#include <string>

namespace vctest {

class AppletLines {
public:
    // Calls the lines' commands in order (lines separated by '\n' or ';').
    void Run(const std::string& lines);
    // Calls them from an event handler: SetTimeout installs it, and the
    // script waits for events until the handler has run.
    void RunInHandler(const std::string& lines);
    // Prints the text (ConsolePrint).
    void Print(const std::string& text);
    // Waits for events for good: the test ends the player itself.
    void WaitForever();
    // Assembly of the test's own, as it is (registers from R0 free).
    void Raw(const std::string& assembly) { main_ += assembly; }
    // The assembly of a main function holding everything added so far.
    std::string Script() const;
    // The script line of the next call.
    int NextLine() const { return line_; }

private:
    std::string CallsFrom(const std::string& lines, int base);

    std::string main_;
    std::string handlers_;
    int handlerCount_ = 0;
    int line_ = 1;
};

}  // namespace vctest
