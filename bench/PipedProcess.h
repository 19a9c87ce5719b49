// A child process whose standard input and output are pipes to the benchmark.
#pragma once

#include <string>
#include <vector>

// One child process, killed when destroyed. Thread: the benchmark's.
class PipedProcess {
public:
    PipedProcess() = default;
    ~PipedProcess();
    PipedProcess(const PipedProcess &) = delete;
    PipedProcess &operator=(const PipedProcess &) = delete;

    // Starts the program with the arguments; false when it cannot start.
    bool Start(const std::string &program, const std::vector<std::string> &args);
    // Writes the text to the child's standard input; false when it cannot.
    bool Write(const std::string &text);
    // The next line the child writes, without its line end; false when none
    // comes within the time.
    bool ReadLine(std::string *line, int timeoutMs);

private:
    int m_pid = -1;
    int m_in = -1;    // the child's standard input
    int m_out = -1;   // the child's standard output
    std::string m_buffer;
};
