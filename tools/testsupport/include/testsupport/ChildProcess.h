#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// What a program run by RunProgram did: its exit code (-1 when it did not
// exit) and its standard output.
struct ProgramRun {
    int exitCode = -1;
    std::string output;
    // Ended by the time limit; a program that a signal of its own ended has
    // exit code -1 without it, and its signal.
    bool endedAtLimit = false;
    int signal = 0;

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(output.substr(start, end - start));
        // Text after the last newline counts as a line, but a final newline adds no empty one:
        // "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
        if (start < output.size()) lines.push_back(output.substr(start));
        return lines;
    }
};

// Runs arguments[0] with exactly the environment given, in `workingFolder`,
// and waits for it; past `limit`, when one is given, the program is ended by
// SIGKILL and its exit code is -1.
inline ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                             const std::filesystem::path& workingFolder,
                             std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    int pipeEnds[2];
    if (arguments.empty() || pipe(pipeEnds) != 0) return {};
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(workingFolder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    ProgramRun run;
    if (child < 0) {
        close(pipeEnds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds::zero());
    bool killed = false;
    for (;;) {
        int wait = -1;
        if (limit) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(child, SIGKILL);
                killed = true;
                break;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd ready { pipeEnds[0], POLLIN, 0 };
        if (poll(&ready, 1, wait) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.endedAtLimit = killed;
    if (!killed && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}
