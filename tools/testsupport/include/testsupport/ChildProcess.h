#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// What a program run by RunProgram did: its exit code (-1 when it did not
// exit) and its standard output.
struct ProgramRun {
    int exitCode = -1;
    std::string output;

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(output.substr(start, end - start));
        if (start < output.size()) lines.push_back(output.substr(start));
        return lines;
    }
};

// Runs arguments[0] with exactly the environment given, in `workingFolder`,
// and waits for it.
inline ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                             const std::filesystem::path& workingFolder)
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
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
